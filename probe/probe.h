// SPDX-License-Identifier: GPL-2.0-or-later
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

// Configuration mechanism #1: where the device number sits in the address.
enum : uint32_t { pciDeviceShift = 11 };

// Where the log goes at the end: the log file through DOS, or, on a PC
// started from the probe's boot floppy (no DOS), the debug console port that
// QEMU records (on other machines the bytes go nowhere).
enum class ProbeSink : uint8_t { dosFile, debugPort };

// What only the platform knows: the program segment prefix (0 without DOS),
// the first free paragraph after the load image (room for 64 KiB of
// transfers), the far addresses (segment high, offset low) of the two DOS
// handlers and where the log goes.
struct ProbeSetting {
    uint16_t pspSegment;
    uint16_t bufferSegment;
    uint32_t breakHandler;
    uint32_t criticalErrorHandler;
    ProbeSink sink;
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

// The machine probe: only the steps that need no DOS (the BIOS's and the
// machine's), the log through the setting's sink, then the reset through the
// chipset's reset control, which ends the run; it returns only on a machine
// that did not reset, and the caller halts it. The same rows run from the
// boot floppy on any PC and as a DOS program on the virtual board.
void runMachineProbe(DosBios& dos, MachinePort& machine, const ProbeSetting& setting);

// Sends what the log holds so far to the debug console port, at once, so
// that whoever types the keys sees the probe wait; the log file is written
// only at the end.
void streamLog(const Probe& probe);

// The steps, in the order of the table in probe.cpp.
void probeVectorsInstall(const Probe& probe);
void probeMemoryTop(const Probe& probe);
void probeFiles(const Probe& probe);
void probeVideo(const Probe& probe);
void probeKeyboard(const Probe& probe);
void probeKeyBuffer(const Probe& probe);
void probeTypedKeys(const Probe& probe);
void probeProcessor(const Probe& probe);
void probeA20(const Probe& probe);
void probePci(const Probe& probe);
void probeCmos(const Probe& probe);
void probeKbcCommand(const Probe& probe);
void probeMachineReadings(const Probe& probe);
void probeVectorsRestore(const Probe& probe);
