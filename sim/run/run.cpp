// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/run/run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "sim/services/bios.h"
#include "sim/run/cp437.h"
#include "sim/services/virtual_pc.h"

namespace sim {

namespace {

enum : uint32_t {
    breakVectorSlot = 0x23 * 4,
    criticalVectorSlot = 0x24 * 4,
};
constexpr int columns = textColumns, rows = textRows;

uint32_t readLe(const uint8_t* ram, uint32_t address, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | ram[address + i];
    return value;
}

// Read with its bound, so that a device or a huge file is refused early.
std::vector<uint8_t> readExecutable(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(executableLimit + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad() || (in.fail() && !in.eof()))
        throw std::runtime_error("cannot read " + path.string());
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > executableLimit)
        throw std::runtime_error("executable " + path.string() + " holds more than " +
                                 std::to_string(executableLimit) + " bytes");
    return bytes;
}

void collect(VirtualPc& pc, RunResult& result) {
    Board& board = pc.board;
    const uint8_t* ram = board.ram();
    result.end = board.ended();
    result.exitCode = board.exitCode();
    result.videoMode = ram[bdaVideoMode];
    uint32_t text = textMemoryOf(result.videoMode);
    for (uint32_t cell = 0; cell < result.cells.size(); ++cell)
        result.cells[cell] = static_cast<uint16_t>(readLe(ram, text + cell * 2, 2));
    result.cursorCell = board.cursorCell();
    result.cursorShape = static_cast<uint16_t>(readLe(ram, bdaCursorShape, 2));
    result.insert = (ram[bdaKeyboardFlags] & keyFlagInsert) != 0;
    result.interrupts = board.interrupts();
    result.vectorsRestored = readLe(ram, breakVectorSlot, 4) == pc.dos.originalVector(0x23) &&
                             readLe(ram, criticalVectorSlot, 4) == pc.dos.originalVector(0x24);
    result.xbcs = board.xbcs();
    result.a20 = board.a20();
    result.cmos = board.cmosContents();
    result.flash = board.flashContents();
    result.floppyWrites = board.floppyWrites();
    result.counts = board.counts();
    result.microseconds = board.microseconds();
    result.violations = board.violations();
}

// A key for a program that waits, or the end of the run when none comes.
void typeOrEnd(VirtualPc& pc, const std::optional<KeyToken>& key) {
    if (key)
        pc.feeder.typeKey(key->code, key->flipsInsert);
    else
        pc.board.end(RunEnd::waitingKey);
}

using Clock = std::chrono::steady_clock;

// How far the modelled clock runs between two looks at the wall clock, and
// the shortest lead worth a sleep.
enum : uint64_t { pacePointUs = 1000, shortestSleepUs = 1000 };

class WatchedRun final : public RunPulse {
public:
    WatchedRun(VirtualPc& pc, LiveTerminal* terminal, bool paced)
        : pc_(pc), terminal_(terminal), paced_(paced), wallBase_(Clock::now()) {
        if (paced_) paceAt_ = pacePointUs;
    }
    ~WatchedRun() override { stopWatch(); }

    void startWatch(std::function<void()> onTick) override {
        stopWatch();
        stopping_ = false;
        watch_ = std::thread([this, onTick = std::move(onTick)] { watch(onTick); });
    }

    void stopWatch() override {
        if (!watch_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        watch_.join();
    }

    void serve() override {
        due_.store(false, std::memory_order_relaxed);
        if (!terminal_) return;  // headless: the ticks only watch for hangs
        held_.store(true, std::memory_order_relaxed);
        refresh();
        pace();
        held_.store(false, std::memory_order_relaxed);
    }

    // The feeder's wait handler: the program waits for a key with none left.
    void waitForKey() {
        held_.store(true, std::memory_order_relaxed);
        std::optional<KeyToken> key = terminal_->waitKey(pc_.board);
        held_.store(false, std::memory_order_relaxed);
        typeOrEnd(pc_, key);
    }

private:
    void watch(const std::function<void()>& onTick) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(pulseTickMs),
                               [this] { return stopping_; })) {
            due_.store(true, std::memory_order_relaxed);
            onTick();
        }
    }

    // Keys typed while the program works reach the board at once, as typed
    // ahead: the BIOS buffer or, with interrupts off, the 8042.
    void refresh() {
        std::vector<KeyToken> typed;
        const bool stay = terminal_->refresh(pc_.board, typed);
        for (const KeyToken& key : typed) pc_.feeder.typeKey(key.code, key.flipsInsert);
        if (!stay) pc_.board.end(RunEnd::waitingKey);
    }

    // The modelled clock may not run ahead of the wall clock; when it falls
    // behind (a wait for a key, a slow host) it is not made to catch up.
    void pace() {
        if (!paced_) return;
        for (;;) {
            const Clock::time_point now = Clock::now();
            const int64_t model = static_cast<int64_t>(pc_.board.microseconds() - modelBase_);
            const int64_t wall =
                std::chrono::duration_cast<std::chrono::microseconds>(now - wallBase_).count();
            const int64_t lead = model - wall;
            if (lead <= 0) {
                modelBase_ = pc_.board.microseconds();
                wallBase_ = now;
                break;
            }
            if (lead < static_cast<int64_t>(shortestSleepUs) ||
                pc_.board.ended() != RunEnd::running)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(
                std::min<int64_t>(lead, int64_t{pulseTickMs} * 1000)));
            refresh();
        }
        paceAt_ = pc_.board.microseconds() + pacePointUs;
    }

    VirtualPc& pc_;
    LiveTerminal* terminal_;
    bool paced_;
    uint64_t modelBase_ = 0;
    Clock::time_point wallBase_;
    std::thread watch_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

}  // namespace

uint16_t RunResult::cell(int r, int column) const { return cells[r * columns + column]; }

uint8_t RunResult::attr(int r, int column) const {
    return static_cast<uint8_t>(cell(r, column) >> 8);
}

std::string RunResult::row(int r) const {
    std::string out;
    for (int column = 0; column < columns; ++column)
        appendUtf8(out, cp437ToUnicode(static_cast<uint8_t>(cell(r, column))));
    return out;
}

std::string RunResult::screenText() const {
    std::string out;
    for (int r = 0; r < rows; ++r) out += row(r) + "\n";
    return out;
}

std::string RunResult::attrText() const {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (int r = 0; r < rows; ++r) {
        for (int column = 0; column < columns; ++column) {
            uint8_t attribute = attr(r, column);
            out += hex[attribute >> 4];
            out += hex[attribute & 15];
        }
        out += "\n";
    }
    return out;
}

RunResult runProgram(const RunOptions& options) {
    std::vector<uint8_t> exe = options.exeImage;
    if (options.exe && exe.empty()) exe = readExecutable(*options.exe);

    VirtualPc pc(options.board, options.disk, options.diskFaults, parseKeyScript(options.keys),
                 options.floppy);
    pc.board.setMaxSteps(options.maxSteps);
    if (options.trace) pc.board.setTrace(options.trace);
    pc.feeder.start();
    const bool paced = options.live && options.board.timing == TimingProfile::typical;
    WatchedRun pulse(pc, options.live, paced);
    if (options.live) pc.feeder.setWaitHandler([&pulse] { pulse.waitForKey(); });
    else if (options.liveKeys)
        pc.feeder.setWaitHandler([&pc, &options] { typeOrEnd(pc, options.liveKeys(pc.board)); });

    RunResult result;
    if (options.exe)
        runExecutable(pc, exe, result.stackLow, pulse);
    else
        runNative(pc, pulse);
    pulse.stopWatch();
    collect(pc, result);
    return result;
}

}  // namespace sim
