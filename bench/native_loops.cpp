// SPDX-License-Identifier: GPL-2.0-or-later
// The core's flash primitives on the virtual PC, bound as the native run
// binds them: the figures say what one call costs on the host. Timed by the
// benchmark library, whose console table is printed as the loops run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "board/flash.h"
#include "platform/binding.h"
#include "sim/run/native_platform.h"
#include "sim/scenario/upload_cases.h"
#include "sim/services/virtual_pc.h"

namespace bench {

namespace {

struct BoundBoard {
    sim::VirtualPc pc;

    BoundBoard() : pc(blankPart(), ".", {}, {}) {
        pc.board.setMaxSteps(UINT64_MAX);
        pc.board.flatAccessEntered();
    }
    static sim::BoardConfig blankPart() {
        sim::BoardConfig config;
        config.flash = uploadcases::Bytes(uploadcases::partBytes, 0xFF);
        config.xbcs = 0x07;  // the BIOS window open, writes enabled, as the upload leaves it
        return config;
    }
    // The loop must hold nothing with a destructor: a run the board ends
    // leaves it by longjmp.
    void run(const std::function<void()>& loop) {
        sim::runNativeCall(pc, [&loop](DosBios& dosBios, MachinePort& port) {
            bindPlatform(dosBios, port);
            loop();
        });
    }
};

void programByteLoop(benchmark::State& state) {
    BoundBoard bound;
    bound.run([&state] {
        uint32_t offset = 0;
        for (auto _ : state) {
            uint8_t status = programByte(flashWindowBase + offset, 0x00);
            benchmark::DoNotOptimize(programFailed(status));
            offset = (offset + 1) & (flashBytes - 1);
        }
        readArrayMode(flashWindowLast);
    });
}

void eraseBlockLoop(benchmark::State& state) {
    BoundBoard bound;
    bound.run([&state] {
        for (auto _ : state) benchmark::DoNotOptimize(eraseBlock(0xFFFFC000));
    });
}

void flashWordReadLoop(benchmark::State& state) {
    BoundBoard bound;
    bound.run([&state] {
        uint32_t offset = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(machine().memRead32(flashWindowBase + offset));
            offset = (offset + 4) & (flashBytes - 1);
        }
    });
}

// Keeps each loop's time per iteration, in seconds, for the table.
// Coloured only on a terminal: a file or pipe gets the plain table.
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    KeepingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    std::map<std::string, double> seconds;
    // Run names carry their settings after the registered name ("/min_time:...").
    double of(const std::string& name) const {
        for (const auto& [run, s] : seconds)
            if (run == name || run.rfind(name + "/", 0) == 0) return s;
        return 0;
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.iterations > 0 && !r.error_occurred)
                seconds[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

KeepingReporter& reporter() {
    static KeepingReporter kept;
    return kept;
}

}  // namespace

void runNativeLoops() {
    benchmark::RegisterBenchmark("programByte", programByteLoop);
    benchmark::RegisterBenchmark("eraseBlock/parameter", eraseBlockLoop);
    benchmark::RegisterBenchmark("flashWordRead", flashWordReadLoop);
    benchmark::RunSpecifiedBenchmarks(&reporter());
}

void nativeLoopFigures(Figures& f) {
    for (const char* loop : {"programByte", "eraseBlock/parameter", "flashWordRead"}) {
        const double ns = reporter().of(loop) * 1e9;
        f.table.add(std::string("native ") + loop + ", one call", fixed(ns, 1, " ns"), "", "");
        f.out["nativeLoops"][loop] = {{"nanoseconds", ns}};
    }
}

}  // namespace bench
