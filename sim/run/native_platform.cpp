// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/run/native_platform.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <string>

#include "app/startup.h"
#include "console/program_state.h"
#include "sim/run/run.h"
#include "sim/services/virtual_pc.h"

namespace sim {

namespace {

// The core has no destructors to run, so leaving it by longjmp is sound,
// from a board call or from the signal that ends a hung program.
sigjmp_buf* runExit = nullptr;

[[noreturn]] void leaveProgram() { siglongjmp(*runExit, 1); }

void leaveIfEnded(Board& board) {
    if (board.ended() != RunEnd::running) leaveProgram();
}

// The native core can only hang inside its own code, where nothing but a
// signal reaches it: the watch thread sends one when no board call came for
// this long while the program had the thread.
constexpr int hangTicks = 10'000 / pulseTickMs;
constexpr int hangSignal = SIGUSR1;

void onHangSignal(int) {
    if (runExit) leaveProgram();
}

// Every board call is a heartbeat: it serves the pulse when that is due.
class Heartbeat {
public:
    Heartbeat(Board& board, RunPulse& pulse) : board_(board), pulse_(pulse) {}

    void beat() {
        if (!pulse_.wantsService(board_.microseconds())) return;
        alive_.store(true, std::memory_order_relaxed);
        pulse_.serve();
        leaveIfEnded(board_);
    }

    // After every call into the board: out of the core when the call ended
    // the run, else a beat.
    void afterCall() {
        leaveIfEnded(board_);
        beat();
    }

    // On the watch thread. True when the program has hung.
    bool hungAtTick() {
        if (alive_.exchange(false, std::memory_order_relaxed) || pulse_.programHeld())
            quietTicks_ = 0;
        return ++quietTicks_ > hangTicks;
    }

private:
    Board& board_;
    RunPulse& pulse_;
    std::atomic<bool> alive_{false};
    int quietTicks_ = 0;
};

class NativeMachine final : public MachinePort {
public:
    NativeMachine(Board& board, Heartbeat& heart) : board_(board), heart_(heart) {}

    uint8_t portIn8(uint16_t port) override { return afterRead(board_.portIn(port, 1)); }
    uint16_t portIn16(uint16_t port) override { return afterRead(board_.portIn(port, 2)); }
    uint32_t portIn32(uint16_t port) override { return afterRead(board_.portIn(port, 4)); }
    void portOut8(uint16_t port, uint8_t value) override { out(port, value, 1); }
    void portOut16(uint16_t port, uint16_t value) override { out(port, value, 2); }
    void portOut32(uint16_t port, uint32_t value) override { out(port, value, 4); }
    void ioDelay() override { out(0xEB, 0, 2); }

    uint8_t memRead8(uint32_t address) override { return afterRead(board_.memRead(address, 1)); }
    uint32_t memRead32(uint32_t address) override { return afterRead(board_.memRead(address, 4)); }
    void memWrite8(uint32_t address, uint8_t value) override { write(address, value, 1); }
    void memWrite32(uint32_t address, uint32_t value) override { write(address, value, 4); }

    void videoCell(uint16_t videoSegment, uint16_t cell, uint8_t character,
                   uint8_t attribute) override {
        uint32_t address = videoSegment * 16u + cell * 2u;
        if (address + 1 >= ramBytes) return;
        board_.ram()[address] = character;
        board_.ram()[address + 1] = attribute;
        ++board_.counts().screenWrites;
    }

    bool protectedModeFlag() override { return board_.protectedMode(); }
    void interruptsOff() override { board_.setInterrupts(false); }
    void interruptsOn() override {
        board_.setInterrupts(true);
        leaveIfEnded(board_);
    }
    bool interruptsEnabled() override { return board_.interrupts(); }
    [[noreturn]] void halt() override {
        board_.halt();
        leaveProgram();
    }
    void flushCaches() override { board_.flushCaches(); }

