#include "sim/run.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "sim/bios.h"
#include "sim/cp437.h"
#include "sim/virtual_pc.h"

namespace sim {

namespace {

enum : uint32_t {
    colourTextMemory = 0xB8000,
    monoTextMemory = 0xB0000,
    breakVectorSlot = 0x23 * 4,
    criticalVectorSlot = 0x24 * 4,
};

uint32_t readLe(const uint8_t* ram, uint32_t address, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | ram[address + i];
    return value;
}

std::vector<uint8_t> readExecutable(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void collect(VirtualPc& pc, RunResult& result) {
    Board& board = pc.board;
    const uint8_t* ram = board.ram();
    result.end = board.ended();
    result.exitCode = board.exitCode();
    result.videoMode = ram[bdaVideoMode];
    uint32_t text = result.videoMode == 7 ? monoTextMemory : colourTextMemory;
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

}  // namespace

std::string RunResult::row(int r) const {
    std::string out;
    for (int column = 0; column < 80; ++column)
        appendUtf8(out, cp437ToUnicode(static_cast<uint8_t>(cells[r * 80 + column])));
    return out;
}

std::string RunResult::screenText() const {
    std::string out;
    for (int r = 0; r < 25; ++r) out += row(r) + "\n";
    return out;
}

std::string RunResult::attrText() const {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (int r = 0; r < 25; ++r) {
        for (int column = 0; column < 80; ++column) {
            uint8_t attribute = static_cast<uint8_t>(cells[r * 80 + column] >> 8);
            out += hex[attribute >> 4];
            out += hex[attribute & 15];
        }
        out += "\n";
    }
    return out;
}

RunResult runProgram(const RunOptions& options) {
    std::vector<uint8_t> exe;
    if (options.exe) exe = readExecutable(*options.exe);

    VirtualPc pc(options.board, options.disk, parseKeyScript(options.keys));
    pc.board.setMaxSteps(options.maxSteps);
    if (options.trace) pc.board.setTrace(options.trace);
    pc.feeder.start();
    if (options.liveKeys) {
        pc.feeder.setWaitHandler([&pc, &options] {
            std::optional<KeyToken> key = options.liveKeys(pc.board);
            if (key)
                pc.feeder.typeKey(key->code, key->flipsInsert);
            else
                pc.board.end(RunEnd::waitingKey);
        });
    }

    RunResult result;
    if (options.exe)
        runExecutable(pc, exe, result.stackLow);
    else
        runNative(pc);
    collect(pc, result);
    return result;
}

}  // namespace sim
