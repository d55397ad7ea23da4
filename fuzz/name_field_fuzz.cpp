// SPDX-License-Identifier: GPL-2.0-or-later
// The file name field fed arbitrary key streams. Everything is observed from
// outside, as a user would see it: the name buffer with guard bytes around it,
// the window the field draws on row 17 and the cursor cell it programs into
// the CRT controller. After every key the name must be terminated within its
// 80 bytes, the cursor must lie within the name and within the window, and the
// window must show the name from its first shown character. The field may
// only end on Enter or Esc, and Enter is the only key that accepts.
//
// Input bytes:
//   0x00-0x0F  navigation and editing keys (the table below)
//   0x10       toggle the BIOS Insert flag     0x11  toggle the Ctrl flag
//   0x12 hi lo any KeyCode                     0x13  Enter   0x14  Esc
//   0x15       grey Enter                      0x16  one poll with no key
//   0x17-0x1F  Ctrl and Insert both toggled
//   0x20-0x7F  that character, scan code 0
//   0x80-0xFF  a scan code alone (function keys and the like)
// When the input runs out the field gets Esc; a field that then does not end
// is a fault. A field that ends is opened again on the same buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/crtc.h"
#include "console/key_codes.h"
#include "console/name_field.h"
#include "console/program_state.h"
#include "platform/binding.h"
#include "platform/bios_data_area.h"

namespace {

constexpr size_t guardBytes = 32;
constexpr size_t nameBytes = nameCapacity;

enum : uint16_t {
    screenCells = 2000,
    fieldRow = 17,
    windowColumn = 22,
    windowWidth = 41,
    windowCell = fieldRow * 80 + windowColumn,
    hiddenCursorCell = 2000,
    colourSegment = 0xB800,
    crtcIndexPort = crtcColourIndexPort,
    crtcDataPort = crtcColourIndexPort + crtcDataFromIndex,
    delayPort = 0xEB,
    savedShape = 0x0607,   // start line high, end line low
    overtypeShape = 0x0107,
    keyEscape = 0x011B,
};

enum : uint8_t {
    guardByte = 0xA5,
    junkByte = 0xEE,       // what the buffer holds past the terminator
    normalAttr = 0x1B,
    fieldAttr = 0x78,
    blank = 0x20,
    escapesAfterEnd = 4,   // Esc keys given after the input before it is a hang
};

enum : KeyCode { keyBackspace = 0x0E08, keySpace = 0x3920 };

const KeyCode editingKeys[16] = {
    keyRight, keyGreyRight, keyLeft, keyGreyLeft,
    keyHome, keyGreyHome, keyCtrlHome, keyGreyCtrlHome,
    keyEnd, keyGreyEnd, keyCtrlEnd, keyGreyCtrlEnd,
    keyDelete, keyGreyDelete, keyBackspace, keySpace,
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "name field fault: %s\n", what);
    std::abort();
}

struct Cell {
    uint8_t character;
    uint8_t attribute;
};

class FieldPlatform final : public DosBios, public MachinePort {
public:
    FieldPlatform(const uint8_t* data, size_t size) : in_(data), left_(size) {
        std::memset(storage_, guardByte, sizeof storage_);
        std::memset(name(), junkByte, nameCapacity);
        name()[0] = 0;
        for (Cell& c : screen_) c = Cell{0, 0};
    }

    char* name() { return reinterpret_cast<char*>(storage_ + guardBytes); }
    bool inputLeft() const { return left_ != 0; }

    // One field, opened on what the buffer holds and run to its end.
    void runField() {
        fieldOpen_ = true;
        escapesGiven_ = 0;
        bool accepted = editFileName(name(), nameCapacity);
        fieldOpen_ = false;
        uint8_t last = lastKey_ & 0xFF;
        if (last != 0x0D && last != 0x1B) fail("the field ended on a key that is neither Enter nor Esc");
        if (accepted != (last == 0x0D)) fail("the field's answer does not follow its last key");
        checkBuffer();
        checkClosed();
    }

