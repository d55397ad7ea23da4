// SPDX-License-Identifier: GPL-2.0-or-later
// probe-native: the probe's core on the virtual board's native runner, over a
// disk folder, as PROBE.EXE runs under DOS; with --machine, the machine
// probe as PROBEPC.EXE runs, typed the keys of the keystroke script. The log
// lands in the folder.
//   probe-native --disk DIR [--mono] [--machine] [--keys SCRIPT] [--memory-top 9FFF]
// Exit status 0 when the probe ended through DOS with code 0 (the machine
// probe: in a reset), 1 when the board ended the run otherwise (the ending and
// any violation on standard error), 2 for a bad command line.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "probe/probe.h"
#include "sim/board/board_config.h"
#include "sim/run/native_platform.h"
#include "sim/board/run_end.h"
#include "sim/services/virtual_pc.h"

namespace {

// Where the native runner pretends DOS loaded the program, as for the flash
// utility: its program segment prefix, its first free paragraph, its handlers.
void runProbeNatively(sim::VirtualPc& pc, bool machineProbe) {
    const ProbeSetting setting{sim::programPspSegment, sim::nativeLoadImageEnd / 16, sim::nativeBreakHandler,
                               sim::nativeCriticalErrorHandler, ProbeSink::dosFile};
    pc.dos.buildPsp(sim::programPspSegment, pc.memoryTop(sim::nativeLoadImageEnd), pc.config.memoryTop);
    sim::runNativeCall(pc, [&setting, machineProbe](DosBios& dos, MachinePort& machine) {
        if (!machineProbe) {
            runProbe(dos, machine, setting);
            dos.exitProcess(0);
        }
        runMachineProbe(dos, machine, setting);
        machine.halt();
    });
}

int usage() {
    std::fprintf(stderr, "usage: probe-native --disk DIR [--mono] [--machine] [--keys SCRIPT] [--memory-top 9FFF]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    sim::BoardConfig config;
    std::filesystem::path disk;
    bool machineProbe = false;
    std::string keys;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--disk") == 0 && i + 1 < argc) {
            disk = argv[++i];
        } else if (std::strcmp(argv[i], "--mono") == 0) {
            sim::useMonochromeAdapter(config);
        } else if (std::strcmp(argv[i], "--memory-top") == 0 && i + 1 < argc && std::strcmp(argv[i + 1], "9FFF") == 0) {
            config.memoryTop = sim::upperMemoryLinkTop;
            ++i;
        } else if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc) {
            keys = argv[++i];
        } else if (std::strcmp(argv[i], "--machine") == 0) {
            machineProbe = true;
        } else {
            return usage();
        }
    }
    if (disk.empty() || !std::filesystem::is_directory(disk)) return usage();

    std::vector<sim::KeyToken> tokens;
    try {
        tokens = sim::parseKeyScript(keys);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "probe-native: %s\n", error.what());
        return 2;
    }
    sim::VirtualPc pc(config, disk, {}, tokens);
    runProbeNatively(pc, machineProbe);
    const bool ended = machineProbe ? pc.board.ended() == sim::RunEnd::reset
                                    : pc.board.ended() == sim::RunEnd::exit && pc.board.exitCode() == 0;
    const bool clean = ended && pc.board.violations().empty();
    if (!clean) {
        std::fprintf(stderr, "probe-native: the run ended with %s\n", sim::runEndName(pc.board.ended()));
        for (const std::string& v : pc.board.violations()) std::fprintf(stderr, "  violation: %s\n", v.c_str());
    }
    return clean ? 0 : 1;
}
