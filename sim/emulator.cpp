// The emulated 386: a real-mode executable run by Unicorn against the virtual
// board. The board's RAM is the emulator's first MiB, the flash window reaches
// the board through memory hooks, IN and OUT reach its ports, and the
// interrupts 10h, 16h and 21h are served by the simulated BIOS and DOS.
#include <unicorn/unicorn.h>


#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/service_numbers.h"
#include "sim/emulator_loader.h"
#include "sim/native_platform.h"
#include "sim/run.h"
#include "sim/text_screen.h"
#include "sim/virtual_pc.h"

namespace sim {

namespace {

enum : uint32_t {
    flashWindowBase = 0xFFFE0000,
    flashWindowBytes = 0x20000,
    pageBytes = 0x1000,
    flagCarry = 0x0001,
    flagZero = 0x0040,
    flagInterrupt = 0x0200,
    entryFlags = 0x0202,         // IF set, the reserved bit 1
    programStackBytes = 512,
    stackGuardBytes = 4096,      // watched below the program's own stack
    noUntil = 0xFFFFFFFF,        // an address the program never executes
    handlerStepLimit = 100000,   // instructions a DOS handler may take
    hltOpcode = 0xF4,
    twoByteOpcode = 0x0F,
    wbinvdOpcode = 0x09,        // 0F 09
    group7Opcode = 0x01,        // 0F 01 /4 is SMSW
    smswRegisterFirst = 0xE0,   // mod 11, reg 4: SMSW into register rm
    operandSizePrefix = 0x66,
};

// Where a handler called on DOS's behalf returns to: the run stops there.
constexpr uint16_t sentinelSegment = 0xF000;
constexpr uint16_t sentinelOffset = 0xFFF0;
constexpr uint32_t sentinelLinear = uint32_t{sentinelSegment} * 16 + sentinelOffset;


enum : uint8_t {
    textColumns = 80,
    criticalDiskErrorFlags = 0x38,  // fail, retry and ignore allowed; disk error
    criticalDriveC = 2,
    criticalDriveNotReady = 2,
};

std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*" PRIX32, digits, value);
    return text;
}

void check(uc_err err, const char* what) {
    if (err != UC_ERR_OK)
        throw std::runtime_error(std::string("emulator: ") + what + ": " + uc_strerror(err));
}

uc_engine* openEngine(uint8_t* ram) {
    uc_engine* uc = nullptr;
    check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc), "open");
    check(uc_mem_map_ptr(uc, 0, ramBytes, UC_PROT_ALL, ram), "map RAM");
    return uc;
}

struct Registers {
    uc_engine* uc;

    uint32_t get(int reg) const {
        uint32_t value = 0;
        uc_reg_read(uc, reg, &value);
        return value;
    }
    void set(int reg, uint32_t value) const { uc_reg_write(uc, reg, &value); }
    uint16_t ax() const { return static_cast<uint16_t>(get(UC_X86_REG_AX)); }
    uint8_t ah() const { return static_cast<uint8_t>(ax() >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(ax()); }
    uint32_t linear(int segment, int offset) const {
        return (get(segment) & 0xFFFF) * 16 + (get(offset) & 0xFFFF);
    }
    void setFlag(uint32_t flag, bool on) const {
        uint32_t flags = get(UC_X86_REG_EFLAGS);
        set(UC_X86_REG_EFLAGS, on ? flags | flag : flags & ~flag);
    }
};

class Emulator final : public HandlerCaller {
public:
    Emulator(VirtualPc& pc, std::optional<uint32_t>& stackLow, RunPulse& pulse)
        : pc_(pc), board_(pc.board), stackLow_(stackLow), pulse_(pulse) {}
    ~Emulator() override {
        pulse_.stopWatch();  // the watch's ticks reach the processor's hooks: not once it is gone
        pc_.dos.setHandlerCaller(nullptr);
        if (uc_) uc_close(uc_);
    }

    void load(const std::vector<uint8_t>& exe);
    void run();