    // DosBios
    bool keyWaiting() override {
        if (!fieldOpen_) fail("key poll outside the field");
        checkOpen();
        if (havePending_) return true;
        return nextKey();
    }

    KeyCode readKey() override {
        if (!havePending_ && !nextKey()) fail("key read with no key waiting");
        havePending_ = false;
        lastKey_ = pending_;
        return pending_;
    }

    void setCursorShape(uint16_t shape) override { shape_ = shape; }

    DosResult openRead(const char*) override { unexpected(); }
    DosResult openWrite(const char*) override { unexpected(); }
    DosResult createFile(const char*) override { unexpected(); }
    DosResult readFile(uint16_t, uint16_t, uint16_t) override { unexpected(); }
    DosResult writeFile(uint16_t, uint16_t, uint16_t) override { unexpected(); }
    DosSize seekEnd(uint16_t) override { unexpected(); }
    DosSize seekStart(uint16_t) override { unexpected(); }
    bool closeFile(uint16_t) override { unexpected(); }
    void deleteFile(const char*) override { unexpected(); }
    DosResult deviceInformation(uint16_t) override { unexpected(); }
    DosResult createUniqueFile(char*) override { unexpected(); }
    bool renameFile(const char*, const char*) override { unexpected(); }
    void exitProcess(uint8_t) override { unexpected(); }
    uint8_t getVideoMode() override { unexpected(); }
    void setVideoMode(uint8_t) override { unexpected(); }

    // MachinePort
    uint8_t memRead8(uint32_t address) override {
        if (address == biosKeyboardFlags) return flags_;
        if (address == biosCursorShape) return savedShape & 0xFF;
        if (address == biosCursorShape + 1) return savedShape >> 8;
        fail("memory read outside the BIOS data the field uses");
    }
    void memWrite8(uint32_t address, uint8_t value) override {
        if (address != biosKeyboardFlags) fail("memory write outside the keyboard flags");
        flags_ = value;
    }
    void portOut8(uint16_t port, uint8_t value) override {
        if (port == crtcIndexPort) {
            crtcIndex_ = value;
        } else if (port == crtcDataPort && crtcIndex_ == crtcCursorHigh) {
            cursorCell_ = static_cast<uint16_t>((cursorCell_ & 0x00FF) | (value << 8));
        } else if (port == crtcDataPort && crtcIndex_ == crtcCursorLow) {
            cursorCell_ = static_cast<uint16_t>((cursorCell_ & 0xFF00) | value);
        } else {
            fail("port write other than the CRT controller's cursor");
        }
    }
    void ioDelay() override {}
    void videoCell(uint16_t segment, uint16_t cell, uint8_t character, uint8_t attribute) override {
        if (segment != colourSegment) fail("video write outside the adapter in use");
        if (cell >= screenCells) fail("video write past the screen");
        screen_[cell] = Cell{character, attribute};
    }
    void interruptsOff() override { interrupts_ = false; }
    void interruptsOn() override { interrupts_ = true; }
    bool interruptsEnabled() override { return interrupts_; }

    uint8_t portIn8(uint16_t) override { unexpected(); }
    uint16_t portIn16(uint16_t) override { unexpected(); }
    uint32_t portIn32(uint16_t) override { unexpected(); }
    void portOut16(uint16_t port, uint16_t) override {
        if (port != delayPort) unexpected();
    }
    void portOut32(uint16_t, uint32_t) override { unexpected(); }
    uint32_t memRead32(uint32_t) override { unexpected(); }
    void memWrite32(uint32_t, uint32_t) override { unexpected(); }
    bool protectedModeFlag() override { unexpected(); }
    void halt() override { unexpected(); }
    void flushCaches() override { unexpected(); }
    void setUpFlatAccess(uint8_t*) override { unexpected(); }

private:
    [[noreturn]] static void unexpected() { fail("a service the field has no use for"); }

    uint8_t take() {
        --left_;
        return *in_++;
    }