    void setUpFlatAccess(uint8_t* table) override {
        // The host has no descriptor tables; the board is told whether the
        // table the program built would give 4 GiB data segments.
        bool limitOk = (table[0] | table[1] << 8) == flatTableLimit;
        if (limitOk && std::memcmp(table + 8, flatDataDescriptor, 8) == 0) board_.flatAccessEntered();
    }

private:
    // A value read from the board, handed on once the read's heartbeat is
    // served (which leaves the core if the read ended the run).
    template <typename T>
    T afterRead(T value) {
        heart_.afterCall();
        return value;
    }
    void out(uint16_t port, uint32_t value, int width) {
        board_.portOut(port, value, width);
        heart_.afterCall();
    }
    void write(uint32_t address, uint32_t value, int width) {
        board_.memWrite(address, value, width);
        heart_.afterCall();
    }

    Board& board_;
    Heartbeat& heart_;
};

DosResult toResult(const DosAnswer& answer) {
    return {answer.failed, static_cast<uint16_t>(answer.value)};
}

class NativeDos final : public DosBios {
public:
    NativeDos(VirtualPc& pc, Heartbeat& heart) : pc_(pc), heart_(heart) {}

    DosResult openRead(const char* name) override { return call(pc_.dos.openRead(name)); }
    DosResult openWrite(const char* name) override { return call(pc_.dos.openFile(name, 1)); }
    DosResult createFile(const char* name) override { return call(pc_.dos.createFile(name)); }
    DosResult readFile(uint16_t handle, uint16_t segment, uint16_t count) override {
        return call(pc_.dos.readFile(handle, segment * 16u, count));
    }
    DosResult writeFile(uint16_t handle, uint16_t segment, uint16_t count) override {
        return call(pc_.dos.writeFile(handle, segment * 16u, count));
    }
    DosSize seekEnd(uint16_t handle) override { return seek(handle, 2); }
    DosSize seekStart(uint16_t handle) override { return seek(handle, 0); }
    bool closeFile(uint16_t handle) override { return !call(pc_.dos.closeFile(handle)).failed; }
    void deleteFile(const char* name) override { call(pc_.dos.deleteFile(name)); }
    DosResult deviceInformation(uint16_t handle) override {
        return call(pc_.dos.deviceInformation(handle));
    }

    DosResult createUniqueFile(char* path) override {
        std::string created;
        const DosAnswer answer = afterRead(pc_.dos.createUniqueFile(path, created));
        // DOS appends the new name to the caller's path, which has room for it.
        if (!answer.failed) std::memcpy(path, created.c_str(), created.size() + 1);
        return toResult(answer);
    }
    bool renameFile(const char* from, const char* to) override {
        return !call(pc_.dos.renameFile(from, to)).failed;
    }

    [[noreturn]] void exitProcess(uint8_t code) override {
        pc_.dos.exitProcess(code);
        leaveProgram();
    }

    uint8_t getVideoMode() override { return afterRead(pc_.bios.getVideoMode()); }
    void setVideoMode(uint8_t mode) override {
        pc_.bios.setVideoMode(mode);
        heart_.afterCall();
    }
    void setCursorShape(uint16_t shape) override {
        pc_.bios.setCursorShape(shape);
        heart_.afterCall();
    }
    bool keyWaiting() override { return afterRead(pc_.bios.keyWaiting()); }
    KeyCode readKey() override {
        std::optional<uint16_t> key = pc_.bios.readKey();
        leaveIfEnded(pc_.board);
        if (!key) leaveProgram();
        heart_.beat();
        return *key;
    }

private:
    // A value read from the board, handed on once the read's heartbeat is
    // served (which leaves the core if the read ended the run).
    template <typename T>
    T afterRead(T value) {
        heart_.afterCall();
        return value;
    }
    DosResult call(const DosAnswer& answer) { return toResult(afterRead(answer)); }
    DosSize seek(uint16_t handle, uint8_t method) {
        const DosAnswer answer = afterRead(pc_.dos.seek(handle, method, 0));
        return {answer.failed, answer.value};
    }

