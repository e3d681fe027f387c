// Loading a parameter set of about 20,000 bytes into the terminal simulator, which paces its line
// at 115,200 baud (each byte takes 10 bits' time both ways), and reading it back, through the
// editor's own commands. The bound is what the line itself allows: the bytes the framing put on
// the wire both ways at the line's byte time, plus the simulator's own answer time. Counters:
// "ratio" (time / bound; 1.0 is the line's limit), "bound_ms", "wire_bytes" (both ways) and
// "set_bytes".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "editor/form/korvel_form.h"
#include "editor/form/main_window_shell.h"
#include "editor/tests/support/card_set.h"
#include "editor/tests/support/scripted_ui.h"
#include "terminal/smart_pad.h"
#include "terminal/tests/support/terminal_simulator.h"

namespace {

constexpr int kPort = 11;
constexpr uint32_t kLineSpeed = 115200;
constexpr uint32_t kCards = 953;  // 21 bytes each: 20,013 bytes

class TTransferBench {
  public:
    TTransferBench() {
        TerminalSimulator::Options options;
        options.speed = kLineSpeed;
        options.paced = true;
        sim = std::make_unique<TerminalSimulator>(options);
        setenv(("COM" + std::to_string(kPort)).c_str(), sim->SlavePath().c_str(), 1);
        ComPortNumber = kPort;
        KorvelForm = &form;  // GetBaudRate: the speed menu's 115200
        SetUiServices(&ui);
        dir = std::filesystem::temp_directory_path() /
              ("korvel-transfer-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const TBytes description = CardsDescription();
        const std::string path = (dir / "cards.tli").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(description.data()),
                   static_cast<std::streamsize>(description.size()));
        form.DescriptionPath = path;
        form.LoadDescription(TDocumentMode::Parameters);
        form.DocumentMode = TDocumentMode::Parameters;
        set = Cards(kCards);
        form.LoadDocumentStream(TDocumentKind::Parameters, std::span<const uint8_t>(set),
                                TMergeMode::Replace);
        // The first connect finds the terminal's speed; the runs measure the transfer alone.
        Load();
    }
    ~TTransferBench() {
        if (SmartPad.Connector) {
            SmartPad.Connector->Close();
        }
        SetUiServices(nullptr);
        KorvelForm = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    void Load() {
        ui.AnswerMessage(TDialogResult::Ok);
        form.FileLoadActionExecute(false);
    }
    void Read() { form.LoadFromTermActionExecute(); }

    TScriptedUi ui;
    TKorvelForm form;
    std::unique_ptr<TerminalSimulator> sim;
    std::filesystem::path dir;
    TBytes set;
};

TTransferBench& Bench() {
    static TTransferBench bench;
    return bench;
}

void Measure(benchmark::State& state, void (TTransferBench::*command)()) {
    TTransferBench& bench = Bench();
    const auto byteTime = std::chrono::nanoseconds(10 * 1000000000LL / kLineSpeed);
    double ratio = 0;
    double bound = 0;
    double wire = 0;
    for (auto _ : state) {
        bench.sim->ResetLineStats();
        const auto start = std::chrono::steady_clock::now();
        (bench.*command)();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const TerminalSimulator::LineStats stats = bench.sim->Stats();
        const auto limit =
            byteTime * static_cast<int64_t>(stats.received + stats.sent) + stats.answerTime;
        ratio += std::chrono::duration<double>(elapsed) / std::chrono::duration<double>(limit);
        bound += std::chrono::duration<double, std::milli>(limit).count();
        wire += static_cast<double>(stats.received + stats.sent);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ratio"] = ratio / runs;
    state.counters["bound_ms"] = bound / runs;
    state.counters["wire_bytes"] = wire / runs;
    state.counters["set_bytes"] = static_cast<double>(bench.set.size());
    if (bench.sim->Parameters() != bench.set) {
        state.SkipWithError("the terminal does not hold the set");
    }
}

void BM_LoadIntoTerminal(benchmark::State& state) {
    Measure(state, &TTransferBench::Load);
}

void BM_ReadFromTerminal(benchmark::State& state) {
    Measure(state, &TTransferBench::Read);
    MemoryStream stream;
    Bench().form.SaveDocumentStream(stream, TSelection::Document);
    if (stream.Bytes() != Bench().set) {
        state.SkipWithError("the set read back differs");
    }
}

BENCHMARK(BM_LoadIntoTerminal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadFromTerminal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
