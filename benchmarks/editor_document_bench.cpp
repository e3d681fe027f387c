// Loading a parameter set into the data tree and saving it back, against a generated description
// of 200 elements: ten groups, each with fifteen simple parameters and one repeating record whose
// two identity parts and caption tell the records apart. The counter "nodes" is the number of
// items loaded (one node per item). The saved form of a set holds all its items at the top level.
// BM_LoadAgainstDescriptionSize loads one set against descriptions of 50 and of 2,000
// definitions: the lookups are indexed, so the two times stay close.
// BM_MergeEqualRecords merges N bare records onto a document holding the same N, so that each
// replaces its equal; BM_MergeRecordsIntoEmpty merges them into an empty document, the measure
// the first should stay near at every N.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/tlv_codec.h"
#include "core/tlv_defs.h"
#include "editor/form/korvel_form.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Encodes a description and a matching parameter set as TLV in memory, hands them to a TKorvelForm
// and times its loading and saving. Tlv wraps one value, Append joins siblings, and larger
// structures are built from the inside out with these two. Description and ParameterSet take their
// tags and kinds from the same small functions, so a change there reaches both sides. Each form
// gets its structure first, then its root data, and only then a document. The input is encoded
// before the timed loops, so its cost is not measured.
constexpr int kGroups = 10;
constexpr int kSimple = 15;

TBytes Tlv(uint32_t tag, const TBytes& value) {
    // Sized exactly in advance: a three-byte tag with a two-byte value needs 3 + 1 + 2 = 6 bytes.
    // The same size is passed on as the capacity, so the item just fits.
    TBytes out(TlvTagSize(tag) + TlvLengthSize(static_cast<uint32_t>(value.size())) + value.size());
    TlvBuffer buffer{out.data(), 0, 0};
    TlvItem item{};
    item.value.data = const_cast<uint8_t*>(value.data());
    item.value.length = static_cast<uint32_t>(value.size());
    item.tag = tag;
    TlvAddItem(&buffer, &item, static_cast<uint32_t>(out.size()), kTlvAppendEmpty);
    out.resize(buffer.length);
    return out;
}

void Append(TBytes& out, const TBytes& part) {
    out.insert(out.end(), part.begin(), part.end());
}

