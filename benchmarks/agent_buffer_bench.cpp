// Byte slices: appending byte by byte must cost amortised constant time per byte, and
// checksumming a full link frame must be cheap beside the 115200-baud line.
#include <benchmark/benchmark.h>

#include <vector>

#include "agent/platform/buffer.h"
#include "agent/platform/crc16.h"

namespace {

void BM_AppendByteByByte(benchmark::State& state) {
    const auto count = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        TBuffer buffer;
        for (uint32_t i = 0; i < count; ++i) {
            buffer.AppendByte(static_cast<uint8_t>(i));
        }
        benchmark::DoNotOptimize(buffer.Data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_AppendByteByByte)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);

// A queue of n bytes taken off the front in frames of 255 bytes.
void BM_CutFramesOffAQueue(benchmark::State& state) {
    const auto count = static_cast<uint32_t>(state.range(0));
    const std::vector<uint8_t> bytes(count, 0x5A);
    for (auto _ : state) {
        TBuffer queue(bytes.data(), count);
        while (!queue.Empty()) {
            TBuffer frame = queue.Cut(0, 255);
            benchmark::DoNotOptimize(frame.Data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_CutFramesOffAQueue)->Arg(4096)->Arg(65536);

void BM_CrcOfAFullFrame(benchmark::State& state) {
    const std::vector<uint8_t> frame(258, 0xA5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Crc16Ccitt(frame.data(), static_cast<int32_t>(frame.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 258);
}
BENCHMARK(BM_CrcOfAFullFrame);

}  // namespace

BENCHMARK_MAIN();
