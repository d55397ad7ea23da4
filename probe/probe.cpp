// SPDX-License-Identifier: GPL-2.0-or-later
// The order of the steps, which of them need DOS, and where the log goes.
#include "probe/probe.h"

#include "board/pci_config.h"
#include "probe/probe_log.h"

namespace {

ProbeLog probeLog;

constexpr uint16_t writePiece = 32768;

enum : uint16_t { debugConsolePort = 0xE9 };  // QEMU's isa-debugcon; no device answers it on the board
enum : uint32_t { resetWaitLimit = 65536 };  // delays after the reset before the probe says it failed

// Which runs a step belongs to: the DOS probe's, the machine probe's or both.
enum class StepRuns : uint8_t { withDos, everywhere, machineOnly };

struct ProbeStep {
    void (*run)(const Probe& probe);
    StepRuns runs;
};

// One table for both runs: a step that needs no DOS also runs from the boot
// floppy; the typed keys only there, where QEMU's keyboard types them.
constexpr ProbeStep probeSteps[] = {
    {probeVectorsInstall, StepRuns::withDos},
    {probeMemoryTop, StepRuns::withDos},
    {probeFiles, StepRuns::withDos},
    {probeVideo, StepRuns::everywhere},
    {probeKeyboard, StepRuns::everywhere},
    {probeKeyBuffer, StepRuns::everywhere},
    {probeTypedKeys, StepRuns::machineOnly},
    {probeProcessor, StepRuns::everywhere},
    {probeA20, StepRuns::everywhere},
    {probePci, StepRuns::everywhere},
    {probeCmos, StepRuns::everywhere},
    {probeKbcCommand, StepRuns::everywhere},
    {probeMachineReadings, StepRuns::everywhere},
    {probeVectorsRestore, StepRuns::withDos},
};

void runSteps(const Probe& probe, bool withDos) {
    const StepRuns own = withDos ? StepRuns::withDos : StepRuns::machineOnly;
    for (const ProbeStep& step : probeSteps)
        if (step.runs == StepRuns::everywhere || step.runs == own) step.run(probe);
}

// Through the same services the steps check: create, write, close.
void writeLogFile(const Probe& probe) {
    MachinePort& m = probe.machine;
    const uint32_t buffer = uint32_t{probe.setting.bufferSegment} * 16;
    for (uint16_t i = 0; i < probeLog.length(); ++i) m.memWrite8(buffer + i, static_cast<uint8_t>(probeLog.data()[i]));
    DosResult file = probe.dos.createFile(probeLogName);
    if (file.failed) return;
    uint16_t count = probeLog.length() < writePiece ? probeLog.length() : writePiece;
    probe.dos.writeFile(file.value, probe.setting.bufferSegment, count);
    probe.dos.closeFile(file.value);
}

// The file is written whole each time; the port gets only what it has not had.
void writeLog(const Probe& probe) {
    static uint16_t sent = 0;
    if (probe.setting.sink == ProbeSink::dosFile) return writeLogFile(probe);
    for (; sent < probeLog.length(); ++sent)
        probe.machine.portOut8(debugConsolePort, static_cast<uint8_t>(probeLog.data()[sent]));
}

}  // namespace

void streamLog(const Probe& probe) {
    if (probe.setting.sink == ProbeSink::debugPort) writeLog(probe);
}

namespace {

void resetThroughChipset(MachinePort& m) {
    m.portOut8(resetControlPort, resetControlIdle);
    m.portOut8(resetControlPort, resetControlFullReset);
    for (uint32_t i = 0; i < resetWaitLimit; ++i) m.ioDelay();
}

}  // namespace

void runProbe(DosBios& dos, MachinePort& machine, const ProbeSetting& setting) {
    probeLog.clear();
    const Probe probe{dos, machine, setting, probeLog};
    runSteps(probe, true);
    writeLog(probe);
}

// The last line goes out before the reset: a PC that resets ends the run
// with it; one that goes on adds the line that says so.
void runMachineProbe(DosBios& dos, MachinePort& machine, const ProbeSetting& setting) {
    probeLog.clear();
    const Probe probe{dos, machine, setting, probeLog};
    runSteps(probe, false);
    probeLog.start(LogGroup::cpu, "reset through port 0xCF9 (0x00, then 0x06) -> the run ends here").end();
    writeLog(probe);
    machine.interruptsOff();
    resetThroughChipset(machine);
    probeLog.start(LogGroup::cpu, "the machine did not reset").end();
    writeLog(probe);
}
