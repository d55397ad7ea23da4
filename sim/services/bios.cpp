// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/services/bios.h"

#include <string>

#include "sim/board/board.h"
#include "sim/board/crtc.h"
#include "sim/services/keyscript.h"
#include "sim/board/text_screen.h"

namespace sim {

namespace {

constexpr uint16_t blankCell = 0x0720;  // space, light grey on black
constexpr uint16_t monoCursorShape = 0x0B0C;
constexpr uint16_t colourCursorShape = 0x0607;
constexpr uint8_t ctrlC = 0x03;

// Further BIOS data area fields kept plausible for a program that looks.
constexpr uint32_t bdaKeyboardFlags2 = 0x418;
constexpr uint32_t bdaMemorySize = 0x413;  // conventional memory in KiB, as int 12h gives it
constexpr uint16_t conventionalMemoryKib = 640;
// The keyboard buffer: head and tail are offsets from segment 40h into the
// ring between its start and end offsets.
constexpr uint32_t bdaKeyHead = 0x41A;
constexpr uint32_t bdaKeyTail = 0x41C;
constexpr uint32_t bdaKeyBufferStart = 0x480;
constexpr uint32_t bdaKeyBufferEnd = 0x482;
constexpr uint16_t keyBufferStart = 0x001E;
constexpr uint16_t keyBufferEnd = 0x003E;
constexpr uint32_t bdaSegmentBase = 0x400;
constexpr uint32_t bdaColumns = 0x44A;
constexpr uint32_t bdaCursorPositions = 0x450;  // eight pages, a word each
constexpr uint32_t bdaActivePage = 0x462;
constexpr uint32_t bdaCrtcPort = 0x463;
constexpr uint32_t bdaRowsMinusOne = 0x484;
constexpr uint32_t videoPages = 8;

// Cursor emulation of the colour adapter's VGA BIOS: a shape is given for the
// CGA's eight-line cell and the BIOS maps it onto the sixteen lines of its
// text font before it programs the CRT controller; the data area keeps the
// shape as given. A cursor in the top four lines, one hidden (bit 5) or one
// that wraps stays as it is; a taller one reaches the last line (starting
// halfway down when it started below line 2); a thin one of up to three
// lines keeps its height and moves to the bottom, one line above the last,
// where the underline of a sixteen-line font is. The monochrome adapter
// programs shapes as given.
constexpr uint8_t vgaLastLine = 15;
constexpr uint8_t vgaUnderlineLine = 14;
constexpr uint8_t vgaHalfLine = 8;
constexpr uint8_t cursorHidden = 0x20;
constexpr uint8_t topLinesKept = 3;
constexpr uint8_t thinCursorLines = 2;

uint16_t crtcShape(uint8_t mode, uint16_t shape) {
    uint8_t start = static_cast<uint8_t>(shape >> 8);
    uint8_t end = static_cast<uint8_t>(shape);
    if (isMonoMode(mode) || (start & cursorHidden) || end < start || end <= topLinesKept) return shape;
    if (start + thinCursorLines < end) {
        if (start > thinCursorLines) start = vgaHalfLine;
        end = vgaLastLine;
    } else {
        start = static_cast<uint8_t>(vgaUnderlineLine - (end - start));
        end = vgaUnderlineLine;
    }
    return static_cast<uint16_t>(start << 8 | end);
}

void putWord(uint8_t* ram, uint32_t at, uint16_t value) {
    ram[at] = static_cast<uint8_t>(value);
    ram[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t getWord(const uint8_t* ram, uint32_t at) { return static_cast<uint16_t>(ram[at] | ram[at + 1] << 8); }

// The slot after at in the ring; a ring the program set up with its start
// and end out of order or unaligned is taken as the standard one.
uint16_t nextSlot(const uint8_t* ram, uint16_t at) {
    uint16_t start = getWord(ram, bdaKeyBufferStart);
    uint16_t end = getWord(ram, bdaKeyBufferEnd);
    if (start >= end || ((end - start) & 1) || end > 0x100 - 2) {
        start = keyBufferStart;
        end = keyBufferEnd;
    }
    at = static_cast<uint16_t>(at + 2);
    return at >= end ? start : at;
}

// The mode set itself, as the BIOS does it: no check of the caller.
void initMode(Board& board, uint8_t mode) {
    uint8_t* ram = board.ram();
    bool mono = isMonoMode(mode);
    uint32_t screen = textMemoryOf(mode);
    for (uint32_t cell = 0; cell < textCells; ++cell) putWord(ram, screen + 2 * cell, blankCell);
    ram[bdaVideoMode] = mode;
    putWord(ram, bdaColumns, textColumns);
    for (uint32_t page = 0; page < videoPages; ++page) putWord(ram, bdaCursorPositions + 2 * page, 0);
    const uint16_t shape = mono ? monoCursorShape : colourCursorShape;
    putWord(ram, bdaCursorShape, shape);
    board.setCursorShapeQuietly(crtcShape(mode, shape));
    ram[bdaActivePage] = 0;
    putWord(ram, bdaCrtcPort, mono ? crtc::portMonoIndex : crtc::portColourIndex);
    ram[bdaRowsMinusOne] = textRows - 1;
    board.setCursorCellQuietly(0);
}

}  // namespace

SimBios::SimBios(Board& board) : board_(board) {}

void SimBios::setKeyFeeder(KeyFeeder* feeder) { feeder_ = feeder; }

void SimBios::powerOn(uint8_t equipment, uint8_t videoMode) {
    uint8_t* ram = board_.ram();
    ram[bdaEquipment] = equipment;
    putWord(ram, bdaMemorySize, conventionalMemoryKib);
    ram[bdaKeyboardFlags] = 0;
    ram[bdaKeyboardFlags2] = 0;
    putWord(ram, bdaKeyHead, keyBufferStart);
    putWord(ram, bdaKeyTail, keyBufferStart);
    putWord(ram, bdaKeyBufferStart, keyBufferStart);
    putWord(ram, bdaKeyBufferEnd, keyBufferEnd);
    initMode(board_, videoMode);
}

uint8_t SimBios::getVideoMode() {
    checkInterrupts("10h/0Fh");
    return board_.ram()[bdaVideoMode];
}

void SimBios::setVideoMode(uint8_t mode) {
    if (checkInterrupts("10h/00h")) initMode(board_, mode);
}

void SimBios::setCursorShape(uint16_t shape) {
    if (!checkInterrupts("10h/01h")) return;
    putWord(board_.ram(), bdaCursorShape, shape);
    board_.setCursorShapeQuietly(crtcShape(board_.ram()[bdaVideoMode], shape));
}

bool SimBios::keyWaiting() {
    if (!checkInterrupts("16h/11h")) return false;
    if (!bufferEmpty()) {
        keyWait_.breakRow();
        return true;
    }
    // Polls are in a row only when the program did nothing else between them:
    // no port or flash access, no screen write and no other service call.
    uint64_t steps = board_.counts().steps + board_.counts().screenWrites;
    if (steps != lastPollSteps_ || serviceCalls_ != lastPollServiceCalls_ + 1) keyWait_.breakRow();
    lastPollSteps_ = steps;
    lastPollServiceCalls_ = serviceCalls_;
    if (!keyWait_.emptyPoll()) return false;
    if (feeder_) feeder_->onWait();
    return !bufferEmpty();
}

std::optional<uint16_t> SimBios::readKey() {
    if (!checkInterrupts("16h/10h")) return std::nullopt;
    keyWait_.breakRow();
    // A wait that only moved Ctrl delivers no key, so wait again; each such
    // wait uses up a token. Once the script is used up, one wait ends the run
    // (or lets the terminal type).
    while (bufferEmpty() && feeder_ && board_.ended() == RunEnd::running) {
        bool wasExhausted = feeder_->exhausted();
        feeder_->onWait();
        if (wasExhausted) break;
    }
    if (bufferEmpty()) return std::nullopt;
    uint16_t code = bufferFront();
    bufferPop();
    return code;
}

void SimBios::typeKey(uint16_t code) {
    uint8_t* ram = board_.ram();
    const uint16_t tail = getWord(ram, bdaKeyTail);
    const uint16_t next = nextSlot(ram, tail);
    if (next == getWord(ram, bdaKeyHead)) return;  // full: the PC beeps and drops it
    putWord(ram, bdaSegmentBase + tail, code);
    putWord(ram, bdaKeyTail, next);
}

bool SimBios::bufferEmpty() const {
    const uint8_t* ram = board_.ram();
    return getWord(ram, bdaKeyHead) == getWord(ram, bdaKeyTail);
}

uint16_t SimBios::bufferFront() const {
    const uint8_t* ram = board_.ram();
    return getWord(ram, bdaSegmentBase + (getWord(ram, bdaKeyHead) & 0xFF));
}

void SimBios::bufferPop() {
    uint8_t* ram = board_.ram();
    putWord(ram, bdaKeyHead, nextSlot(ram, getWord(ram, bdaKeyHead) & 0xFF));
}

bool SimBios::removeCtrlC() {
    if (bufferEmpty() || (bufferFront() & 0xFF) != ctrlC) return false;
    bufferPop();
    return true;
}

size_t SimBios::keysWaiting() const {
    size_t count = 0;
    const uint8_t* ram = board_.ram();
    for (uint16_t at = getWord(ram, bdaKeyHead) & 0xFF; at != getWord(ram, bdaKeyTail) && count < 0x80;
         at = nextSlot(ram, at))
        ++count;
    return count;
}

bool serviceCallAllowed(Board& board, const std::string& service) {
    if (board.interrupts()) return board.serviceCall();
    ++board.counts().dosCallsWithInterruptsOff;
    board.violation(service + " called with interrupts off");
    return false;
}

bool SimBios::checkInterrupts(const char* service) {
    ++serviceCalls_;
    return serviceCallAllowed(board_, std::string("BIOS service ") + service);
}

}  // namespace sim