    bool breakHandlerSaysGoOn(uint32_t farAddress) override;
    uint8_t criticalErrorAction(uint32_t farAddress) override;

private:
    // Hooks (user data: this).
    static uint32_t onIn(uc_engine*, uint32_t port, int size, void* self);
    static void onOut(uc_engine*, uint32_t port, int size, uint32_t value, void* self);
    static void onInterrupt(uc_engine*, uint32_t number, void* self);
    static void onWindowRead(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t,
                             void* self);
    static void onWindowWrite(uc_engine*, uc_mem_type, uint64_t address, int size,
                              int64_t value, void* self);
    static void onExtendedRead(uc_engine* uc, uc_mem_type, uint64_t address, int size, int64_t,
                               void* self);
    static bool onUnmapped(uc_engine*, uc_mem_type type, uint64_t address, int size,
                           int64_t value, void* self);
    static void onStackWrite(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t,
                             void* self);
    static void onScreenWrite(uc_engine*, uc_mem_type, uint64_t, int, int64_t, void* self);
    static void onCacheFlush(uc_engine*, uint64_t address, uint32_t size, void* self);
    static void onSmsw(uc_engine*, uint64_t address, uint32_t size, void* self);
    static void afterSmsw(uc_engine*, uint64_t address, uint32_t size, void* self);
    static void onBlock(uc_engine*, uint64_t, uint32_t, void* self);

    void installHooks();
    bool splitHalf(uint64_t address, int size);
    void hookProcessorControls(uint32_t begin, uint32_t end);
    void syncInterruptFlag();
    void stopIfEnded();
    void noteFlatAccess();
    void serveVideo();
    void serveKeyboard();
    void serveDos();
    void answer(const DosAnswer& result);
    std::string readString(uint32_t linear) const;
    bool haltedAt(uint32_t linear) const;
    void afterBoardCall();
    uint64_t progress() const;
    uint32_t runHandler(uint32_t farAddress, uint16_t ax, uint16_t di, int resultRegister);

    VirtualPc& pc_;
    Board& board_;
    std::optional<uint32_t>& stackLow_;
    RunPulse& pulse_;
    uc_engine* uc_ = nullptr;
    LoadedProgram program_;
    std::vector<uint8_t> window_;  // what the processor reads in the flash window
    uint32_t stackBase_ = 0;    // linear base of the stack segment
    uint32_t ownStackBottom_ = 0;  // offset of the lowest byte of the program's stack
    bool stopped_ = false;
    int smswTarget_ = -1;       // register an SMSW just wrote, -1: none
    int splitHalves_ = 0;       // hook calls still to come for a page-crossing access
    uint64_t serviceCalls_ = 0;
    // The guard against a program that touches nothing: blocks run since the
    // last board access or service call.
    uint64_t quietProgress_ = 0;
    uint64_t quietBlocks_ = 0;
};

// ---- loading -----------------------------------------------------------------

void Emulator::load(const std::vector<uint8_t>& exe) {
    MzHeader header = parseMzHeader(exe);
    program_ = placeMz(exe, header, board_.ram(), programPspSegment);
    sizeMemoryBlock(header, program_, pc_.memoryTop(program_.workImage));
    pc_.dos.buildPsp(program_.pspSegment, program_.topParagraph);

    uc_ = openEngine(board_.ram());
    // Memory above 1 MiB: the board's, where A20 decides; the emulator's own
    // copy is only the place each read hook fills in.
    check(uc_mem_map(uc_, ramBytes, installedRamBytes - ramBytes, UC_PROT_ALL), "map memory above 1 MiB");
    window_.assign(flashWindowBytes, 0xFF);
    check(uc_mem_map_ptr(uc_, flashWindowBase, flashWindowBytes, UC_PROT_READ | UC_PROT_WRITE,
                         window_.data()),
          "map the flash window");
    installHooks();

    Registers regs{uc_};
    regs.set(UC_X86_REG_DS, program_.pspSegment);
    regs.set(UC_X86_REG_ES, program_.pspSegment);
    regs.set(UC_X86_REG_SS, program_.ss);
    regs.set(UC_X86_REG_ESP, program_.sp);
    regs.set(UC_X86_REG_CS, program_.cs);
    regs.set(UC_X86_REG_EFLAGS, entryFlags);
    board_.setInterrupts(true);
    pc_.dos.setHandlerCaller(this);
}

void Emulator::installHooks() {
    uc_hook hook;
    check(uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(onBlock), this, 1, 0),
          "hook blocks");
    check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(onIn), this, 1, 0,
                      UC_X86_INS_IN),
          "hook IN");
    check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(onOut), this, 1, 0,
                      UC_X86_INS_OUT),
          "hook OUT");
    check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(onInterrupt), this, 1, 0),
          "hook interrupts");
    // The flash window is a scratch page whose bytes each read hook fills from
    // the board just before the processor takes them. Unlike memory-mapped
    // I/O, the hooks see an unaligned access whole, as the board does.
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_READ, reinterpret_cast<void*>(onWindowRead), this,
                      flashWindowBase, flashWindowBase + (flashWindowBytes - 1)),
          "hook flash window reads");
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(onWindowWrite),
                      this, flashWindowBase, flashWindowBase + (flashWindowBytes - 1)),
          "hook flash window writes");
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_READ, reinterpret_cast<void*>(onExtendedRead), this,
                      ramBytes, installedRamBytes - 1),
          "hook reads above 1 MiB");
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(onWindowWrite), this,
                      ramBytes, installedRamBytes - 1),
          "hook writes above 1 MiB");
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(onUnmapped), this,
                      1, 0),
          "hook unmapped memory");

    // The program's stack: 512 bytes below SP at entry, and a guard below it
    // where a write while SP is below the stack is an overflow.
    stackBase_ = uint32_t{program_.ss} * 16;
    ownStackBottom_ = program_.sp >= programStackBytes ? program_.sp - programStackBytes : 0;
    const uint32_t guardBottom =
        ownStackBottom_ >= stackGuardBytes ? ownStackBottom_ - stackGuardBytes : 0;
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(onStackWrite), this,
                      stackBase_ + guardBottom, stackBase_ + program_.sp - 1),
          "hook the stack");

    // The simulated BIOS tells a wait for a key from a busy program by what
    // happened between two polls; screen writes count.
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(onScreenWrite), this,
                      monoTextMemory, textMemoryEnd - 1),
          "hook text memory");

    hookProcessorControls(uint32_t{program_.loadSegment} * 16, program_.workImage);
}

