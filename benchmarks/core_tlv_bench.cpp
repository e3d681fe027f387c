// The codec over a 10 MB run of 100,000 top-level items: building it, walking it, one full
// depth-first search for a tag it does not hold, and a plain byte scan of the same bytes as the
// bound the walk is measured against.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/tlv_codec.h"

namespace {

// Builds one large TLV run in memory and times writing it, stepping through it, searching it and
// scanning its raw bytes. The three reading benchmarks share the run that TheSample builds on
// first use, while the build benchmark fills a buffer of its own. Each reader checks its outcome
// and reports an error if it is wrong. All four report bytes per second, so their rates compare
// directly.
constexpr int kItems = 100000;
constexpr uint32_t kAbsentTag = 0xDF7F01;
// Must differ from every byte of the run, headers included: values run from 00 to 5F, and the tags
// add only 70, 9F and 02. A hit would end the scan early.
constexpr uint8_t kAbsentByte = 0xEE;

// Every fourth item is constructed (70 holding three 9F02 items), the others are 9F02 items
// with 96 value bytes: about 100 bytes an item.
struct Sample {
    std::vector<uint8_t> bytes;
    TlvBuffer run;
};

uint32_t Build(std::vector<uint8_t>& bytes) {
    TlvBuffer run{bytes.data(), 0, 0};
    const auto capacity = static_cast<uint32_t>(bytes.size());
    uint8_t value[96];
    for (int i = 0; i < 96; ++i) {
        value[i] = static_cast<uint8_t>(i);  // never kAbsentByte
    }
    uint8_t inner[96];
    for (int i = 0; i < kItems; ++i) {
        TlvItem item;
        if (i % 4 == 0) {
            TlvBuffer children{inner, 0, 0};
            for (int c = 0; c < 3; ++c) {
                TlvAddValueChecked(&children, 0x9F02, value, 27, kTlvAppend, sizeof inner);
            }
            // The three children take 3 * (2 + 1 + 27) = 90 of the 96 bytes. The next constructed
            // item reuses inner, so TlvAddItem has to copy the value into the run.
            item.value.data = inner;
            item.value.length = children.length;
            item.tag = 0x70;
        } else {
            item.value.data = value;
            item.value.length = 96;
            item.tag = 0x9F02;
        }
        if (!TlvAddItem(&run, &item, capacity, kTlvAppend)) {
            return 0;
        }
    }
    return run.length;
}

Sample& TheSample() {
    static Sample sample = [] {
        Sample s;
        // The largest item takes 2 + 1 + 96 = 99 bytes, so 104 per item leaves room to spare.
        s.bytes.resize(kItems * 104);
        const uint32_t length = Build(s.bytes);
        s.bytes.resize(length);
        // Taken after the last resize. Returning s elides or moves the vector, which keeps its
        // storage, so this pointer stays valid; a copied Sample would point into the old one.
        s.run = TlvBuffer{s.bytes.data(), length, 0};
        return s;
    }();
    return sample;
}

void BM_BuildWithTlvAddItem(benchmark::State& state) {
    std::vector<uint8_t> bytes(kItems * 104);
    uint32_t length = 0;
    for (auto _ : state) {
        length = Build(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
    state.counters["run_bytes"] = length;
}

void BM_WalkFirstNext(benchmark::State& state) {
    Sample& sample = TheSample();
    int count = 0;
    for (auto _ : state) {
        TlvBuffer run = sample.run;
        TlvItem item;
        count = 0;
        for (int more = TlvFirstItem(&run, &item); more; more = TlvNextItem(&run, &item)) {
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
    // Only top-level items count: entering the 25,000 constructed items would give 175,000.
    if (count != kItems) {
        state.SkipWithError("walk did not see every item");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * sample.run.length);
}

void BM_RecursiveSearchAbsentTag(benchmark::State& state) {
    Sample& sample = TheSample();
    for (auto _ : state) {
        TlvBuffer run = sample.run;
        TlvItem item;
        item.tag = kAbsentTag;
        const int found = TlvFind(&run, &item);
        benchmark::DoNotOptimize(found);
        if (found) {
            state.SkipWithError("absent tag found");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * sample.run.length);
}

void BM_MemchrScan(benchmark::State& state) {
    Sample& sample = TheSample();
    for (auto _ : state) {
        const void* hit = std::memchr(sample.run.data, kAbsentByte, sample.run.length);
        benchmark::DoNotOptimize(hit);
        if (hit != nullptr) {
            state.SkipWithError("scan byte present");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * sample.run.length);
}

}  // namespace

BENCHMARK(BM_BuildWithTlvAddItem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkFirstNext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecursiveSearchAbsentTag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
