// What the value rules remember when memory runs out part-way: this program's operator new fails
// on request, at every allocation in turn, while the rules read a definition's case lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "core/tlv_defs.h"
#include "editor/tests/support/model_fixture.h"
#include "editor/model/value_rules.h"

namespace {

// Allocations that still succeed before one fails; negative: none fails.
thread_local long allocationsLeft = -1;

// The allocation after the next allowed ones throws std::bad_alloc; later ones succeed again.
class TFailingAllocation {
  public:
    explicit TFailingAllocation(long allowed) { allocationsLeft = allowed; }
    ~TFailingAllocation() { allocationsLeft = -1; }
    TFailingAllocation(const TFailingAllocation&) = delete;
    TFailingAllocation& operator=(const TFailingAllocation&) = delete;
};

}  // namespace

void* operator new(std::size_t size) {
    if (allocationsLeft == 0) {
        allocationsLeft = -1;
        throw std::bad_alloc();
    }
    if (allocationsLeft > 0) {
        --allocationsLeft;
    }
    if (void* memory = std::malloc(size != 0 ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}

// The compiler takes free() here for a release of new's memory; it is malloc's, as above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace {

constexpr uint32_t kTag = 0xDF8101;

struct TCaseRow {
    const char* name;
    uint8_t editMode;
    uint8_t format;

    friend void PrintTo(const TCaseRow& row, std::ostream* out) { *out << row.name; }
};

class CaseLinesAfterAFailure : public TModelFixture,
                               public ::testing::WithParamInterface<TCaseRow> {};

// Each allocation of a SetItem that shows the page fails in turn; whatever failed, the next
// SetItem of the same rules shows every case of the definition.
TEST_P(CaseLinesAfterAFailure, AreReadWholeAgain) {
    TDefinitionRow d = Def(kTag, "Параметр", kTypeByte, GetParam().format);
    d.editMode = GetParam().editMode;
    d.cases = {{"Один", U16(0)}, {"Два", U16(1)}, {"Три", U16(2)}, {"Четыре", U16(3)}};
    TElementRow group;
    group.id = 0xFF8101;
    group.children.push_back(TElementRow{kTag, 0, {}});
    LoadParameterDescription(DescriptionFile({Def(0xFF8101, "Группа"), d}, {}, {group}));
    TValueRecord item;
    item.tag = kTag;
    item.bytes = HexBytes("0000");
    const std::vector<std::string> cases{"Один", "Два", "Три", "Четыре"};
    int failures = 0;
    for (long allowed = 0;; ++allowed) {
        TValueRules rules(form.Description);
        bool failed = false;
        {
            TFailingAllocation failing(allowed);
            try {
                rules.SetItem(&item, nullptr, true);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
        if (!failed) {
            break;
        }
        ++failures;
        rules.SetItem(&item, nullptr, true);
        std::vector<std::string> shown;
        for (const TValueLine& line : rules.Lines) {
            shown.push_back(line.text);
        }
        ASSERT_EQ(cases, shown) << "after allocation " << allowed << " failed";
    }
    EXPECT_GT(failures, 0);  // the allocations did fail: the loop tried something
}

INSTANTIATE_TEST_SUITE_P(ValueRules, CaseLinesAfterAFailure,
                         ::testing::Values(TCaseRow{"NamedValues", kEditVariant, kFormatHex},
                                           TCaseRow{"Bitmask", kEditBitmask, 0}),
                         [](const ::testing::TestParamInfo<TCaseRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
