// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/board/board.h"

#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <utility>

#include "sim/board/bios_data_area.h"
#include "sim/board/board_devices.h"
#include "sim/board/demo_image.h"
#include "sim/board/text_screen.h"

namespace sim {

namespace {

enum : uint16_t { portDelay = 0xEB };

enum : uint32_t {
    a20Bit = 0x100000,
    lowerWindowEnd = flash::windowBase + 0x10000,  // below this the window needs XBCS bit 6
};

// A halt with interrupts on sleeps until the next timer tick.
enum : uint64_t { timerTickUs = 54'925 };

uint32_t allOnes(int width) { return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

int hexDigits(int width) { return width * 2; }

std::vector<uint8_t> flashAtPowerOn(const BoardConfig& c) {
    return c.flash.empty() ? demoFlashImage() : c.flash;
}

}  // namespace

Board::Devices::Devices(const BoardConfig& c)
    : config(c),
      ram(ramBytes, 0),
      flash(flashAtPowerOn(c), c.partId, c.timing, c.flashFaults, counts),
      bridge(c.bridgeId, c.xbcs, c.device8Vendor, c.cf8),
      kbc(c.kbc),
      cmos(c.cmos ? *c.cmos : demoCmos()) {}

Board::Board(const BoardConfig& config) : devices_(new Devices(config)) {}
Board::~Board() { delete devices_; }

Board::Devices& Board::devices() { return *devices_; }

// ---- access bookkeeping ----------------------------------------------------

namespace {

// Counts the step; false when the run has ended (or ends now at the limit).
bool beginAccess(Board& board, Board::Devices& d) {
    if (d.ended != RunEnd::running) return false;
    if (++d.counts.steps + d.counts.serviceCalls > d.maxSteps) {
        board.end(RunEnd::limit);
        return false;
    }
    ++d.microseconds;
    return true;
}

// Called only with a trace to write to: without one, an access does no trace
// work at all, not even the call.
void traceLine(Board::Devices& d, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void traceLine(Board::Devices& d, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vfprintf(d.trace, fmt, args);
    va_end(args);
    std::fputc('\n', d.trace);
}

}  // namespace

// ---- ports -----------------------------------------------------------------

namespace {

Crtc* crtcAt(Board::Devices& d, uint16_t port, bool& isIndex) {
    isIndex = port == crtc::portMonoIndex || port == crtc::portColourIndex;
    if (port == crtc::portMonoIndex || port == crtc::portMonoData) return &d.monoCrtc;
    if (port == crtc::portColourIndex || port == crtc::portColourData) return &d.colourCrtc;
    return nullptr;
}

bool isConfigData(uint16_t port, int width) {
    return port >= pci::portConfigData && port - pci::portConfigData + width <= 4;
}

uint32_t routeIn(Board::Devices& d, uint16_t port, int width) {
    if (port == pci::portConfigAddress && width == 4) return d.bridge.configAddress();
    if (isConfigData(port, width)) return d.bridge.readData(port - pci::portConfigData, width);
    if (width != 1) return allOnes(width);
    if (port == pci::portResetControl) return d.bridge.resetControl();
    if (port == kbc::portStatus) return d.kbc.readStatus();
    if (port == kbc::portData) return d.kbc.readData();
    if (port == cmos::portData) return d.cmos.readData();
    bool isIndex = false;
    if (Crtc* c = crtcAt(d, port, isIndex)) return isIndex ? c->readIndex() : c->readData();
    return allOnes(width);
}

void routeOut(Board& board, Board::Devices& d, uint16_t port, uint32_t value, int width) {
    const uint8_t byte = static_cast<uint8_t>(value);
    if (port == pci::portConfigAddress && width == 4) return d.bridge.setConfigAddress(value);
    if (isConfigData(port, width))
        return d.bridge.writeData(port - pci::portConfigData, value, width);
    bool isIndex = false;
    Crtc* crtcDevice = crtcAt(d, port, isIndex);
    if (crtcDevice && isIndex && width == 2) {  // index and data in one write
        crtcDevice->writeIndex(byte);
        crtcDevice->writeData(static_cast<uint8_t>(value >> 8));
        return;
    }
    if (width != 1) return;
    if (crtcDevice) return isIndex ? crtcDevice->writeIndex(byte) : crtcDevice->writeData(byte);
    switch (port) {
    case pci::portResetControl:
        if (d.bridge.writeResetControl(byte)) board.end(RunEnd::reset);
        return;
    case kbc::portStatus: return d.kbc.writeCommand(byte);
    case kbc::portData:
        d.kbc.writeData(byte);
        // The output port's reset line pulses the processor's reset.
        if (d.kbc.resetRequested()) board.end(RunEnd::reset);
        return;
    case cmos::portIndex: return d.cmos.writeIndex(byte);
    case cmos::portData: return d.cmos.writeData(byte);
    case floppy::portPrimaryDor:
    case floppy::portSecondaryDor: return d.floppy.write(byte);
    default: return;
    }
}

}  // namespace

uint32_t Board::portIn(uint16_t port, int width) {
    Devices& d = *devices_;
    if (!beginAccess(*this, d)) return allOnes(width);
    const uint32_t value = routeIn(d, port, width) & allOnes(width);
    if (d.trace)
        traceLine(d, "in%d 0x%X -> 0x%0*" PRIX32, width * 8, port, hexDigits(width), value);
    if (port == kbc::portStatus && width == 1)
        d.keyPolls.statusRead((value & kbc::statusOutputFull) != 0);
    else
        d.keyPolls.otherAccess();
    return value;
}

void Board::portOut(uint16_t port, uint32_t value, int width) {
    Devices& d = *devices_;
    if (!beginAccess(*this, d)) return;
    value &= allOnes(width);
    if (port == portDelay) {
        ++d.counts.ioDelay;
        if (d.trace) traceLine(d, "delay");
        if (d.keyPolls.delay() && d.keyWait) d.keyWait();
        return;
    }
    if (d.trace)
        traceLine(d, "out%d 0x%X 0x%0*" PRIX32, width * 8, port, hexDigits(width), value);
    d.keyPolls.otherAccess();
    routeOut(*this, d, port, value, width);
}

// ---- memory ----------------------------------------------------------------

namespace {

uint32_t gated(const Board::Devices& d, uint32_t address) {
    return d.kbc.a20() ? address : address & ~a20Bit;
}

bool inRam(uint32_t address, int width) {
    return address < ramBytes && address + static_cast<uint32_t>(width) <= ramBytes;
}

bool inWindow(uint32_t address) { return address >= flash::windowBase; }

bool inExtendedRam(uint32_t address, int width) {
    return address >= ramBytes && address < installedRamBytes &&
           installedRamBytes - address >= static_cast<uint32_t>(width);
}

// Memory above 1 MiB reads as zero until first written; only then is it made.
uint8_t* extendedRam(Board::Devices& d, uint32_t address) {
    if (d.extendedRam.empty()) d.extendedRam.assign(installedRamBytes - ramBytes, 0);
    return &d.extendedRam[address - ramBytes];
}

// A flash-window or high-memory access without 4 GiB segment limits would have
// faulted on a real processor.
bool flatAccessMissing(Board& board, const Board::Devices& d, uint32_t address) {
    if (d.flat) return false;
    board.violation(inWindow(address) ? "flash window accessed before flat access was set up"
                                      : "memory above 1 MiB accessed before flat access was set up");
    return true;
}

bool windowReaches(const Board::Devices& d, uint32_t address) {
    return address >= lowerWindowEnd || (d.bridge.xbcs() & pci::xbcsLowerWindow);
}

}  // namespace

uint32_t Board::memRead(uint32_t address, int width) {
    Devices& d = *devices_;
    const uint32_t physical = gated(d, address);
    if (inRam(physical, width)) {
        uint32_t value = 0;
        std::memcpy(&value, &d.ram[physical], width);  // little-endian host
        return value;
    }
    if (const uint32_t misalignment = address & (width - 1)) return splitRead(address, width, misalignment);
    if (!beginAccess(*this, d) || flatAccessMissing(*this, d, address)) return allOnes(width);
    uint32_t value = allOnes(width);
    if (inExtendedRam(physical, width)) {
        value = 0;
        if (!d.extendedRam.empty()) std::memcpy(&value, extendedRam(d, physical), width);
    }
    if (inWindow(physical) && windowReaches(d, physical))
        value = d.flash.read(physical - flash::windowBase, width, d.microseconds);
    if (d.trace && inWindow(address))
        traceLine(d, "r%d 0x%08" PRIX32 " -> 0x%0*" PRIX32, width * 8, address, hexDigits(width),
                  value);
    d.keyPolls.otherAccess();
    return value;
}

// The processor reads a misaligned word as the two aligned words it touches
// and keeps the bytes it wants; the bus, and so the part, sees both reads.
uint32_t Board::splitRead(uint32_t address, int width, uint32_t misalignment) {
    const uint32_t first = address - misalignment;
    const uint64_t low = memRead(first, width);
    const uint64_t high = memRead(first + width, width);
    const uint64_t both = low | high << (8 * width);
    return static_cast<uint32_t>(both >> (8 * misalignment)) & allOnes(width);
}

void Board::memWrite(uint32_t address, uint32_t value, int width) {
    Devices& d = *devices_;
    const uint32_t physical = gated(d, address);
    if (inRam(physical, width)) {
        std::memcpy(&d.ram[physical], &value, width);
        return;
    }
    if (!beginAccess(*this, d) || flatAccessMissing(*this, d, address)) return;
    value &= allOnes(width);
    if (d.trace && inWindow(address))
        traceLine(d, "w%d 0x%08" PRIX32 " 0x%0*" PRIX32, width * 8, address, hexDigits(width),
                  value);
    d.keyPolls.otherAccess();
    if (inExtendedRam(physical, width)) {
        std::memcpy(extendedRam(d, physical), &value, width);
        return;
    }
    if (!inWindow(physical)) return;  // open bus (also the window with A20 closed)
    if (!(d.bridge.xbcs() & pci::xbcsWriteEnable)) {
        violation("flash window written while the BIOS window write enable (XBCS bit 2) is clear");
        return;
    }
    if (!windowReaches(d, physical)) return;
    // The part is 8 bits wide: a wider write reaches it as byte cycles, lowest first.
    for (int i = 0; i < width; ++i) {
        const uint32_t offset = physical - flash::windowBase + i;
        if (offset >= flash::partBytes) break;
        d.flash.write(offset, static_cast<uint8_t>(value >> (8 * i)), d.microseconds);
    }
}

uint8_t* Board::ram() { return devices_->ram.data(); }

// ---- processor state -------------------------------------------------------

bool Board::interrupts() const { return devices_->interrupts; }

void Board::setInterrupts(bool on) {
    Devices& d = *devices_;
    if (on == d.interrupts) return;
    d.interrupts = on;
    if (!on) {
        d.xbcsWhenInterruptsWentOff = d.bridge.xbcs();
        return;
    }
    if (d.bridge.xbcs() != d.xbcsWhenInterruptsWentOff) {
        char text[96];
        std::snprintf(text, sizeof text,
                      "BIOS window byte left at 0x%02X (was 0x%02X) when interrupts came back on",
                      d.bridge.xbcs(), d.xbcsWhenInterruptsWentOff);
        violation(text);
    }
}

bool Board::protectedMode() const { return devices_->config.protectedMode; }
void Board::flatAccessEntered() { devices_->flat = true; }
bool Board::flatAccess() const { return devices_->flat; }
void Board::flushCaches() { ++devices_->counts.flushCaches; }

void Board::halt() {
    Devices& d = *devices_;
    if (!d.interrupts) return end(RunEnd::halt);
    // With interrupts on the processor wakes at the next timer tick; counting
    // it as a step keeps a halting loop within the step limit.
    if (beginAccess(*this, d)) d.microseconds += timerTickUs;
}

// ---- the run's ending --------------------------------------------------------

void Board::end(RunEnd how, int exitCode) {
    Devices& d = *devices_;
    if (d.ended != RunEnd::running || how == RunEnd::running) return;
    d.ended = how;
    d.exitCode = exitCode;
}

RunEnd Board::ended() const { return devices_->ended; }
int Board::exitCode() const { return devices_->exitCode; }

void Board::violation(const std::string& what) {
    devices_->violations.push_back(what);
    end(RunEnd::violation);
}

const std::vector<std::string>& Board::violations() const { return devices_->violations; }
void Board::setMaxSteps(uint64_t steps) { devices_->maxSteps = steps; }

bool Board::serviceCall() {
    Devices& d = *devices_;
    if (d.ended != RunEnd::running) return true;  // not counted once the run is over
    if (d.counts.steps + ++d.counts.serviceCalls <= d.maxSteps) return true;
    end(RunEnd::limit);
    return false;
}

void Board::kbcReceiveScanCode(uint8_t scanCode) { devices_->kbc.receiveScanCode(scanCode); }
void Board::setKeyWaitHandler(std::function<void()> handler) {
    devices_->keyWait = std::move(handler);
}

// ---- reports ---------------------------------------------------------------

BoardCounts& Board::counts() { return devices_->counts; }

void Board::keyWaited() { devices_->counts.part = PartActivity{}; }
std::vector<uint8_t> Board::flashContents() const { return devices_->flash.contents(); }
std::vector<uint8_t> Board::cmosContents() const { return devices_->cmos.contents(); }
uint8_t Board::xbcs() const { return devices_->bridge.xbcs(); }
bool Board::a20() const { return devices_->kbc.a20(); }

namespace {

const Crtc& adapterInUse(const Board::Devices& d) {
    return isMonoMode(d.ram[bdaVideoMode]) ? d.monoCrtc : d.colourCrtc;
}

}  // namespace

uint16_t Board::cursorCell() const { return adapterInUse(*devices_).cursorCell(); }
uint16_t Board::cursorShape() const { return adapterInUse(*devices_).cursorShape(); }

void Board::setCursorCellQuietly(uint16_t cell) {
    devices_->monoCrtc.setCursorCell(cell);
    devices_->colourCrtc.setCursorCell(cell);
}

void Board::setCursorShapeQuietly(uint16_t shape) {
    devices_->monoCrtc.setCursorShape(shape);
    devices_->colourCrtc.setCursorShape(shape);
}

const std::vector<uint8_t>& Board::floppyWrites() const { return devices_->floppy.writes(); }
bool Board::nmiMasked() const { return devices_->cmos.nmiMasked(); }
uint64_t Board::microseconds() const { return devices_->microseconds; }
void Board::setTrace(std::FILE* out) { devices_->trace = out; }

void Board::traceDosCall(const std::string& what) {
    if (devices_->trace) std::fprintf(devices_->trace, "# %s\n", what.c_str());
}

}  // namespace sim
