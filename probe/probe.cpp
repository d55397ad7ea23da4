// The order of the steps, and the log written to its file at the end.
#include "probe/probe.h"

#include "probe/probe_log.h"

namespace {

ProbeLog probeLog;

constexpr uint16_t writePiece = 32768;

// Through the same services the steps check: create, write, close.
void writeLog(const Probe& probe) {
    MachinePort& m = probe.machine;
    const uint32_t buffer = uint32_t{probe.setting.bufferSegment} * 16;
    for (uint16_t i = 0; i < probeLog.length(); ++i) m.memWrite8(buffer + i, static_cast<uint8_t>(probeLog.data()[i]));
    DosResult file = probe.dos.createFile(probeLogName);
    if (file.failed) return;
    uint16_t count = probeLog.length() < writePiece ? probeLog.length() : writePiece;
    probe.dos.writeFile(file.value, probe.setting.bufferSegment, count);
    probe.dos.closeFile(file.value);
}

}  // namespace

void runProbe(DosBios& dos, MachinePort& machine, const ProbeSetting& setting) {
    probeLog.clear();
    const Probe probe{dos, machine, setting, probeLog};
    probeVectorsInstall(probe);
    probeMemoryTop(probe);
    probeFiles(probe);
    probeVideo(probe);
    probeKeyboard(probe);
    probeProcessor(probe);
    probeA20(probe);
    probeMachineReadings(probe);
    probeVectorsRestore(probe);
    writeLog(probe);
}