    // Decodes input until a key results; flag changes and empty polls give none.
    bool nextKey() {
        if (left_ == 0) {
            if (++escapesGiven_ > escapesAfterEnd) fail("the field does not end on Esc");
            return give(keyEscape);
        }
        uint8_t b = take();
        if (b < 0x10) return give(editingKeys[b]);
        switch (b) {
        case 0x10: flags_ ^= keyFlagInsert; return false;
        case 0x11: flags_ ^= keyFlagCtrl; return false;
        case 0x12: {
            uint16_t hi = left_ ? take() : 0;
            uint16_t lo = left_ ? take() : 0;
            return give(static_cast<KeyCode>(hi << 8 | lo));
        }
        case 0x13: return give(keyMainEnter);
        case 0x14: return give(keyEscape);
        case 0x15: return give(keypadEnter);
        case 0x16: return false;
        default: break;
        }
        if (b < 0x20) {
            flags_ ^= keyFlagInsert | keyFlagCtrl;
            return false;
        }
        if (b < 0x80) return give(b);
        return give(static_cast<KeyCode>((b & 0x7F) << 8));
    }

    bool give(KeyCode key) {
        pending_ = key;
        havePending_ = true;
        return true;
    }

    size_t checkBuffer() {
        for (size_t i = 0; i < guardBytes; ++i) {
            if (storage_[i] != guardByte) fail("written before the name buffer");
            if (storage_[guardBytes + nameBytes + i] != guardByte) fail("written after the name buffer");
        }
        size_t length = strnlen(name(), nameCapacity);
        if (length == nameCapacity) fail("name not terminated within its 80 bytes");
        return length;
    }

    bool windowShows(const char* text, size_t length, size_t first, uint8_t attribute) const {
        for (uint16_t i = 0; i < windowWidth; ++i) {
            const Cell& c = screen_[windowCell + i];
            uint8_t expected = first + i < length ? static_cast<uint8_t>(text[first + i]) : blank;
            if (c.character != expected || c.attribute != attribute) return false;
        }
        return true;
    }

    // Some first shown character must explain both the window and the cursor.
    void checkOpen() {
        size_t length = checkBuffer();
        if (cursorCell_ < windowCell || cursorCell_ > windowCell + windowWidth - 1)
            fail("cursor outside the window");
        size_t offset = cursorCell_ - windowCell;
        bool explained = false;
        for (size_t first = 0; first + offset <= length && !explained; ++first)
            explained = windowShows(name(), length, first, fieldAttr);
        if (!explained) fail("window and cursor do not show the name around a cursor within it");
        uint16_t expectedShape = (flags_ & keyFlagInsert) ? savedShape : overtypeShape;
        if (shape_ != expectedShape) fail("cursor shape does not follow the Insert state");
    }

    void checkClosed() {
        size_t length = checkBuffer();
        if (!windowShows(name(), length, 0, normalAttr)) fail("closed field does not show the name from its start");
        if (cursorCell_ != hiddenCursorCell) fail("closed field leaves the cursor on screen");
        if (shape_ != savedShape) fail("closed field does not restore the cursor shape");
    }

    const uint8_t* in_;
    size_t left_;
    uint8_t storage_[guardBytes + nameBytes + guardBytes];
    Cell screen_[screenCells];
    uint8_t flags_ = 0;
    uint16_t shape_ = savedShape;
    uint8_t crtcIndex_ = 0;
    uint16_t cursorCell_ = hiddenCursorCell;
    bool interrupts_ = true;
    bool fieldOpen_ = false;
    bool havePending_ = false;
    KeyCode pending_ = 0;
    KeyCode lastKey_ = 0;
    int escapesGiven_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FieldPlatform platform(data, size);
    bindPlatform(platform, platform);
    programState.videoSegment = colourSegment;
    programState.crtcPort = crtcIndexPort;
    programState.normalAttr = normalAttr;
    programState.highlightAttr = fieldAttr;
    do {
        platform.runField();
    } while (platform.inputLeft());
    return 0;
}
