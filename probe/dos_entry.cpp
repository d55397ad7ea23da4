// PROBE.EXE's step from startup.S into the probe: what only the load image knows.
#include "dos/real_mode_interfaces.h"
#include "dos/services.h"
#include "probe/probe.h"

extern "C" {
extern char breakHandler[];
extern char criticalErrorHandler[];
extern char loadImageEnd[];  // linker script: first byte after the image, a paragraph boundary
[[noreturn]] void dosEntry(uint32_t pspSegment);
}

namespace {

constinit RealModeDosBios realModeDos;
constinit RealModeMachinePort realModeMachine;

uint32_t farPointer(uint16_t segment, const void* code) {
    return static_cast<uint32_t>(segment) << 16 | offsetOf(code);
}

}  // namespace

void dosEntry(uint32_t pspSegment) {
    const uint16_t segment = loadSegment();
    ProbeSetting setting{};
    setting.pspSegment = static_cast<uint16_t>(pspSegment);
    setting.bufferSegment = static_cast<uint16_t>(segment + offsetOf(loadImageEnd) / 16);
    setting.breakHandler = farPointer(segment, breakHandler);
    setting.criticalErrorHandler = farPointer(segment, criticalErrorHandler);
    realModeMachine.interruptsOn();  // startup.S leaves them off
    runProbe(realModeDos, realModeMachine, setting);
    realModeDos.exitProcess(0);
}
