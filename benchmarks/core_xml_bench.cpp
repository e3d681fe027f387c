// Writing and reading back an XML parameter file of 20,000 items, against the bound of the XML
// library's own load and save of the same file; reading it in pieces against reading it whole.

#include <benchmark/benchmark.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/tag_resolver.h"
#include "core/tlv_codec.h"
#include "core/tlv_defs.h"
#include "core/xml_param_file.h"
#include "core/xml_param_file_reader.h"

namespace {

// Generates a TLV run and a matching tag description, then times saving the run as XML, loading it
// back, and both together. All benchmarks share one Fixture, created on first use, which holds the
// run, the resolver and the paths of the files in a temporary directory. The tinyxml2 benchmark
// works on the file that the codec wrote, so both sides handle the same XML. Generation and the
// first save happen before any timed loop.
constexpr int kItems = 20000;
constexpr int kGroupSize = 99;  // primitive items per constructed group: 200 groups, 19,800 items

using Bytes = std::vector<uint8_t>;

void Append(Bytes& run, uint32_t tag, const Bytes& value) {
    size_t used = run.size();
    // The 16 spare bytes cover the tag and length in front of the value; the last resize cuts off
    // what was not used. The buffer is made after this resize because growing the vector can move
    // its storage.
    run.resize(used + value.size() + 16);
    TlvBuffer buffer{run.data(), static_cast<uint32_t>(used), 0};
    TlvAddValueChecked(&buffer, tag, value.data(), static_cast<uint32_t>(value.size()),
                       kTlvAppendEmpty, static_cast<uint32_t>(run.size()));
    run.resize(buffer.length);
}

// Least significant byte first: 0xDF01 becomes 01 DF 00 00.
Bytes U32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Five described tags, one per value type, and one undescribed tag.
Bytes BenchDescription() {
    struct Def {
        uint32_t tag;
        const char* name;
        uint32_t dataType;
        int format;  // -1: none
    };
    const Def defs[] = {{0xDF01, "\x8D\xA0\xA8\xAC\xA5\xAD\xAE\xA2\xA0\xAD\xA8\xA5", 1, -1},
                        {0xDF02, "Amount", 3, 2},
                        {0xDF03, "Host", 4, 5},
                        {0xDF04, "Flags", 4, -1}};
    Bytes tags;
    for (const Def& d : defs) {
        Bytes record;
        Append(record, kTagIdentifier, U32(d.tag));
        Append(record, kTagName, Text(d.name));
        Append(record, kTagDataType, U32(d.dataType));
        // A negative format leaves the field out of the record altogether, as for 0xDF01 and
        // 0xDF04, instead of writing a default.
        if (d.format >= 0) {
            Append(record, kTagDataFormat, Bytes{static_cast<uint8_t>(d.format)});
        }
        // Nesting goes from the inside out, because an item's length stands before its content and
        // so the content must be complete first.
        Append(tags, kTagElementDefinition, record);
    }
    Bytes definitions;
    Append(definitions, kTagTagDefinitions, tags);
    Bytes description;
    Append(description, kTagDescriptionRoot, definitions);
    return description;
}

Bytes BenchRun() {
    Bytes run;
    Bytes group;
    // 20,000 - 20,000 / 100 leaves 19,800 primitive items; the 200 groups around them make up the
    // rest of kItems.
    for (int i = 0; i < kItems - kItems / (kGroupSize + 1); ++i) {
        switch (i % 5) {
            case 0:
                Append(group, 0xDF01, Text("\x8C\xA0\xA3\xA0\xA7\xA8\xAD " + std::to_string(i)));
                break;
            case 1:
                // Keeps the low 16 bits, low byte first: i = 256 gives 00 01.
                Append(group, 0xDF02, Bytes{static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)});
                break;
            case 2:
                Append(group, 0xDF03, U32(0x0100007Fu + static_cast<uint32_t>(i)));
                break;
            case 3:
                // The unsigned product wraps modulo 2^32, which spreads the values over all four
                // bytes.
                Append(group, 0xDF04, U32(static_cast<uint32_t>(i) * 2654435761u));
                break;
            default:
                Append(group, 0x5F20, Bytes{0x01, 0xAB, static_cast<uint8_t>(i)});
                break;
        }
        // The first group closes at i = 98 and the last at i = 19,799, so the check after the loop
        // finds a remainder only if the constants stop dividing evenly.
        if ((i + 1) % kGroupSize == 0) {
            Append(run, 0xE1, group);
            group.clear();
        }
    }
    if (!group.empty()) {
        Append(run, 0xE1, group);
    }
    return run;
}

