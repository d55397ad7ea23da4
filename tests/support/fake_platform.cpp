#include "support/fake_platform.h"

#include <cstdarg>
#include <cstdio>

#include "app/startup.h"
#include "console/program_state.h"

namespace fake {

namespace {
std::jmp_buf* activeJump = nullptr;

[[noreturn]] void jumpOut(RunEnd end) {
    if (!activeJump) std::abort();
    std::longjmp(*activeJump, static_cast<int>(end));
}
}  // namespace

RunEnd guarded(const std::function<void()>& body) {
    std::jmp_buf here;
    std::jmp_buf* outer = activeJump;
    activeJump = &here;
    int end = setjmp(here);
    if (end == 0) body();
    activeJump = outer;
    return static_cast<RunEnd>(end);
}

// --- flash -----------------------------------------------------------------

uint8_t FakeFlash::read8(uint32_t address) {
    uint32_t offset = address - base;
    switch (mode) {
    case Mode::array: return bytes[offset];
    case Mode::identifier: return offset == 0 ? manufacturer : offset == 1 ? device : 0;
    case Mode::status:
        ++statusReads;
        if (busyLeft > 0) {
            if (busyLeft != never) --busyLeft;
            return latched & 0x7F;
        }
        return static_cast<uint8_t>(0x80 | latched);
    }
    return 0;
}

void FakeFlash::startOperation() {
    mode = Mode::status;
    busyLeft = busyReads;
    latched = errorBits;
}

// Top boot block layout: 112 KiB main, two 4 KiB parameter blocks, 8 KiB boot.
void FakeFlash::eraseBlockAt(uint32_t offset) {
    static const uint32_t starts[] = {0x00000, 0x1C000, 0x1D000, 0x1E000, 0x20000};
    for (int i = 0; i < 4; ++i) {
        if (offset >= starts[i] && offset < starts[i + 1]) {
            for (uint32_t j = starts[i]; j < starts[i + 1]; ++j) bytes[j] = 0xFF;
        }
    }
}

void FakeFlash::write8(uint32_t address, uint8_t value) {
    uint32_t offset = address - base;
    if (pending == Pending::program) {
        pending = Pending::none;
        bytes[offset] &= value;
        startOperation();
        return;
    }
    if (pending == Pending::erase && value == 0xD0) {
        pending = Pending::none;
        if (eraseWorks) eraseBlockAt(offset);
        startOperation();
        return;
    }
    pending = Pending::none;
    switch (value) {
    case 0xFF: mode = Mode::array; break;
    case 0x90: mode = Mode::identifier; break;
    case 0x50: latched &= static_cast<uint8_t>(~0x38); break;
    case 0x20: pending = Pending::erase; break;
    case 0x40: pending = Pending::program; break;
    default: break;
    }
}

// --- machine ---------------------------------------------------------------

void FakeMachine::record(const char* format, ...) {
    bool isWrite = format[0] == 'o' || format[0] == 'w';
    if (!tracing && !isWrite) return;
    char line[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (tracing) trace.emplace_back(line);
    if (isWrite) writes.emplace_back(line);
}

std::vector<std::string> FakeMachine::traceFrom(const std::string& start) const {
    for (size_t i = 0; i < trace.size(); ++i) {
        if (trace[i] == start) return {trace.begin() + i, trace.end()};
    }
    return {};
}

uint32_t FakeMachine::pci(uint8_t device, uint8_t reg) const {
    auto found = pciConfig.find(device << 8 | reg);
    return found == pciConfig.end() ? 0xFFFFFFFF : found->second;
}

uint32_t FakeMachine::selectedPci() const {
    return pci((pciAddress >> 11) & 31, pciAddress & 0xFC);
}

void FakeMachine::setSelectedPciByte(int index, uint8_t value) {
    uint32_t word = selectedPci();
    word &= ~(0xFFu << (8 * index));
    word |= static_cast<uint32_t>(value) << (8 * index);
    pciConfig[((pciAddress >> 11) & 31) << 8 | (pciAddress & 0xFC)] = word;
}

uint8_t FakeMachine::portIn8(uint16_t port) {
    uint8_t value = 0;
    if (port == 0x64) {
        ++kbcStatusReads;
        value = kbcStatus ? kbcStatus(*this) : 0;
    } else if (port >= 0xCFC && port <= 0xCFF) {
        value = static_cast<uint8_t>(selectedPci() >> (8 * (port - 0xCFC)));
    }
    record("in8 %x=%x", port, value);
    return value;
}

uint16_t FakeMachine::portIn16(uint16_t port) {
    uint16_t value = port == 0xCFC ? static_cast<uint16_t>(selectedPci()) : 0;
    record("in16 %x=%x", port, value);
    return value;
}

uint32_t FakeMachine::portIn32(uint16_t port) {
    uint32_t value = port == 0xCF8 ? pciAddress : port == 0xCFC ? selectedPci() : 0;
    record("in32 %x=%x", port, value);
    return value;
}

void FakeMachine::portOut8(uint16_t port, uint8_t value) {
    if (port == 0x60 || port == 0x64) kbcWrites.emplace_back(port, value);
    if (port >= 0xCFC && port <= 0xCFF) setSelectedPciByte(port - 0xCFC, value);
    if (port == 0x3B4 || port == 0x3D4) crtcIndex = value;
    if ((port == 0x3B5 || port == 0x3D5) && crtcIndex == 0x0E)
        cursorCell = static_cast<uint16_t>((cursorCell & 0x00FF) | value << 8);
    if ((port == 0x3B5 || port == 0x3D5) && crtcIndex == 0x0F)
        cursorCell = static_cast<uint16_t>((cursorCell & 0xFF00) | value);
    record("out8 %x %x", port, value);
}

void FakeMachine::portOut16(uint16_t port, uint16_t value) { record("out16 %x %x", port, value); }

void FakeMachine::portOut32(uint16_t port, uint32_t value) {
    if (port == 0xCF8) pciAddress = value;
    record("out32 %x %x", port, value);
}

void FakeMachine::ioDelay() {
    ++delays;
    record("delay");
}

uint8_t FakeMachine::memRead8(uint32_t address) {
    uint8_t value = FakeFlash::contains(address) ? flash.read8(address) : ram.at(address);
    record("rd8 %x=%x", address, value);
    return value;
}

uint32_t FakeMachine::memRead32(uint32_t address) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        uint32_t at = address + i;
        value = value << 8 | (FakeFlash::contains(at) ? flash.read8(at) : ram.at(at));
    }
    record("rd32 %x=%x", address, value);
    return value;
}