// WBINVD and SMSW have no effect the board could see on its own: the board
// counts each cache flush, and its protection-enable option must show in the
// machine status word. Both are found in the image and hooked where they stand;
// each hook checks the bytes again, so a match inside data is harmless.
void Emulator::hookProcessorControls(uint32_t begin, uint32_t end) {
    const uint8_t* ram = board_.ram();
    uc_hook hook;
    for (uint32_t at = begin; at + 3 <= end; ++at) {
        if (ram[at] != twoByteOpcode) continue;
        if (ram[at + 1] == wbinvdOpcode)
            check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(onCacheFlush),
                              this, at, at),
                  "hook WBINVD");
        if (ram[at + 1] == group7Opcode && (ram[at + 2] & 0xF8) == smswRegisterFirst) {
            const uint32_t start = at > begin && ram[at - 1] == operandSizePrefix ? at - 1 : at;
            check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(onSmsw), this,
                              start, start),
                  "hook SMSW");
            check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(afterSmsw), this,
                              at + 3, at + 3),
                  "hook the instruction after SMSW");
        }
    }
}

// ---- running -----------------------------------------------------------------

bool Emulator::haltedAt(uint32_t linear) const {
    return linear > 0 && linear <= ramBytes && board_.ram()[linear - 1] == hltOpcode;
}

void Emulator::run() {
    Registers regs{uc_};
    pulse_.startWatch([] {});  // its ticks are served from the hooks
    while (board_.ended() == RunEnd::running) {
        stopped_ = false;
        const uint32_t start = regs.linear(UC_X86_REG_CS, UC_X86_REG_IP);
        uc_err err = uc_emu_start(uc_, start, noUntil, 0, 0);
        if (board_.ended() != RunEnd::running) break;
        const uint32_t at = regs.linear(UC_X86_REG_CS, UC_X86_REG_IP);
        if (err != UC_ERR_OK) {
            board_.violation(std::string("processor fault at ") +
                             hex(regs.get(UC_X86_REG_CS), 4) + ":" +
                             hex(regs.get(UC_X86_REG_IP), 4) + ": " + uc_strerror(err));
            break;
        }
        if (!stopped_ && haltedAt(at)) {
            // HLT: the board ends the run when interrupts are off, else the
            // next timer tick wakes the processor after the instruction.
            syncInterruptFlag();
            board_.halt();
            continue;
        }
        if (!stopped_) {
            board_.violation("the emulated processor stopped at " + hex(at, 5));
            break;
        }
    }
}

