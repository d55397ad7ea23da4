// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up from the moment the platform has our stack in place, and the
// program's only way back to DOS.
#include "app/startup.h"

#include "app/menu.h"
#include "app/risk_screen.h"
#include "console/program_state.h"
#include "console/screen.h"
#include "platform/bios_data_area.h"

namespace {

enum : uint32_t {
    breakVectorSlot = 0x8C,      // interrupt 23h
    criticalVectorSlot = 0x90,   // interrupt 24h
};

enum : uint8_t {
    monoVideoMode = 7,
    colourVideoMode = 3,
};

void installHandlers(const LoadInfo& load) {
    BoundMachine& port = machine();
    programState.savedBreakVector = port.memRead32(breakVectorSlot);
    programState.savedCriticalVector = port.memRead32(criticalVectorSlot);
    port.memWrite32(breakVectorSlot, load.breakHandler);
    port.memWrite32(criticalVectorSlot, load.criticalErrorHandler);
}

// Only the equipment bits decide; the mode in force at start plays no part.
uint8_t chooseDisplayProfile() {
    const uint8_t equipment = machine().memRead8(biosEquipment);
    const bool mono = (equipment & equipmentVideoBits) == equipmentMonochrome;
    useDisplayProfile(mono);
    return mono ? monoVideoMode : colourVideoMode;
}

}  // namespace

void startRecord(const LoadInfo& load) {
    programState.pspSegment = load.pspSegment;
    programState.workImage = load.loadImageEnd;
    programState.savedImage = load.loadImageEnd + imageBufferBytes;
}

void programMain(BoundDos& dosBios, BoundMachine& port, const LoadInfo& load) {
    bindPlatform(dosBios, port);

    startRecord(load);
    installHandlers(load);
    port.interruptsOn();

    programState.savedVideoMode = dosBios.getVideoMode();
    dosBios.setVideoMode(chooseDisplayProfile());
    hideCursor();

    acceptRisk();
    drawMainScreen();
    passChecksOrExit();
    runMenu();
}

// Nothing else is undone: the Insert state, A20 and the segment limits stay.
void exitProgram() {
    BoundMachine& port = machine();
    dos().setVideoMode(programState.savedVideoMode);
    port.interruptsOff();
    port.memWrite32(breakVectorSlot, programState.savedBreakVector);
    port.memWrite32(criticalVectorSlot, programState.savedCriticalVector);
    port.interruptsOn();
    dos().exitProcess(0);
    __builtin_unreachable();  // the virtual call hides its noreturn
}
