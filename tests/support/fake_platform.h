// A small stand-in for the machine and for DOS/BIOS: records what the core
// does to ports and memory as trace strings and answers from scripts.
#pragma once
#include <csetjmp>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_bios.h"
#include "platform/machine.h"

namespace fake {

// How a guarded run ended.
enum class RunEnd { returned = 0, exited, halted, keysExhausted };

// Runs body; exitProcess, halt and running out of scripted keys jump back here.
RunEnd guarded(const std::function<void()>& body);

// The 28F001 as the program sees it: read-array, identifier and status modes.
struct FakeFlash {
    static constexpr uint32_t base = 0xFFFE0000;
    static constexpr uint32_t never = 0xFFFFFFFF;

    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x20000, 0xFF);
    enum class Mode { array, identifier, status } mode = Mode::array;
    uint8_t manufacturer = 0x89;
    uint8_t device = 0x94;
    uint32_t busyReads = 0;     // not-ready status reads after erase/program (never: forever)
    uint8_t errorBits = 0;      // status bits 5, 4, 3 an erase or program latches
    bool eraseWorks = true;     // false: an erase leaves the block as it was

    uint8_t latched = 0;
    uint32_t busyLeft = 0;
    uint64_t statusReads = 0;
    enum class Pending { none, erase, program } pending = Pending::none;

    static bool contains(uint32_t address) { return address >= base; }
    uint8_t read8(uint32_t address);
    void write8(uint32_t address, uint8_t value);

private:
    void startOperation();
    void eraseBlockAt(uint32_t offset);
};

struct FakeMachine : MachinePort {
    struct Cell {
        uint8_t character = 0;
        uint8_t attribute = 0;
    };

    std::vector<uint8_t> ram = std::vector<uint8_t>(0x110000, 0);
    std::vector<Cell> screen = std::vector<Cell>(2000);
    uint16_t lastVideoSegment = 0;
    struct CellWrite {
        uint16_t cell;
        uint8_t character;
        uint8_t attribute;
    };
    std::vector<CellWrite> cellLog;  // every videoCell, in order
    FakeFlash flash;

    // Every access in order while tracing; port and memory writes always.
    bool tracing = true;
    std::vector<std::string> trace;
    std::vector<std::string> writes;
    uint64_t delays = 0;
    bool interrupts = false;
    bool protectedMode = false;
    bool flatAccess = false;
    uint8_t descriptorTable[16] = {};

    // 8042 status byte per read of port 0x64 (default: always ready).
    std::function<uint8_t(FakeMachine&)> kbcStatus;
    uint64_t kbcStatusReads = 0;
    std::vector<std::pair<uint16_t, uint8_t>> kbcWrites;  // port, byte

    // The CRT controller's cursor location registers.
    uint8_t crtcIndex = 0;
    uint16_t cursorCell = 0xFFFF;

    uint32_t pciAddress = 0;
    std::map<uint32_t, uint32_t> pciConfig;  // (device << 8 | dword register) -> value

    void setPci(uint8_t device, uint8_t reg, uint32_t value) { pciConfig[device << 8 | reg] = value; }
    uint32_t pci(uint8_t device, uint8_t reg) const;

    // The screen as text and attributes.
    std::string text(int row, int column, int length) const;
    std::string row(int r) const { return text(r, 0, 80); }
    uint8_t attr(int row, int column) const { return screen[row * 80 + column].attribute; }
    void fillScreen(uint8_t character, uint8_t attribute);

    void poke16(uint32_t address, uint16_t value);
    uint16_t peek16(uint32_t address) const;

    // Trace entries from the first one equal to start on.
    std::vector<std::string> traceFrom(const std::string& start) const;

    uint8_t portIn8(uint16_t port) override;
    uint16_t portIn16(uint16_t port) override;
    uint32_t portIn32(uint16_t port) override;
    void portOut8(uint16_t port, uint8_t value) override;
    void portOut16(uint16_t port, uint16_t value) override;
    void portOut32(uint16_t port, uint32_t value) override;
    void ioDelay() override;
    uint8_t memRead8(uint32_t address) override;
    uint32_t memRead32(uint32_t address) override;
    void memWrite8(uint32_t address, uint8_t value) override;
    void memWrite32(uint32_t address, uint32_t value) override;
    void videoCell(uint16_t videoSegment, uint16_t cell, uint8_t character,
                   uint8_t attribute) override;
    bool protectedModeFlag() override { return protectedMode; }
    void interruptsOff() override;
    void interruptsOn() override;
    bool interruptsEnabled() override { return interrupts; }
    [[noreturn]] void halt() override;
    void flushCaches() override;
    void setUpFlatAccess(uint8_t* table) override;

private:
    void record(const char* format, ...);
    uint32_t selectedPci() const;
    void setSelectedPciByte(int index, uint8_t value);
};

// A keystroke of the script. By default it is typed while the program waits:
// the first keyWaiting that meets it sees nothing yet (that is when it is
// typed), later polls see it. With ahead it was typed before anything polled.
// keyboardFlags, when not negative, is stored at 0040:0017 as it is typed.
// With onRead it is typed only once the program blocks in readKey.
struct Key {
    KeyCode code;
    bool ahead = false;
    int keyboardFlags = -1;
    bool onRead = false;
};

struct FakeDos : DosBios {
    explicit FakeDos(FakeMachine& machine) : machine(machine) {}

    FakeMachine& machine;
    std::deque<Key> keys;
    bool frontTyped = false;
    uint32_t idlePolls = 0;
    uint8_t videoMode = 3;
    std::vector<uint8_t> modesSet;
    std::vector<uint16_t> cursorShapes;
    int exitCode = -1;

    void type(std::initializer_list<KeyCode> codes);
    void typeAhead(std::initializer_list<KeyCode> codes);
    void typeOnRead(std::initializer_list<KeyCode> codes);
    void typeChars(const std::string& characters);  // printable keys, scan code 0x10

    DosResult openRead(const char*) override { return {true, dosErrorFileNotFound}; }
    DosResult createFile(const char*) override { return {true, dosErrorAccessDenied}; }
    DosResult readFile(uint16_t, uint16_t, uint16_t) override { return {true, dosErrorInvalidHandle}; }
    DosResult writeFile(uint16_t, uint16_t, uint16_t) override { return {true, dosErrorInvalidHandle}; }
    DosSize seekEnd(uint16_t) override { return {true, 0}; }
    DosSize seekStart(uint16_t) override { return {true, 0}; }
    void closeFile(uint16_t) override {}
    void deleteFile(const char*) override {}
    DosResult createUniqueFile(char*) override { return {true, dosErrorPathNotFound}; }
    bool renameFile(const char*, const char*) override { return false; }
    [[noreturn]] void exitProcess(uint8_t code) override;
    uint8_t getVideoMode() override { return videoMode; }
    void setVideoMode(uint8_t mode) override;
    void setCursorShape(uint16_t shape) override { cursorShapes.push_back(shape); }
    bool keyWaiting() override;
    KeyCode readKey() override;

private:
    void typeFront();
};

// A length-prefixed string as the screen operations take it.
std::vector<uint8_t> lp(const std::string& text);

// The characters of a length-prefixed string.
std::string lpString(const uint8_t* text);

// Colour (0xB800, 0x3D4, 0x1B, 0x20) or monochrome (0xB000, 0x3B4, 0x07, 0x70).
void setProfile(bool colour);

// Binds a fresh machine and DOS to the core and resets the program state.
struct FakePlatform {
    FakeMachine machine;
    FakeDos dos{machine};
    explicit FakePlatform(bool colour = true);
};

}  // namespace fake