// ---- staying live, and the guard against a program that touches nothing ----

// After each board access and service call, from inside the hook: the
// processor is never stopped and restarted for the pulse, since Unicorn may
// then run an instruction twice.
void Emulator::afterBoardCall() {
    if (pulse_.wantsService(board_.microseconds())) pulse_.serve();
    stopIfEnded();
}

uint64_t Emulator::progress() const { return board_.counts().steps + serviceCalls_; }

// At the start of every block. A block holds at least one instruction, so a
// program that runs maxSteps blocks without a board access or service call
// has run at least that many instructions touching nothing. Counting here,
// on the processor's own thread, needs no stop from outside: Unicorn can run
// an instruction twice after one, which a working program would mind.
void Emulator::onBlock(uc_engine*, uint64_t, uint32_t, void* self) {
    auto& e = *static_cast<Emulator*>(self);
    if (e.pulse_.due()) e.afterBoardCall();  // stays live while it loops
    const uint64_t now = e.progress();
    if (now != e.quietProgress_) {
        e.quietProgress_ = now;
        e.quietBlocks_ = 0;
        return;
    }
    if (++e.quietBlocks_ <= e.pulse_.maxSteps) return;
    e.board_.end(RunEnd::limit);
    e.stopIfEnded();
}

void Emulator::syncInterruptFlag() {
    board_.setInterrupts((Registers{uc_}.get(UC_X86_REG_EFLAGS) & flagInterrupt) != 0);
}

void Emulator::stopIfEnded() {
    if (board_.ended() == RunEnd::running) return;
    stopped_ = true;
    uc_emu_stop(uc_);
}

// The board is told of flat access once the program has loaded a descriptor
// table that gives a 4 GiB data segment at selector 8, which is what the
// processor needs before a 32-bit offset may reach the flash window.
void Emulator::noteFlatAccess() {
    if (board_.flatAccess()) return;
    uc_x86_mmr gdtr{};
    if (uc_reg_read(uc_, UC_X86_REG_GDTR, &gdtr) != UC_ERR_OK) return;
    if (gdtr.limit != flatTableLimit || gdtr.base + 16 > ramBytes) return;
    if (std::memcmp(board_.ram() + gdtr.base + 8, flatDataDescriptor, 8) == 0)
        board_.flatAccessEntered();
}

// ---- hooks -------------------------------------------------------------------

uint32_t Emulator::onIn(uc_engine*, uint32_t port, int size, void* self) {
    auto& e = *static_cast<Emulator*>(self);
    e.syncInterruptFlag();
    uint32_t value = e.board_.portIn(static_cast<uint16_t>(port), size);
    e.afterBoardCall();
    return value;
}

void Emulator::onOut(uc_engine*, uint32_t port, int size, uint32_t value, void* self) {
    auto& e = *static_cast<Emulator*>(self);
    e.syncInterruptFlag();
    e.board_.portOut(static_cast<uint16_t>(port), value, size);
    e.afterBoardCall();
}

// Unicorn 2.0.1 splits an access that crosses a 4 KiB page into two aligned
// ones and hooks those too, after the whole one: the halves are not accesses
// of the program's.
bool Emulator::splitHalf(uint64_t address, int size) {
    if (splitHalves_ > 0) {
        --splitHalves_;
        return true;
    }
    if ((address & (pageBytes - 1)) + size > pageBytes) splitHalves_ = 2;
    return false;
}

