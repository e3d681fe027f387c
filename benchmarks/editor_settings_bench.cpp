// Reading the lists of SETTINGS.INI that the serial-number dialog shows: a [Models] section of
// N models (a name and a letter each), read as the dialog reads it when it opens.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "editor/files/mem_ini_file.h"
#include "editor/device/serial_numbers.h"

namespace {

TMemIniFile ModelSettings(int models) {
    std::vector<std::string> lines = {"[General]", "ComPort=1", "[Models]"};
    for (int n = 1; n <= models; ++n) {
        lines.push_back("Model" + std::to_string(n) + "=PIN pad " + std::to_string(n));
        lines.push_back("Char" + std::to_string(n) + "=" + static_cast<char>('A' + n % 26));
    }
    lines.push_back("[Terbanks]");
    lines.push_back("TB38=Bank");
    TMemIniFile settings;
    settings.LoadFromLines(lines);
    return settings;
}

void BM_ReadPinPadModels(benchmark::State& state) {
    const TMemIniFile settings = ModelSettings(static_cast<int>(state.range(0)));
    size_t count = 0;
    for (auto _ : state) {
        count = ReadPinPadModels(settings).size();
        benchmark::DoNotOptimize(count);
    }
    if (count != static_cast<size_t>(state.range(0))) {
        state.SkipWithError("not every model was read");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_ReadPinPadModels)->Arg(1000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
