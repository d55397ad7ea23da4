// The order of the steps, which of them need DOS, and where the log goes.
#include "probe/probe.h"

#include "board/pci_config.h"
#include "probe/probe_log.h"

namespace {

ProbeLog probeLog;

constexpr uint16_t writePiece = 32768;

enum : uint16_t { debugConsolePort = 0xE9 };  // QEMU's isa-debugcon; no device answers it on the board
enum : uint32_t { resetWaitLimit = 65536 };  // delays after the reset before the probe says it failed

struct ProbeStep {
    void (*run)(const Probe& probe);
    bool needsDos;
};

// One table for both runs: a step that needs no DOS also runs from the boot floppy.
constexpr ProbeStep probeSteps[] = {
    {probeVectorsInstall, true},
    {probeMemoryTop, true},
    {probeFiles, true},
    {probeVideo, false},
    {probeKeyboard, false},
    {probeKeyBuffer, false},
    {probeProcessor, false},
    {probeA20, false},
    {probePci, false},
    {probeCmos, false},
    {probeKbcCommand, false},
    {probeMachineReadings, false},
    {probeVectorsRestore, true},
};

void runSteps(const Probe& probe, bool withDos) {
    for (const ProbeStep& step : probeSteps)
        if (withDos || !step.needsDos) step.run(probe);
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