struct Fixture {
    std::string dir;
    std::string xmlPath;
    std::string copyPath;
    Bytes run;
    std::unique_ptr<ITagResolver> resolver;

    Fixture() {
        dir = (std::filesystem::temp_directory_path() /
               ("korvel-xml-bench-" + std::to_string(::getpid())))
                  .string();
        std::filesystem::create_directories(dir);
        xmlPath = dir + "/params.xml";
        copyPath = dir + "/copy.xml";
        std::string descriptionPath = dir + "/bench.tli";
        Bytes description = BenchDescription();
        std::FILE* file = std::fopen(descriptionPath.c_str(), "wb");
        std::fwrite(description.data(), 1, description.size(), file);
        std::fclose(file);
        uint8_t code = 0;
        resolver = NewTlvResolver(descriptionPath, &code);
        run = BenchRun();
        TlvBuffer buffer{run.data(), static_cast<uint32_t>(run.size()), 0};
        SaveTlvAsXml(&buffer, resolver.get(), xmlPath);
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

bool SaveAndLoad(Fixture& f) {
    TlvBuffer buffer{f.run.data(), static_cast<uint32_t>(f.run.size()), 0};
    if (SaveTlvAsXml(&buffer, f.resolver.get(), f.xmlPath) != kXmlOk) {
        return false;
    }
    TlvBuffer loaded{};
    uint8_t code = LoadTlvFromXml(f.xmlPath, &loaded, nullptr);
    // The length is compared first, so std::equal never reads past the loaded bytes. The
    // comparison must also come before the delete, since the caller owns the loaded buffer.
    bool same = code == kXmlOk && loaded.length == f.run.size() &&
                std::equal(f.run.begin(), f.run.end(), loaded.data);
    delete[] loaded.data;
    return same;
}

bool LibraryLoadAndSave(Fixture& f) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // A failed load skips the save. The output goes to a second path, which leaves the input file
    // as the codec wrote it.
    return document.LoadFile(f.xmlPath.c_str()) == tinyxml2::XML_SUCCESS &&
           document.SaveFile(f.copyPath.c_str(), false) == tinyxml2::XML_SUCCESS;
}

template <typename Step>
double SecondsPerRun(Step step, Fixture& f) {
    constexpr int kRuns = 5;
    double best = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        auto start = std::chrono::steady_clock::now();
        step(f);
        // The minimum is the run least disturbed by other load on the machine, which makes the
        // ratio steadier than a mean would.
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_XmlSaveAndLoad(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        if (!SaveAndLoad(f)) {
            state.SkipWithError("the file did not read back");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    // Best of a few runs of each, side by side, for the ratio.
    double ours = SecondsPerRun(SaveAndLoad, f);
    double library = SecondsPerRun(LibraryLoadAndSave, f);
    state.counters["ratio_to_tinyxml2"] = ours / library;
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(f.xmlPath));
}
// Wall-clock time is used because waiting for the file system does not show up in CPU time.
BENCHMARK(BM_XmlSaveAndLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XmlSave(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        TlvBuffer buffer{f.run.data(), static_cast<uint32_t>(f.run.size()), 0};
        benchmark::DoNotOptimize(SaveTlvAsXml(&buffer, f.resolver.get(), f.xmlPath));
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_XmlSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XmlLoad(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        TlvBuffer loaded{};
        benchmark::DoNotOptimize(LoadTlvFromXml(f.xmlPath, &loaded, nullptr));
        // Each load hands over a new buffer, so it is freed on every pass, within the timed part.
        // The zeroed start makes the delete harmless if no buffer was set.
        delete[] loaded.data;
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_XmlLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file parsed as one tree, as the reader does for any file its pieces do not take.
void BM_XmlLoadWholeDocument(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        TlvBuffer loaded{};
        benchmark::DoNotOptimize(LoadTlvFromXmlInChunks(f.xmlPath, &loaded, nullptr, 0, nullptr));
        delete[] loaded.data;
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_XmlLoadWholeDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Tinyxml2LoadAndSave(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        if (!LibraryLoadAndSave(f)) {
            state.SkipWithError("tinyxml2 failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_Tinyxml2LoadAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