void Emulator::onWindowRead(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t,
                            void* self) {
    auto& e = *static_cast<Emulator*>(self);
    if (e.splitHalf(address, size)) return;
    e.syncInterruptFlag();
    e.noteFlatAccess();
    const uint32_t at = static_cast<uint32_t>(address);
    const uint32_t value = e.board_.memRead(at, size);
    for (int i = 0; i < size && at - flashWindowBase + i < flashWindowBytes; ++i)
        e.window_[at - flashWindowBase + i] = static_cast<uint8_t>(value >> (8 * i));
    e.afterBoardCall();
}

void Emulator::onWindowWrite(uc_engine*, uc_mem_type, uint64_t address, int size,
                             int64_t value, void* self) {
    auto& e = *static_cast<Emulator*>(self);
    if (e.splitHalf(address, size)) return;
    e.syncInterruptFlag();
    e.noteFlatAccess();
    e.board_.memWrite(static_cast<uint32_t>(address), static_cast<uint32_t>(value), size);
    e.afterBoardCall();
}

void Emulator::onExtendedRead(uc_engine* uc, uc_mem_type, uint64_t address, int size, int64_t,
                              void* self) {
    auto& e = *static_cast<Emulator*>(self);
    if (e.splitHalf(address, size)) return;
    e.syncInterruptFlag();
    e.noteFlatAccess();
    const uint32_t value = e.board_.memRead(static_cast<uint32_t>(address), size);
    uc_mem_write(uc, address, &value, static_cast<size_t>(size));
    e.stopIfEnded();
}

bool Emulator::onUnmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t,
                          void* self) {
    auto& e = *static_cast<Emulator*>(self);
    const char* kind = type == UC_MEM_FETCH_UNMAPPED ? "fetch" :
                       type == UC_MEM_WRITE_UNMAPPED ? "write" : "read";
    e.board_.violation(std::string("memory ") + kind + " of " + std::to_string(size) +
                       " bytes at 0x" + hex(static_cast<uint32_t>(address), 8) +
                       ", outside RAM and the flash window");
    e.stopIfEnded();
    return false;
}

void Emulator::onStackWrite(uc_engine*, uc_mem_type, uint64_t address, int, int64_t,
                            void* self) {
    auto& e = *static_cast<Emulator*>(self);
    const uint32_t offset = static_cast<uint32_t>(address) - e.stackBase_;
    if (offset >= e.ownStackBottom_) {
        if (!e.stackLow_ || offset < *e.stackLow_) e.stackLow_ = offset;
        return;
    }
    // Data below the stack is written all the time; only a push past the
    // bottom (SP already below it) is an overflow.
    const uint32_t sp = Registers{e.uc_}.get(UC_X86_REG_ESP) & 0xFFFF;
    if (sp >= e.ownStackBottom_ + 4) return;
    e.stackLow_ = std::min(e.stackLow_.value_or(offset), offset);
    e.board_.violation("stack overflow: write at SS:" + hex(offset, 4) + " with SP " + hex(sp, 4) +
                       ", below the program's stack at " + hex(e.ownStackBottom_, 4));
    e.stopIfEnded();
}

void Emulator::onScreenWrite(uc_engine*, uc_mem_type, uint64_t, int, int64_t, void* self) {
    ++static_cast<Emulator*>(self)->board_.counts().screenWrites;
}

void Emulator::onCacheFlush(uc_engine*, uint64_t address, uint32_t, void* self) {
    auto& e = *static_cast<Emulator*>(self);
    const uint8_t* code = e.board_.ram() + address;
    if (code[0] == twoByteOpcode && code[1] == wbinvdOpcode) e.board_.flushCaches();
}

// With the board's protection-enable bit set, the SMSW result gets bit 0: the
// hook on the SMSW notes which register it writes, the hook on the instruction
// after it (which runs next, SMSW does not branch) sets the bit.
void Emulator::onSmsw(uc_engine*, uint64_t address, uint32_t, void* self) {
    auto& e = *static_cast<Emulator*>(self);
    const uint8_t* code = e.board_.ram() + address;
    if (code[0] == operandSizePrefix) ++code;
    if (code[0] == twoByteOpcode && code[1] == group7Opcode &&
        (code[2] & 0xF8) == smswRegisterFirst)
        e.smswTarget_ = code[2] & 7;
}

