// The agent executable against a terminal on a pseudo-terminal that is paced like a serial
// line at 115,200 baud (11,520 bytes per second each way), with TCP peers on 127.0.0.1.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The end-to-end test harness: sandbox, paced terminal, loopback helpers.
#include "agent/tests/program/support/agent_sandbox.cpp"
#include "agent/tests/program/support/echo_server.cpp"
#include "agent/tests/program/support/pty_terminal.cpp"

namespace {

constexpr int kLineRate = 11520;

// What the link permits each way at this line speed while data flows both ways. The line:
// one DATA frame in flight (255 payload bytes, 5 of framing, 2 END, escapes for C0 and DB)
// and its 7-byte ACK before the next; each message of 4096 data bytes adds a 7-byte header.
// The agent: it reads one frame per pass and sleeps 20 ms between passes, and each frame of
// payload in one direction costs it two frames read (the terminal's DATA and the terminal's
// ACK of its own frame). The lower of the two is the limit.
double ProtocolLimit(const std::vector<uint8_t>& data) {
    size_t escapes = 0;
    for (uint8_t b : data) {
        escapes += (b == 0xC0 || b == 0xDB) ? 1 : 0;
    }
    const double escapePerByte = static_cast<double>(escapes) / static_cast<double>(data.size());
    const double frameOnWire = 260.0 * (1.0 + escapePerByte) + 2.0;
    const double dataPerFrame = 255.0 * 4096.0 / 4103.0;
    const double lineLimit = dataPerFrame * kLineRate / (frameOnWire + 7.0);
    const double pollLimit = dataPerFrame / (2 * 0.020);
    return std::min(lineLimit, pollLimit);
}

std::string Agent() {
    return std::string(PROJECT_BINARY_DIR) + "/agent/agent";
}

// CPU seconds (user + system) the process has used.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Peak resident memory of the process in kilobytes.
long PeakRssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

bool Started(AgentSandbox& sandbox, PtyTerminal& terminal) {
    sandbox.Configure(1);
    sandbox.Start({}, {{"INVOCATION_ID", "bench"}}, false);
    auto reset = terminal.WaitFor([](const peer::Msg& m) { return m.type == 9; }, 5000);
    terminal.Pump(200);
    return reset.has_value();
}

// Listens through the agent and connects a local, non-blocking TCP peer to it.
int OpenTunnel(PtyTerminal& terminal) {
    const uint16_t port = UnusedLoopbackPort();
    terminal.Send(peer::Listen(1, port));
    terminal.Pump(300);
    const int client = ConnectLoopback(port);
    if (client < 0 || !terminal.WaitFor([](const peer::Msg& m) { return m.type == 3; }, 5000)) {
        return -1;
    }
    fcntl(client, F_SETFL, fcntl(client, F_GETFL) | O_NONBLOCK);
    return client;
}

// 1 MB from a TCP peer to the terminal, which sends every piece straight back.
void BM_AgentEchoThroughput(benchmark::State& state) {
    const size_t total = 1 << 20;
    for (auto _ : state) {
        AgentSandbox sandbox(Agent());
        PtyTerminal terminal(sandbox.ComMaster(), kLineRate);
        if (!Started(sandbox, terminal)) {
            state.SkipWithError("the agent did not start");
            return;
        }
        const int client = OpenTunnel(terminal);
        if (client < 0) {
            state.SkipWithError("no tunnel");
            return;
        }
        std::vector<uint8_t> data(total);
        for (size_t i = 0; i < total; ++i) {
            data[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        }
        size_t sent = 0, echoed = 0;
        bool intact = true;
        std::vector<uint8_t> chunk(65536);
        const long long began = NowMs();
        while (echoed < total && NowMs() - began < 400000) {
            if (sent < total) {
                const ssize_t n = send(client, data.data() + sent, total - sent, MSG_NOSIGNAL);
                if (n > 0) {
                    sent += static_cast<size_t>(n);
                }
            }
            terminal.Pump(5);
            while (!terminal.Messages().empty()) {
                const peer::Msg m = terminal.Messages().front();
                terminal.Messages().pop_front();
                if (m.type == 7) {
                    terminal.Send(peer::SendData(m.id, m.payload));
                }
            }
            ssize_t n = 0;
            while ((n = recv(client, chunk.data(), chunk.size(), 0)) > 0) {
                intact =
                    intact && std::equal(chunk.begin(), chunk.begin() + n, data.begin() + echoed);
                echoed += static_cast<size_t>(n);
            }
        }
        const double seconds = static_cast<double>(NowMs() - began) / 1000.0;
        close(client);
        state.counters["bytes_each_way"] = static_cast<double>(echoed);
        state.counters["seconds"] = seconds;
        state.counters["bytes_per_s_each_way"] = static_cast<double>(echoed) / seconds;
        state.counters["intact"] = intact && echoed == total ? 1 : 0;
        state.counters["protocol_limit_bytes_per_s"] = ProtocolLimit(data);
        state.counters["ratio_to_limit"] =
            static_cast<double>(echoed) / seconds / ProtocolLimit(data);
        state.counters["agent_cpu_s"] = CpuSeconds(sandbox.Pid());
        state.counters["peak_rss_kb"] = static_cast<double>(PeakRssKb(sandbox.Pid()));
    }
}
BENCHMARK(BM_AgentEchoThroughput)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The agent with its link up and nothing to carry, for 10 s.
void BM_AgentIdleCpu(benchmark::State& state) {
    for (auto _ : state) {
        AgentSandbox sandbox(Agent());
        PtyTerminal terminal(sandbox.ComMaster(), kLineRate);
        if (!Started(sandbox, terminal)) {
            state.SkipWithError("the agent did not start");
            return;
        }
        const double before = CpuSeconds(sandbox.Pid());
        const long long began = NowMs();
        terminal.Pump(10000);
        const double wall = static_cast<double>(NowMs() - began) / 1000.0;
        const double used = CpuSeconds(sandbox.Pid()) - before;
        state.counters["cpu_percent_of_one_core"] = 100.0 * used / wall;
    }
}
BENCHMARK(BM_AgentIdleCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A TCP peer offers 50 MB as fast as it can towards a terminal that reads at line rate; the
// agent's peak memory shows whether it buffers what the line cannot carry yet.
void BM_AgentStreamingMemory(benchmark::State& state) {
    const size_t offered = 50u << 20;
    const int windowMs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        AgentSandbox sandbox(Agent());
        PtyTerminal terminal(sandbox.ComMaster(), kLineRate);
        if (!Started(sandbox, terminal)) {
            state.SkipWithError("the agent did not start");
            return;
        }
        const long startKb = PeakRssKb(sandbox.Pid());
        const int client = OpenTunnel(terminal);
        if (client < 0) {
            state.SkipWithError("no tunnel");
            return;
        }
        std::vector<uint8_t> block(1 << 20, 0x5A);
        size_t sent = 0, delivered = 0;
        const long long began = NowMs();
        while (NowMs() - began < windowMs) {
            if (sent < offered) {
                const ssize_t n = send(client, block.data(), std::min(block.size(), offered - sent),
                                       MSG_NOSIGNAL);
                if (n > 0) {
                    sent += static_cast<size_t>(n);
                }
            }
            terminal.Pump(5);
            while (!terminal.Messages().empty()) {
                delivered += terminal.Messages().front().payload.size();
                terminal.Messages().pop_front();
            }
        }
        state.counters["peak_rss_kb"] = static_cast<double>(PeakRssKb(sandbox.Pid()));
        state.counters["rss_at_start_kb"] = static_cast<double>(startKb);
        state.counters["bytes_taken_by_tcp"] = static_cast<double>(sent);
        state.counters["bytes_delivered"] = static_cast<double>(delivered);
        state.counters["delivered_bytes_per_s"] =
            static_cast<double>(delivered) * 1000.0 / windowMs;
        close(client);
    }
}
BENCHMARK(BM_AgentStreamingMemory)
    ->Arg(30000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
