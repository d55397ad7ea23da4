// The probe: a fixed table of DOS, BIOS and machine calls, each logged with
// its arguments and everything it gave back, so that two DOSes and PCs can be
// compared line by line. Freestanding; runs as PROBE.EXE and on the virtual
// board's native runner alike.
#pragma once
#include <stdint.h>
#include "platform/dos_bios.h"
#include "platform/machine.h"

// The log file, in the current folder of the current drive.
constexpr const char probeLogName[] = "PROBE.LOG";

// What only the platform knows: the program segment prefix, the first free
// paragraph after the load image (room for 64 KiB of transfers) and the far
// addresses (segment high, offset low) of the two DOS handlers.
struct ProbeSetting {
    uint16_t pspSegment;
    uint16_t bufferSegment;
    uint32_t breakHandler;
    uint32_t criticalErrorHandler;
};

class ProbeLog;

// The services and the log every step works with.
struct Probe {
    DosBios& dos;
    MachinePort& machine;
    const ProbeSetting& setting;
    ProbeLog& log;
};

// Runs every step, writes the log file and returns; the caller ends the program.
void runProbe(DosBios& dos, MachinePort& machine, const ProbeSetting& setting);

// The steps, in the order runProbe takes them.
void probeVectorsInstall(const Probe& probe);
void probeMemoryTop(const Probe& probe);
void probeFiles(const Probe& probe);
void probeVideo(const Probe& probe);
void probeKeyboard(const Probe& probe);
void probeProcessor(const Probe& probe);
void probeA20(const Probe& probe);
void probeMachineReadings(const Probe& probe);
void probeVectorsRestore(const Probe& probe);
