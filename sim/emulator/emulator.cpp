// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated 386: a real-mode executable run by Unicorn against the virtual
// board. The board's RAM is the emulator's first MiB, text memory, the memory
// above 1 MiB and the flash window reach the board as memory-mapped I/O, IN
// and OUT reach its ports, and the interrupts 10h, 16h and 21h are served by
// the simulated BIOS and DOS.
//
// Unicorn 2.0.1 slows every access of every instruction once any memory read
// or write hook is installed, whatever its range, so there is none: the stack
// is painted and scanned instead (stack_watch.h), and text memory counts its
// own writes. The interrupt flag is followed through the instructions that
// change it, so that a board access reads no register. The services the
// program's interrupts reach are in services.cpp.
#include <unicorn/unicorn.h>


#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "sim/board/flash_part.h"
#include "sim/board/text_screen.h"
#include "sim/emulator/emulator.h"
#include "sim/emulator/emulator_loader.h"
#include "sim/emulator/registers.h"
#include "sim/emulator/services.h"
#include "sim/emulator/stack_watch.h"
#include "sim/services/hex.h"
#include "sim/services/virtual_pc.h"

namespace sim {

namespace {

enum : uint32_t {
    flashWindowBase = flash::windowBase,
    flashWindowBytes = flash::partBytes,
    pageBytes = 0x1000,
    spacerBase = 0x40000000,     // mapped only while the stack's pages are
    spacerBytes = 0x400000,
    entryFlags = 0x0202,         // IF set, the reserved bit 1
    dataCodeDrops = 1000,        // translations dropped off the stack's pages, at most
    noUntil = 0xFFFFFFFF,        // an address the program never executes
    handlerStepLimit = 100000,   // instructions a DOS handler may take
    hltOpcode = 0xF4,
    twoByteOpcode = 0x0F,
    wbinvdOpcode = 0x09,        // 0F 09
    group7Opcode = 0x01,        // 0F 01 /4 is SMSW
    smswRegisterFirst = 0xE0,   // mod 11, reg 4: SMSW into register rm
    operandSizePrefix = 0x66,
    cliOpcode = 0xFA,
    stiOpcode = 0xFB,
    popfOpcode = 0x9D,
    iretOpcode = 0xCF,
    iretFlagsOffset = 4,        // IP, CS, then FLAGS on the stack (twice that for IRETD)
};

// The guard against a program that touches nothing: this many blocks in a row
// with no board access or service call end the run with a limit, whatever
// --max-steps says. FLASHLDR's longest such stretch (work over its 128 KiB
// buffers) is under 2 million blocks; a jmp $ reaches the limit in about a
// second.
constexpr uint64_t quietBlockLimit = 256'000'000;

// Where a handler called on DOS's behalf returns to: the run stops there.
constexpr uint16_t sentinelSegment = 0xF000;
constexpr uint16_t sentinelOffset = 0xFFF0;
constexpr uint32_t sentinelLinear = uint32_t{sentinelSegment} * 16 + sentinelOffset;


enum : uint8_t {
    criticalDiskErrorFlags = 0x38,  // fail, retry and ignore allowed; disk error
    criticalDriveC = 2,
    criticalDriveNotReady = 2,
};

void check(uc_err err, const char* what) {
    if (err != UC_ERR_OK)
        throw std::runtime_error(std::string("emulator: ") + what + ": " + uc_strerror(err));
}

uc_engine* openEngine() {
    uc_engine* uc = nullptr;
    check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc), "open");
    return uc;
}

void mapRam(uc_engine* uc, uint8_t* ram, uint32_t begin, uint32_t end) {
    check(uc_mem_map_ptr(uc, begin, end - begin, UC_PROT_ALL, ram + begin), "map RAM");
}

