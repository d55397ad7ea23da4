// SPDX-License-Identifier: GPL-2.0-or-later
// The step from startup.S into the core: what only the load image knows.
#include "app/startup.h"
#include "dos/services.h"

extern "C" {
extern char breakHandler[];
extern char criticalErrorHandler[];
extern char loadImageEnd[];  // linker script: first byte after the image
[[noreturn]] void dosEntry(uint32_t pspSegment);
}

// The platform dos() and machine() return; constant-initialised, since
// nothing runs before the core but startup.S.
constinit RealModeDos realModeDos;
constinit RealModeMachine realModeMachine;

namespace {

uint32_t farPointer(uint16_t segment, const void* code) {
    return static_cast<uint32_t>(segment) << 16 | offsetOf(code);
}

}  // namespace

void dosEntry(uint32_t pspSegment) {
    const uint16_t segment = loadSegment();
    LoadInfo load{};
    load.pspSegment = static_cast<uint16_t>(pspSegment);
    load.loadImageEnd = segment * 16u + offsetOf(loadImageEnd);
    load.breakHandler = farPointer(segment, breakHandler);
    load.criticalErrorHandler = farPointer(segment, criticalErrorHandler);
    programMain(realModeDos, realModeMachine, load);
}