    VirtualPc& pc_;
    Heartbeat& heart_;
};

// The program's two DOS handlers, as the real-mode build has them: Ctrl-Break
// goes on, a critical error fails the DOS call.
class NativeHandlers final : public HandlerCaller {
public:
    explicit NativeHandlers(Board& board) : board_(board) {}
    bool breakHandlerSaysGoOn(uint32_t farAddress) override {
        if (farAddress == nativeBreakHandler) return true;
        board_.violation("Ctrl-Break vector points to no handler");
        return true;
    }
    uint8_t criticalErrorAction(uint32_t farAddress) override {
        if (farAddress != nativeCriticalErrorHandler)
            board_.violation("critical-error vector points to no handler");
        return 3;
    }

private:
    Board& board_;
};

// The watch thread signals the program's thread when the program has hung;
// the signal's handler leaves the core. Its disposition is put back after.
class HangWatch {
public:
    HangWatch(RunPulse& pulse, Heartbeat& heart) : pulse_(pulse) {
        struct sigaction action {};
        action.sa_handler = onHangSignal;
        sigemptyset(&action.sa_mask);
        sigaction(hangSignal, &action, &previous_);
        const pthread_t program = pthread_self();
        pulse_.startWatch([this, &heart, program] {
            if (hung_.load() || !heart.hungAtTick()) return;
            hung_.store(true);
            pthread_kill(program, hangSignal);
        });
    }
    ~HangWatch() {
        pulse_.stopWatch();
        sigaction(hangSignal, &previous_, nullptr);
    }
    bool hung() const { return hung_.load(); }

private:
    RunPulse& pulse_;
    struct sigaction previous_ {};
    std::atomic<bool> hung_{false};
};

// Routines called on their own have neither watch nor terminal.
class NoPulse final : public RunPulse {
public:
    void startWatch(std::function<void()>) override {}
    void stopWatch() override {}
    void serve() override {}
};

void runBound(VirtualPc& pc, RunPulse& pulse,
              const std::function<void(DosBios&, MachinePort&)>& call) {
    Heartbeat heart(pc.board, pulse);
    NativeMachine machinePort(pc.board, heart);
    NativeDos dosBios(pc, heart);
    NativeHandlers handlers(pc.board);
    pc.dos.setHandlerCaller(&handlers);

    sigjmp_buf exitPoint;
    runExit = &exitPoint;
    {
        HangWatch watch(pulse, heart);
        if (sigsetjmp(exitPoint, 1) == 0) call(dosBios, machinePort);
        runExit = nullptr;
        if (watch.hung()) pc.board.end(RunEnd::limit);
    }
    pc.dos.setHandlerCaller(nullptr);
}

}  // namespace

void runNativeCall(VirtualPc& pc, const std::function<void(DosBios&, MachinePort&)>& call) {
    NoPulse pulse;
    runBound(pc, pulse, call);
}

void runNative(VirtualPc& pc) {
    NoPulse pulse;
    runNative(pc, pulse);
}

LoadInfo loadNatively(VirtualPc& pc) {
    programState = ProgramState{};
    const LoadInfo load{programPspSegment, nativeLoadImageEnd, nativeBreakHandler,
                        nativeCriticalErrorHandler};
    pc.dos.buildPsp(programPspSegment, pc.memoryTop(load.loadImageEnd), pc.config.memoryTop);
    return load;
}

void runNative(VirtualPc& pc, RunPulse& pulse) {
    const LoadInfo load = loadNatively(pc);
    runBound(pc, pulse, [&pc, &load](DosBios& dosBios, MachinePort& machinePort) {
        pc.board.setInterrupts(false);  // the program's first instruction
        programMain(dosBios, machinePort, load);
    });
}

}  // namespace sim