class Emulator final : public HandlerCaller {
public:
    Emulator(VirtualPc& pc, std::optional<uint32_t>& stackLow, RunPulse& pulse)
        : pc_(pc), board_(pc.board), counts_(pc.board.counts()), stack_(pc.board.ram(), stackLow),
          pulse_(pulse) {}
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
    template <uint32_t base>
    static uint64_t onBoardRead(uc_engine*, uint64_t offset, unsigned size, void* self);
    template <uint32_t base>
    static void onBoardWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value,
                             void* self);
    static uint64_t onTextRead(uc_engine*, uint64_t offset, unsigned size, void* self);
    static void onTextWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value,
                            void* self);
    static bool onUnmapped(uc_engine*, uc_mem_type type, uint64_t address, int size,
                           int64_t value, void* self);
    static void onCacheFlush(uc_engine*, uint64_t address, uint32_t size, void* self);
    static void onSmsw(uc_engine*, uint64_t address, uint32_t size, void* self);
    static void afterSmsw(uc_engine*, uint64_t address, uint32_t size, void* self);
    static void onInterruptFlag(uc_engine*, uint64_t address, uint32_t size, void* self);
    static void onBlock(uc_engine*, uint64_t, uint32_t, void* self);

    void mapMemory();
    void mapStackApart();
    void installHooks();
    void checkStackPointer();
    void checkStackPointerIfReached();
    void onTheStackPages();
    void hookProcessorControls(uint32_t begin, uint32_t end);
    void hookInterruptFlag(uint32_t begin, uint32_t end);
    void syncInterruptFlag();
    void stopIfEnded();
    void noteFlatAccess();
    bool haltedAt(uint32_t linear) const;
    void afterBoardCall();
    uint64_t progress() const;
    uint32_t runHandler(uint32_t farAddress, uint16_t ax, uint16_t di, int resultRegister);

    VirtualPc& pc_;
    Board& board_;
    const BoardCounts& counts_;  // read at every block: no call to the board for it
    StackWatch stack_;
    RunPulse& pulse_;
    uc_engine* uc_ = nullptr;
    LoadedProgram program_;
    uint32_t stackPagesBegin_ = 0, stackPagesEnd_ = 0;  // linear, whole pages
    uint32_t dataCodeDrops_ = 0;
    bool stopped_ = false;
    int smswTarget_ = -1;       // register an SMSW just wrote, -1: none
    uint64_t serviceCalls_ = 0;
    // The guard against a program that touches nothing: blocks run since the
    // last board access or service call.
    uint64_t quietProgress_ = 0;
    uint64_t quietBlocks_ = 0;
};

// ---- loading -----------------------------------------------------------------

void Emulator::load(const std::vector<uint8_t>& exe) {
    MzHeader header = parseMzHeader(exe);
    program_ = placeMz(exe, header, board_.ram(), pspSegmentFor(header));
    sizeMemoryBlock(header, program_, pc_.memoryTop(program_.workImage));
    pc_.dos.buildPsp(program_.pspSegment, program_.topParagraph, pc_.config.memoryTop);

    stack_.place(program_.ss, program_.sp);

    uc_ = openEngine();
    mapMemory();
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

// Memory-mapped I/O costs a call only where the program goes; RAM costs
// nothing extra. Unicorn splits an unaligned access to I/O into aligned ones,
// and the board sees those.
void Emulator::mapMemory() {
    stackPagesBegin_ = (stack_.base() + stack_.bottom()) & ~(pageBytes - 1);
    stackPagesEnd_ = (stack_.base() + stack_.top() + pageBytes - 1) & ~(pageBytes - 1);
    if (stackPagesEnd_ <= monoTextMemory)
        mapStackApart();
    else
        mapRam(uc_, board_.ram(), 0, monoTextMemory);
    check(uc_mmio_map(uc_, monoTextMemory, textMemoryEnd - monoTextMemory, onTextRead, this,
                      onTextWrite, this),
          "map text memory");
    mapRam(uc_, board_.ram(), textMemoryEnd, ramBytes);
    // Above 1 MiB: the board's memory, where A20 decides.
    check(uc_mmio_map(uc_, ramBytes, installedRamBytes - ramBytes, onBoardRead<ramBytes>, this,
                      onBoardWrite<ramBytes>, this),
          "map memory above 1 MiB");
    check(uc_mmio_map(uc_, flashWindowBase, flashWindowBytes, onBoardRead<flashWindowBase>, this,
                      onBoardWrite<flashWindowBase>, this),
          "map the flash window");
}

// Unicorn 2.0.1 checks every store for translated code on its page, and the
// check costs twice as much where it keeps records of pages, which it does in
// 4 MiB runs of its own RAM numbering around any translated code. Nearly all
// stores are the stack's, so its pages are mapped last, numbered past a
// spacer that is mapped only meanwhile: a run of their own, without code
// unless the program runs some there.
void Emulator::mapStackApart() {
    mapRam(uc_, board_.ram(), 0, stackPagesBegin_);
    mapRam(uc_, board_.ram(), stackPagesEnd_, monoTextMemory);
    check(uc_mem_map(uc_, spacerBase, spacerBytes, UC_PROT_READ), "map the spacer");
    mapRam(uc_, board_.ram(), stackPagesBegin_, stackPagesEnd_);
    check(uc_mem_unmap(uc_, spacerBase, spacerBytes), "unmap the spacer");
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
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(onUnmapped), this,
                      1, 0),
          "hook unmapped memory");
    hookProcessorControls(uint32_t{program_.loadSegment} * 16, program_.workImage);
    hookInterruptFlag(uint32_t{program_.loadSegment} * 16, program_.workImage);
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

