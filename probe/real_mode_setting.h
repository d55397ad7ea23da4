// SPDX-License-Identifier: GPL-2.0-or-later
// What the load image knows, for the probe's two real-mode entries from
// startup.S (PROBE.EXE's and the machine probe's).
#pragma once
#include "dos/real_mode_interfaces.h"
#include "dos/services.h"
#include "probe/probe.h"

extern "C" {
extern char breakHandler[];
extern char criticalErrorHandler[];
extern char loadImageEnd[];  // linker script: first byte after the image, a paragraph boundary
[[noreturn]] void dosEntry(uint32_t pspSegment);
}

inline uint32_t farPointer(uint16_t segment, const void* code) {
    return static_cast<uint32_t>(segment) << 16 | offsetOf(code);
}

inline ProbeSetting realModeSetting(uint32_t pspSegment, ProbeSink sink) {
    const uint16_t segment = loadSegment();
    ProbeSetting setting{};
    setting.pspSegment = static_cast<uint16_t>(pspSegment);
    setting.bufferSegment = static_cast<uint16_t>(segment + offsetOf(loadImageEnd) / 16);
    setting.breakHandler = farPointer(segment, breakHandler);
    setting.criticalErrorHandler = farPointer(segment, criticalErrorHandler);
    setting.sink = sink;
    return setting;
}