void Emulator::afterSmsw(uc_engine*, uint64_t, uint32_t, void* self) {
    auto& e = *static_cast<Emulator*>(self);
    if (e.smswTarget_ < 0) return;
    static const int registers[8] = {UC_X86_REG_AX, UC_X86_REG_CX, UC_X86_REG_DX,
                                     UC_X86_REG_BX, UC_X86_REG_SP, UC_X86_REG_BP,
                                     UC_X86_REG_SI, UC_X86_REG_DI};
    const int target = registers[e.smswTarget_];
    e.smswTarget_ = -1;
    if (!e.board_.protectedMode()) return;
    Registers regs{e.uc_};
    regs.set(target, (regs.get(target) & 0xFFFF) | 1);
}

void Emulator::onInterrupt(uc_engine*, uint32_t number, void* self) {
    auto& e = *static_cast<Emulator*>(self);
    ++e.serviceCalls_;
    e.syncInterruptFlag();
    switch (number) {
    case 0x10: e.serveVideo(); break;
    case 0x16: e.serveKeyboard(); break;
    case 0x21: e.serveDos(); break;
    default: {
        Registers regs{e.uc_};
        e.board_.violation("interrupt " + hex(number, 2) + "h at " +
                           hex(regs.get(UC_X86_REG_CS), 4) + ":" +
                           hex(regs.get(UC_X86_REG_IP), 4) + " has no service");
    }
    }
    e.afterBoardCall();
}

// ---- services ----------------------------------------------------------------

std::string Emulator::readString(uint32_t linear) const {
    std::string text;
    const uint8_t* ram = board_.ram();
    while (linear < ramBytes && ram[linear] != 0) text += static_cast<char>(ram[linear++]);
    return text;
}

void Emulator::serveVideo() {
    Registers regs{uc_};
    switch (regs.ah()) {
    case videoGetMode:
        regs.set(UC_X86_REG_AX, textColumns << 8 | pc_.bios.getVideoMode());
        regs.set(UC_X86_REG_BX, regs.get(UC_X86_REG_BX) & 0x00FF);  // BH: page 0
        break;
    case videoSetMode: pc_.bios.setVideoMode(regs.al()); break;
    case videoSetCursorShape:
        pc_.bios.setCursorShape(static_cast<uint16_t>(regs.get(UC_X86_REG_CX)));
        break;
    default: board_.violation("interrupt 10h function " + hex(regs.ah(), 2) + "h has no service");
    }
}

void Emulator::serveKeyboard() {
    Registers regs{uc_};
    switch (regs.ah()) {
    case keyboardRead: {
        std::optional<uint16_t> key = pc_.bios.readKey();
        if (key) regs.set(UC_X86_REG_AX, *key);
        break;  // none: the run has ended waiting for a key
    }
    case keyboardPeek: regs.setFlag(flagZero, !pc_.bios.keyWaiting()); break;
    default: board_.violation("interrupt 16h function " + hex(regs.ah(), 2) + "h has no service");
    }
}

void Emulator::answer(const DosAnswer& result) {
    Registers regs{uc_};
    regs.setFlag(flagCarry, result.failed);
    regs.set(UC_X86_REG_AX, result.value & 0xFFFF);
}