// CLI, STI, POPF and IRET (with or without the operand-size prefix) are all
// that change the interrupt flag in real mode here: interrupts reach the
// simulated services, never a vector. Each is found in the image and hooked
// where it stands, and the hook reads the bytes again, so a match inside data
// is harmless.
void Emulator::hookInterruptFlag(uint32_t begin, uint32_t end) {
    const uint8_t* ram = board_.ram();
    uc_hook hook;
    for (uint32_t at = begin; at < end; ++at) {
        const uint8_t opcode = ram[at];
        if (opcode != cliOpcode && opcode != stiOpcode && opcode != popfOpcode &&
            opcode != iretOpcode)
            continue;
        const bool prefixed = at > begin && ram[at - 1] == operandSizePrefix &&
                              (opcode == popfOpcode || opcode == iretOpcode);
        for (uint32_t start = prefixed ? at - 1 : at; start <= at; ++start)
            check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(onInterruptFlag),
                              this, start, start),
                  "hook an instruction that changes the interrupt flag");
    }
}

// Before the instruction runs: CLI and STI say what IF becomes, POPF and IRET
// take it from the flags they are about to pop.
void Emulator::onInterruptFlag(uc_engine*, uint64_t address, uint32_t, void* self) {
    auto& e = *static_cast<Emulator*>(self);
    const uint8_t* code = e.board_.ram() + address;
    const bool wide = code[0] == operandSizePrefix;
    if (wide) ++code;
    switch (code[0]) {
    case cliOpcode: e.board_.setInterrupts(false); break;
    case stiOpcode: e.board_.setInterrupts(true); break;
    case popfOpcode:
    case iretOpcode: {
        Registers regs{e.uc_};
        const uint32_t at = regs.linear(UC_X86_REG_SS, UC_X86_REG_SP) +
                            (code[0] == iretOpcode ? iretFlagsOffset << (wide ? 1 : 0) : 0);
        if (at + 2 <= ramBytes)
            e.board_.setInterrupts((e.board_.ram()[at + 1] << 8 & flagInterrupt) != 0);
        break;
    }
    default: break;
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
    stack_.scan();
}

// ---- staying live, and the guard against a program that touches nothing ----

// After each board access and service call, from inside the hook: the
// processor is never stopped and restarted for the pulse, since Unicorn may
// then run an instruction twice.
void Emulator::afterBoardCall() {
    if (pulse_.wantsService(board_.microseconds())) pulse_.serve();
    stopIfEnded();
}

uint64_t Emulator::progress() const { return counts_.steps + serviceCalls_; }

// At the start of every block. A block holds at least one instruction, so a
// program that runs quietBlockLimit blocks without a board access or service
// call has run at least that many instructions touching nothing. Counting here,
// on the processor's own thread, needs no stop from outside: Unicorn can run
// an instruction twice after one, which a working program would mind.
void Emulator::onBlock(uc_engine*, uint64_t address, uint32_t size, void* self) {
    auto& e = *static_cast<Emulator*>(self);
    if (address < e.stackPagesEnd_ && address + size > e.stackPagesBegin_) e.onTheStackPages();
    if (e.pulse_.due()) e.afterBoardCall();  // stays live while it loops
    const uint64_t now = e.progress();
    if (now != e.quietProgress_) {
        e.quietProgress_ = now;
        e.quietBlocks_ = 0;
        return;
    }
    if (++e.quietBlocks_ <= quietBlockLimit) return;
    e.checkStackPointer();  // a push loop far from the code shows here
    if (e.board_.ended() != RunEnd::running) return;
    e.board_.end(RunEnd::limit);
    e.stopIfEnded();
}

// Where the flag is read after all (an interrupt, HLT), the register and the
// flag followed must agree: else an instruction that changes it went unseen,
// and board accesses since may have been judged by the wrong flag.
void Emulator::syncInterruptFlag() {
    Registers regs{uc_};
    const bool on = (regs.get(UC_X86_REG_EFLAGS) & flagInterrupt) != 0;
    if (on == board_.interrupts()) return;
    board_.violation("the emulator lost the interrupt flag before " +
                     hex(regs.get(UC_X86_REG_CS), 4) + ":" + hex(regs.get(UC_X86_REG_IP), 4));
    board_.setInterrupts(on);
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

// ---- the stack -----------------------------------------------------------------

void Emulator::checkStackPointer() {
    Registers regs{uc_};
    const uint32_t sp = regs.word(UC_X86_REG_SP);
    if (!stack_.overflows(regs.word(UC_X86_REG_SS), sp)) return;
    board_.violation("stack overflow: SP " + hex(sp, 4) + ", below the program's stack at " +
                     hex(stack_.bottom(), 4));
    stopIfEnded();
}

// At a port access, which a loop pushing past the stack may make: SP is read
// only once the stack's lowest bytes have been written.
void Emulator::checkStackPointerIfReached() {
    if (stack_.bottomReached()) checkStackPointer();
}

// ---- hooks -------------------------------------------------------------------

uint32_t Emulator::onIn(uc_engine*, uint32_t port, int size, void* self) {
    auto& e = *static_cast<Emulator*>(self);
    e.checkStackPointerIfReached();
    uint32_t value = e.board_.portIn(static_cast<uint16_t>(port), size);
    e.afterBoardCall();
    return value;
}

void Emulator::onOut(uc_engine*, uint32_t port, int size, uint32_t value, void* self) {
    auto& e = *static_cast<Emulator*>(self);
    e.checkStackPointerIfReached();
    e.board_.portOut(static_cast<uint16_t>(port), value, size);
    e.afterBoardCall();
}

// The board's side of memory-mapped I/O: above 1 MiB and the flash window.
template <uint32_t base>
uint64_t Emulator::onBoardRead(uc_engine*, uint64_t offset, unsigned size, void* self) {
    auto& e = *static_cast<Emulator*>(self);
    e.noteFlatAccess();
    const uint32_t value =
        e.board_.memRead(base + static_cast<uint32_t>(offset), static_cast<int>(size));
    e.afterBoardCall();
    return value;
}

template <uint32_t base>
void Emulator::onBoardWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value,
                            void* self) {
    auto& e = *static_cast<Emulator*>(self);
    e.noteFlatAccess();
    e.board_.memWrite(base + static_cast<uint32_t>(offset), static_cast<uint32_t>(value),
                      static_cast<int>(size));
    e.afterBoardCall();
}

// Text memory is the board's RAM; the simulated BIOS tells a wait for a key
// from a busy program by what happened between two polls, and screen writes
// count.
uint64_t Emulator::onTextRead(uc_engine*, uint64_t offset, unsigned size, void* self) {
    uint64_t value = 0;
    std::memcpy(&value, static_cast<Emulator*>(self)->board_.ram() + monoTextMemory + offset,
                size);
    return value;
}

void Emulator::onTextWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value,
                           void* self) {
    auto& e = *static_cast<Emulator*>(self);
    std::memcpy(e.board_.ram() + monoTextMemory + offset, &value, size);
    ++e.board_.counts().screenWrites;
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

// A block on the stack's pages: the stack pointer is checked (a loop pushing
// past the stack may run there), and the block's translation is dropped,
// until it is plain that code there runs often.
void Emulator::onTheStackPages() {
    checkStackPointer();
    if (dataCodeDrops_ >= dataCodeDrops) return;
    ++dataCodeDrops_;
    uc_ctl_remove_cache(uc_, stackPagesBegin_, stackPagesEnd_);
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
    e.checkStackPointer();
    if (e.board_.ended() != RunEnd::running) return;
    e.stack_.scan();
    Registers regs{e.uc_};
    const uint32_t sp = regs.word(UC_X86_REG_SP);
    e.syncInterruptFlag();
    serveInterrupt(number, regs, e.pc_);
    e.stack_.repaintBelow(sp);
    e.afterBoardCall();
}

// ---- the program's DOS handlers ----------------------------------------------

// Unicorn cannot be re-entered from a hook, so the handler runs on a second
// engine over the same RAM, from a fake interrupt frame on the program's stack
// that returns to a sentinel address.
uint32_t Emulator::runHandler(uint32_t farAddress, uint16_t ax, uint16_t di, int resultRegister) {
    Registers caller{uc_};
    uc_engine* uc = openEngine();
    mapRam(uc, board_.ram(), 0, ramBytes);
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