// Least significant byte first: Number(300, 2) gives 2C 01.
TBytes Number(uint32_t value, size_t width) {
    TBytes bytes(width);
    for (size_t i = 0; i < width; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return bytes;
}

uint32_t GroupTag(int g) {
    return 0xFF8300u + static_cast<uint32_t>(g);
}
uint32_t RecordTag(int g) {
    return 0xFF8400u + static_cast<uint32_t>(g);
}
// Splits a group's fifteen parameters into eight and seven over two tag ranges, so the last byte
// reaches at most 9 * 8 + 7 = 79 in the first and 9 * 7 + 6 = 69 in the second. One range of 150
// tags would pass 0x7F, and in BER a set top bit there announces a further tag byte. Tags stay
// unique only for k below 15: k = 15 in one group would equal k = 8 in the next. For example,
// SimpleTag(2, 9) is 0xDF820F.
uint32_t SimpleTag(int g, int k) {
    return k < 8 ? 0xDF8100u + static_cast<uint32_t>(g * 8 + k)
                 : 0xDF8200u + static_cast<uint32_t>(g * 7 + k - 8);
}
uint32_t FieldTag(int g, int c) {
    return 0xDF8300u + static_cast<uint32_t>(g * 3 + c);
}

// Type, format, edit mode of simple parameter k.
struct TKind {
    uint32_t type;
    uint8_t format;
    uint8_t editMode;
    // Number of value bytes ParameterSet writes for a simple parameter; Definition does not put it
    // into the description.
    size_t width;
};
TKind SimpleKind(int k) {
    static const TKind kinds[] = {{kTypeWord, kFormatNum, 0, 2},
                                  {kTypeByte, kFormatPercent, 0, 1},
                                  {kTypeDword, kFormatAmount, 0, 4},
                                  {kTypeChar, kFormatAscii, 0, 12},
                                  {kTypeByte, kFormatHex, kEditVariant, 1}};
    // With fifteen parameters, each of the five kinds occurs three times in a group.
    return kinds[k % 5];
}

TBytes Definition(uint32_t id, const std::string& name, const TKind* kind) {
    TBytes content = Tlv(kTagIdentifier, Number(id, 4));
    Append(content, Tlv(kTagName, TBytes(name.begin(), name.end())));
    // Groups and records pass null: they only contain other items, so they get an identifier and a
    // name but no type or format.
    if (kind) {
        Append(content, Tlv(kTagDataType, Number(kind->type, 4)));
        Append(content, Tlv(kTagDataFormat, {kind->format}));
        if (kind->editMode) {
            Append(content, Tlv(kTagEditMode, {kind->editMode}));
            for (uint8_t v = 0; v < 4; ++v) {
                std::string text = "Case " + std::to_string(v);
                // Each case is an item of its own that pairs a text with a value, such as "Case 2"
                // with 02.
                Append(content, Tlv(kTagVariantCase, [&] {
                           TBytes c = Tlv(kTagVariantText, TBytes(text.begin(), text.end()));
                           Append(c, Tlv(kTagVariantValue, {v}));
                           return c;
                       }()));
            }
        }
        if (kind->type == kTypeChar) {
            Append(content, Tlv(kTagMaxLength, Number(32, 2)));
        }
    }
    return Tlv(kTagElementDefinition, content);
}

TBytes Element(uint32_t id, uint16_t flags, const TBytes& children = {}) {
    TBytes content = Tlv(kTagIdentifier, Number(id, 4));
    Append(content, Tlv(kTagAccessFlags, Number(flags, 2)));
    // The children arrive already encoded and follow the element's own fields directly; a leaf
    // leaves them empty.
    Append(content, children);
    return Tlv(kTagDataElement, content);
}

TBytes Description() {
    TBytes tags;
    TBytes elements;
    const TKind identity1{kTypeByte, kFormatNum, 0, 1};
    const TKind identity2{kTypeWord, kFormatNum, 0, 2};
    const TKind title{kTypeChar, kFormatAscii, 0, 0};
    for (int g = 0; g < kGroups; ++g) {
        // Each group adds 1 + 1 + 15 + 3 = 20 definitions, which makes 200 over the ten groups.
        Append(tags, Definition(GroupTag(g), "Group " + std::to_string(g), nullptr));
        Append(tags, Definition(RecordTag(g), "Record", nullptr));
        TBytes children;
        for (int k = 0; k < kSimple; ++k) {
            TKind kind = SimpleKind(k);
            Append(tags, Definition(SimpleTag(g, k), "Parameter " + std::to_string(k), &kind));
            Append(children, Element(SimpleTag(g, k), 0));
        }
        Append(tags, Definition(FieldTag(g, 0), "Number", &identity1));
        Append(tags, Definition(FieldTag(g, 1), "Bank", &identity2));
        Append(tags, Definition(FieldTag(g, 2), "Title", &title));
        TBytes fields = Element(FieldTag(g, 0), kFlagIdentityPart);
        Append(fields, Element(FieldTag(g, 1), kFlagIdentityPart));
        Append(fields, Element(FieldTag(g, 2), kFlagCaption));
        Append(children, Element(RecordTag(g), kFlagMultiple, fields));
        // The elements nest as group, record, field, whereas the definitions stay a flat list. The
        // two are tied together only by the identifier, so each element needs a definition with
        // the same tag.
        Append(elements, Element(GroupTag(g), 0, children));
    }
    TBytes root = Tlv(kTagTagDefinitions, tags);
    Append(root, Tlv(kTagDataStructure, elements));
    return Tlv(kTagDescriptionRoot, root);
}

// A parameter set of about count items at all levels: one item per group holding every simple
// parameter of the group and its share of the records (a record is four items).
TBytes ParameterSet(int count) {
    TBytes out;
    // Takes off the group item and its simple parameters, then divides by the four items of a
    // record. For 5,000 items that is (500 - 1 - 15) / 4 = 121 records per group, and 10 * (16 +
    // 121 * 4) gives 5,000 again. The other sizes in use also divide evenly; below 160 there are
    // no records at all.
    int records = (count / kGroups - 1 - kSimple) / 4;
    for (int g = 0; g < kGroups; ++g) {
        TBytes group;
        for (int k = 0; k < kSimple; ++k) {
            TKind kind = SimpleKind(k);
            Append(group, Tlv(SimpleTag(g, k), Number(static_cast<uint32_t>(g + k), kind.width)));
        }
        for (int i = 0; i < records; ++i) {
            std::string title = "Record " + std::to_string(i);
            // The remainder and the quotient by 200 together identify a record uniquely while the
            // first part still fits one byte: record 450 gets 50 and 2.
            TBytes record = Tlv(FieldTag(g, 0), Number(static_cast<uint32_t>(i % 200), 1));
            Append(record, Tlv(FieldTag(g, 1), Number(static_cast<uint32_t>(i / 200), 2)));
            Append(record, Tlv(FieldTag(g, 2), TBytes(title.begin(), title.end())));
            Append(group, Tlv(RecordTag(g), record));
        }
        Append(out, Tlv(GroupTag(g), group));
    }
    return out;
}

struct TDocumentSetup {
    TKorvelForm form;
    TBytes set;
    explicit TDocumentSetup(int count) : set(ParameterSet(count)) {
        TBytes description = Description();
        form.LoadStructure(&form.vstStrucTree, description);
        form.InitRootData();
    }
};

void BM_LoadDocument(benchmark::State& state) {
    TDocumentSetup setup(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        setup.form.LoadDocumentStream(TDocumentKind::Parameters,
                                      std::span<const uint8_t>(setup.set), TMergeMode::Replace);
        benchmark::DoNotOptimize(setup.form.vstTagTree.TotalCount());
    }
    state.counters["nodes"] = static_cast<double>(setup.form.vstTagTree.TotalCount());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same set as the editor saves it: every item of every group at the top level.
void BM_LoadSavedDocument(benchmark::State& state) {
    TDocumentSetup setup(static_cast<int>(state.range(0)));
    setup.form.LoadDocumentStream(TDocumentKind::Parameters, std::span<const uint8_t>(setup.set),
                                  TMergeMode::Replace);
    MemoryStream saved;
    setup.form.SaveDocumentStream(saved, TSelection::Document);
    const size_t nodes = setup.form.vstTagTree.TotalCount();
    for (auto _ : state) {
        setup.form.LoadDocumentStream(TDocumentKind::Parameters, saved, TMergeMode::Replace);
        benchmark::DoNotOptimize(setup.form.vstTagTree.TotalCount());
    }
    if (setup.form.vstTagTree.TotalCount() != nodes) {
        state.SkipWithError("the saved set did not load whole");
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Records described directly under the data structure: every record is a level-0 node.
void BM_LoadTopLevelRecords(benchmark::State& state) {
    const TKind number{kTypeByte, kFormatNum, 0, 1};
    const TKind bank{kTypeWord, kFormatNum, 0, 2};
    TBytes tags = Definition(RecordTag(0), "Record", nullptr);
    Append(tags, Definition(FieldTag(0, 0), "Number", &number));
    Append(tags, Definition(FieldTag(0, 1), "Bank", &bank));
    TBytes fields = Element(FieldTag(0, 0), kFlagIdentityPart);
    Append(fields, Element(FieldTag(0, 1), kFlagIdentityPart));
    TBytes root = Tlv(kTagTagDefinitions, tags);
    Append(root, Tlv(kTagDataStructure, Element(RecordTag(0), kFlagMultiple, fields)));
    TKorvelForm form;
    form.LoadStructure(&form.vstStrucTree, Tlv(kTagDescriptionRoot, root));
    form.InitRootData();
    const int records = static_cast<int>(state.range(0)) / 3;
    TBytes set;
    for (int i = 0; i < records; ++i) {
        TBytes record = Tlv(FieldTag(0, 0), Number(static_cast<uint32_t>(i % 200), 1));
        Append(record, Tlv(FieldTag(0, 1), Number(static_cast<uint32_t>(i / 200), 2)));
        Append(set, Tlv(RecordTag(0), record));
    }
    for (auto _ : state) {
        form.LoadDocumentStream(TDocumentKind::Parameters, std::span<const uint8_t>(set),
                                TMergeMode::Replace);
        benchmark::DoNotOptimize(form.vstTagTree.TotalCount());
    }
    state.counters["nodes"] = static_cast<double>(form.vstTagTree.TotalCount());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A group of five simple parameters and a repeating record of three fields, described among
// padding definitions and elements (all before the ones the set uses, where a walk over the
// children would pass them): `definitions` definitions in all. The set holds 20,000 items.
void BM_LoadAgainstDescriptionSize(benchmark::State& state) {
    const int definitions = static_cast<int>(state.range(0));
    constexpr int kUsed = 10;  // group, record, three fields, five simple parameters
    const TKind number{kTypeByte, kFormatNum, 0, 1};
    const TKind bank{kTypeWord, kFormatNum, 0, 2};
    const TKind title{kTypeChar, kFormatAscii, 0, 0};
    TBytes tags;
    TBytes children;
    for (int i = 0; i < definitions - kUsed; ++i) {
        const uint32_t tag = 0xDF9000u + static_cast<uint32_t>(i);
        const TKind kind = SimpleKind(i);
        Append(tags, Definition(tag, "Padding " + std::to_string(i), &kind));
        Append(children, Element(tag, 0));
    }
    Append(tags, Definition(GroupTag(0), "Group", nullptr));
    Append(tags, Definition(RecordTag(0), "Record", nullptr));
    for (int k = 0; k < 5; ++k) {
        const TKind kind = SimpleKind(k);
        Append(tags, Definition(SimpleTag(0, k), "Parameter " + std::to_string(k), &kind));
        Append(children, Element(SimpleTag(0, k), 0));
    }
    Append(tags, Definition(FieldTag(0, 0), "Number", &number));
    Append(tags, Definition(FieldTag(0, 1), "Bank", &bank));
    Append(tags, Definition(FieldTag(0, 2), "Title", &title));
    TBytes fields = Element(FieldTag(0, 0), kFlagIdentityPart);
    Append(fields, Element(FieldTag(0, 1), kFlagIdentityPart));
    Append(fields, Element(FieldTag(0, 2), kFlagCaption));
    Append(children, Element(RecordTag(0), kFlagMultiple, fields));
    TBytes root = Tlv(kTagTagDefinitions, tags);
    Append(root, Tlv(kTagDataStructure, Element(GroupTag(0), 0, children)));
    TKorvelForm form;
    form.LoadStructure(&form.vstStrucTree, Tlv(kTagDescriptionRoot, root));
    form.InitRootData();

    TBytes group;
    for (int k = 0; k < 5; ++k) {
        Append(group, Tlv(SimpleTag(0, k), Number(static_cast<uint32_t>(k), SimpleKind(k).width)));
    }
    for (int i = 0; i < (20000 - 6) / 4; ++i) {
        const std::string text = "Record " + std::to_string(i);
        TBytes record = Tlv(FieldTag(0, 0), Number(static_cast<uint32_t>(i % 200), 1));
        Append(record, Tlv(FieldTag(0, 1), Number(static_cast<uint32_t>(i / 200), 2)));
        Append(record, Tlv(FieldTag(0, 2), TBytes(text.begin(), text.end())));
        Append(group, Tlv(RecordTag(0), record));
    }
    const TBytes set = Tlv(GroupTag(0), group);
    for (auto _ : state) {
        form.LoadDocumentStream(TDocumentKind::Parameters, std::span<const uint8_t>(set),
                                TMergeMode::Replace);
        benchmark::DoNotOptimize(form.vstTagTree.TotalCount());
    }
    state.counters["nodes"] = static_cast<double>(form.vstTagTree.TotalCount());
    state.SetItemsProcessed(state.iterations() * 20000);
}

// Records pasted or appended as the clipboard and a saved file hold them: bare records at the
// top level, which the loader puts into their group. N records with distinct identities.
TBytes FlatRecords(int count) {
    TBytes set;
    for (int i = 0; i < count; ++i) {
        const std::string title = "Record " + std::to_string(i);
        TBytes record = Tlv(FieldTag(0, 0), Number(static_cast<uint32_t>(i % 200), 1));
        Append(record, Tlv(FieldTag(0, 1), Number(static_cast<uint32_t>(i / 200), 2)));
        Append(record, Tlv(FieldTag(0, 2), TBytes(title.begin(), title.end())));
        Append(set, Tlv(RecordTag(0), record));
    }
    return set;
}

// The merge of N records onto a document holding the same N: every record replaces its equal.
void BM_MergeEqualRecords(benchmark::State& state) {
    TDocumentSetup setup(0);
    const TBytes records = FlatRecords(static_cast<int>(state.range(0)));
    setup.form.LoadDocumentStream(TDocumentKind::Parameters, std::span<const uint8_t>(records),
                                  TMergeMode::Replace);
    const size_t nodes = setup.form.vstTagTree.TotalCount();
    for (auto _ : state) {
        setup.form.LoadDocumentStream(TDocumentKind::Parameters, std::span<const uint8_t>(records),
                                      TMergeMode::Merge);
        benchmark::DoNotOptimize(setup.form.vstTagTree.TotalCount());
    }
    if (setup.form.vstTagTree.TotalCount() != nodes) {
        state.SkipWithError("the merge did not replace every record");
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same merge into an empty document, for comparison.
void BM_MergeRecordsIntoEmpty(benchmark::State& state) {
    TDocumentSetup setup(0);
    const TBytes records = FlatRecords(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        setup.form.vstTagTree.Clear();
        state.ResumeTiming();
        setup.form.LoadDocumentStream(TDocumentKind::Parameters, std::span<const uint8_t>(records),
                                      TMergeMode::Merge);
        benchmark::DoNotOptimize(setup.form.vstTagTree.TotalCount());
    }
    state.counters["nodes"] = static_cast<double>(setup.form.vstTagTree.TotalCount());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SaveDocument(benchmark::State& state) {
    TDocumentSetup setup(static_cast<int>(state.range(0)));
    setup.form.LoadDocumentStream(TDocumentKind::Parameters, std::span<const uint8_t>(setup.set),
                                  TMergeMode::Replace);
    MemoryStream stream;
    for (auto _ : state) {
        setup.form.SaveDocumentStream(stream, TSelection::Document);
        benchmark::DoNotOptimize(stream.Size());
    }
    state.counters["bytes"] = static_cast<double>(stream.Size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadAndSaveDocument(benchmark::State& state) {
    TDocumentSetup setup(static_cast<int>(state.range(0)));
    MemoryStream stream;
    for (auto _ : state) {
        setup.form.LoadDocumentStream(TDocumentKind::Parameters,
                                      std::span<const uint8_t>(setup.set), TMergeMode::Replace);
        setup.form.SaveDocumentStream(stream, TSelection::Document);
        benchmark::DoNotOptimize(stream.Size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_LoadDocument)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSavedDocument)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTopLevelRecords)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAgainstDescriptionSize)->Arg(50)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeEqualRecords)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeRecordsIntoEmpty)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDocument)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndSaveDocument)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