void FakeMachine::memWrite8(uint32_t address, uint8_t value) {
    if (FakeFlash::contains(address)) flash.write8(address, value);
    else ram.at(address) = value;
    record("wr8 %x %x", address, value);
}

void FakeMachine::memWrite32(uint32_t address, uint32_t value) {
    for (int i = 0; i < 4; ++i) ram.at(address + i) = static_cast<uint8_t>(value >> (8 * i));
    record("wr32 %x %x", address, value);
}

void FakeMachine::videoCell(uint16_t videoSegment, uint16_t cell, uint8_t character,
                            uint8_t attribute) {
    lastVideoSegment = videoSegment;
    screen.at(cell) = {character, attribute};
    cellLog.push_back({cell, character, attribute});
}

void FakeMachine::interruptsOff() {
    interrupts = false;
    record("cli");
}

void FakeMachine::interruptsOn() {
    interrupts = true;
    record("sti");
}

void FakeMachine::halt() { jumpOut(RunEnd::halted); }

void FakeMachine::flushCaches() { record("wbinvd"); }

void FakeMachine::setUpFlatAccess(uint8_t* table) {
    for (int i = 0; i < 16; ++i) descriptorTable[i] = table[i];
    flatAccess = true;
    record("flat");
}

std::string FakeMachine::text(int row, int column, int length) const {
    std::string out;
    for (int i = 0; i < length; ++i) out += static_cast<char>(screen[row * 80 + column + i].character);
    return out;
}

void FakeMachine::fillScreen(uint8_t character, uint8_t attribute) {
    for (Cell& cell : screen) cell = {character, attribute};
}

void FakeMachine::poke16(uint32_t address, uint16_t value) {
    ram.at(address) = static_cast<uint8_t>(value);
    ram.at(address + 1) = static_cast<uint8_t>(value >> 8);
}

uint16_t FakeMachine::peek16(uint32_t address) const {
    return static_cast<uint16_t>(ram.at(address) | ram.at(address + 1) << 8);
}

// --- DOS and BIOS ----------------------------------------------------------

void FakeDos::type(std::initializer_list<KeyCode> codes) {
    for (KeyCode code : codes) keys.push_back({code});
}

void FakeDos::typeAhead(std::initializer_list<KeyCode> codes) {
    for (KeyCode code : codes) keys.push_back({code, true});
}

void FakeDos::typeOnRead(std::initializer_list<KeyCode> codes) {
    for (KeyCode code : codes) keys.push_back({code, false, -1, true});
}

void FakeDos::typeChars(const std::string& characters) {
    for (char c : characters) keys.push_back({static_cast<KeyCode>(0x1000 | static_cast<uint8_t>(c))});
}

void FakeDos::typeFront() {
    if (frontTyped) return;
    frontTyped = true;
    if (keys.front().keyboardFlags >= 0)
        machine.ram[0x417] = static_cast<uint8_t>(keys.front().keyboardFlags);
}

// A program that polls for ever with nothing to come ends the run.
bool FakeDos::keyWaiting() {
    if (keys.empty() || keys.front().onRead) {
        if (++idlePolls > 1000) jumpOut(RunEnd::keysExhausted);
        return false;
    }
    idlePolls = 0;
    if (keys.front().ahead || frontTyped) return true;
    typeFront();
    return false;
}

KeyCode FakeDos::readKey() {
    idlePolls = 0;
    if (keys.empty()) jumpOut(RunEnd::keysExhausted);
    typeFront();
    KeyCode code = keys.front().code;
    keys.pop_front();
    frontTyped = false;
    return code;
}

void FakeDos::exitProcess(uint8_t code) {
    exitCode = code;
    jumpOut(RunEnd::exited);
}

// Like the BIOS: a mode set clears the screen.
void FakeDos::setVideoMode(uint8_t mode) {
    modesSet.push_back(mode);
    videoMode = mode;
    machine.fillScreen(0x20, 0x07);
}

std::vector<uint8_t> lp(const std::string& text) {
    std::vector<uint8_t> bytes;
    bytes.push_back(static_cast<uint8_t>(text.size()));
    for (char c : text) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

std::string lpString(const uint8_t* text) {
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// --- binding ---------------------------------------------------------------

void setProfile(bool colour) {
    programState.videoSegment = colour ? 0xB800 : 0xB000;
    programState.crtcPort = colour ? 0x3D4 : 0x3B4;
    programState.normalAttr = colour ? 0x1B : 0x07;
    programState.highlightAttr = colour ? 0x20 : 0x70;
}

FakePlatform::FakePlatform(bool colour) {
    programState = ProgramState{};
    setProfile(colour);
    programState.workImage = 0x20000;
    programState.savedImage = 0x40000;
    machine.interrupts = true;
    bindPlatform(dos, machine);
}

}  // namespace fake