void Emulator::serveDos() {
    Registers regs{uc_};
    SimDos& dos = pc_.dos;
    const uint32_t dsDx = regs.linear(UC_X86_REG_DS, UC_X86_REG_DX);
    const uint16_t bx = static_cast<uint16_t>(regs.get(UC_X86_REG_BX));
    const uint16_t cx = static_cast<uint16_t>(regs.get(UC_X86_REG_CX));
    switch (regs.ah()) {
    case dosOpen: answer(dos.openFile(readString(dsDx), regs.al() & 7)); break;
    case dosCreate: answer(dos.createFile(readString(dsDx))); break;
    case dosRead: answer(dos.readFile(bx, dsDx, cx)); break;
    case dosWrite: answer(dos.writeFile(bx, dsDx, cx)); break;
    case dosSeek: {
        const uint32_t distance = uint32_t{cx} << 16 | (regs.get(UC_X86_REG_DX) & 0xFFFF);
        DosAnswer result = dos.seek(bx, regs.al(), static_cast<int32_t>(distance));
        answer(result);
        if (!result.failed) regs.set(UC_X86_REG_DX, result.value >> 16);
        break;
    }
    case dosClose: answer(dos.closeFile(bx)); break;
    case dosDelete: answer(dos.deleteFile(readString(dsDx))); break;
    case dosCreateUnique: {
        std::string created;
        DosAnswer result = dos.createUniqueFile(readString(dsDx), created);
        if (!result.failed && dsDx + created.size() < ramBytes)
            std::memcpy(board_.ram() + dsDx, created.c_str(), created.size() + 1);
        answer(result);
        break;
    }
    case dosRename:
        answer(dos.renameFile(readString(dsDx),
                              readString(regs.linear(UC_X86_REG_ES, UC_X86_REG_DI))));
        break;
    case dosExit: dos.exitProcess(regs.al()); break;
    default: board_.violation("interrupt 21h function " + hex(regs.ah(), 2) + "h has no service");
    }
}

// ---- the program's DOS handlers ----------------------------------------------

// Unicorn cannot be re-entered from a hook, so the handler runs on a second
// engine over the same RAM, from a fake interrupt frame on the program's stack
// that returns to a sentinel address.
uint32_t Emulator::runHandler(uint32_t farAddress, uint16_t ax, uint16_t di, int resultRegister) {
    Registers caller{uc_};
    uc_engine* uc = openEngine(board_.ram());
    Registers regs{uc};
    const uint16_t ss = static_cast<uint16_t>(caller.get(UC_X86_REG_SS));
    const uint16_t sp = static_cast<uint16_t>(caller.get(UC_X86_REG_ESP) - 6);
    uint8_t* frame = board_.ram() + uint32_t{ss} * 16 + sp;
    const uint16_t frameWords[3] = {sentinelOffset, sentinelSegment, entryFlags};
    std::memcpy(frame, frameWords, sizeof frameWords);

    regs.set(UC_X86_REG_SS, ss);
    regs.set(UC_X86_REG_ESP, sp);
    regs.set(UC_X86_REG_DS, caller.get(UC_X86_REG_DS));
    regs.set(UC_X86_REG_ES, caller.get(UC_X86_REG_ES));
    regs.set(UC_X86_REG_AX, ax);
    regs.set(UC_X86_REG_DI, di);
    regs.set(UC_X86_REG_EFLAGS, entryFlags & ~flagInterrupt);
    regs.set(UC_X86_REG_CS, farAddress >> 16);
    const uint32_t entry = (farAddress >> 16) * 16 + (farAddress & 0xFFFF);
    uc_err err = uc_emu_start(uc, entry, sentinelLinear, 0, handlerStepLimit);
    const uint32_t at = regs.linear(UC_X86_REG_CS, UC_X86_REG_IP);
    const uint32_t result = regs.get(resultRegister);
    const uint16_t spAfter = static_cast<uint16_t>(regs.get(UC_X86_REG_ESP));
    uc_close(uc);
    if (err != UC_ERR_OK || at != sentinelLinear || spAfter != sp + 6)
        board_.violation("the DOS handler at " + hex(farAddress >> 16, 4) + ":" +
                         hex(farAddress & 0xFFFF, 4) + " did not return as DOS expects");
    return result;
}

bool Emulator::breakHandlerSaysGoOn(uint32_t farAddress) {
    return (runHandler(farAddress, 0, 0, UC_X86_REG_EFLAGS) & flagCarry) == 0;
}

uint8_t Emulator::criticalErrorAction(uint32_t farAddress) {
    return static_cast<uint8_t>(runHandler(farAddress,
                                           criticalDiskErrorFlags << 8 | criticalDriveC,
                                           criticalDriveNotReady, UC_X86_REG_AX));
}

}  // namespace

void runExecutable(VirtualPc& pc, const std::vector<uint8_t>& exe,
                   std::optional<uint32_t>& stackLow, RunPulse& pulse) {
    Emulator emulator(pc, stackLow, pulse);
    emulator.load(exe);
    emulator.run();
}

}  // namespace sim
