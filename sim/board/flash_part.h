// SPDX-License-Identifier: GPL-2.0-or-later
// The 28F001 flash part: 131,072 bytes behind a command state machine, with
// the block layout of its device code, a modelled busy time and injected faults.
#pragma once
#include <cstdint>
#include <vector>

#include "sim/board/board_config.h"

namespace sim {

struct BoardCounts;

namespace flash {

enum : uint32_t {
    partBytes = 0x20000,
    windowBase = 0xFFFE0000,  // physical address of part offset 0
};

// Command codes, named as in the part's data sheet.
enum : uint8_t {
    cmdReadArray = 0xFF,
    cmdIdentifier = 0x90,
    cmdReadStatus = 0x70,
    cmdClearStatus = 0x50,
    cmdEraseSetup = 0x20,
    cmdEraseConfirm = 0xD0,
    cmdProgramSetup = 0x40,
    cmdProgramSetupAlt = 0x10,
};

// Status register bits.
enum : uint8_t {
    statusReady = 0x80,
    statusEraseError = 0x20,
    statusProgramError = 0x10,
    statusVppLow = 0x08,
    statusErrorBits = statusEraseError | statusProgramError | statusVppLow,
};

enum : uint8_t {
    deviceTopBoot = 0x94,
    deviceBottomBoot = 0x95,
};

enum class BlockKind { main, parameter, boot };

struct Block {
    uint32_t start;
    uint32_t size;
    BlockKind kind;
};

// The four blocks of the part for a device code: top-boot unless the code is
// the bottom-boot one.
const std::vector<Block>& blockLayout(uint8_t deviceCode);

// How long the part stays busy, in microseconds: a block's erase and a
// byte's program.
uint64_t eraseTime(TimingProfile timing, BlockKind kind);
uint64_t programTime(TimingProfile timing);

}  // namespace flash

class FlashPart {
public:
    FlashPart(std::vector<uint8_t> contents, uint16_t partId, TimingProfile timing,
              std::vector<FlashFault> faults, BoardCounts& counts);

    // offset is a part offset; width 1, 2 or 4 bytes within the part. now is
    // the board's clock in microseconds.
    uint32_t read(uint32_t offset, int width, uint64_t now);
    void write(uint32_t offset, uint8_t value, uint64_t now);

    const std::vector<uint8_t>& contents() const { return cells_; }
    const flash::Block& blockAt(uint32_t offset) const;

private:
    enum class Mode { readArray, identifier, status, eraseSetup, programSetup };
    enum class Operation { erase, program };
    // What a struck fault makes of an erase or a program.
    enum class Effect {
        none,        // no fault: the operation does its work
        refused,     // ends with an error bit, the array as it was
        zeros,       // an erase ends with its error bit, the block at 0x00
        halfErased,  // as zeros, but the block's first half reads 0xFF
        neverReady,  // the state machine never finishes
        wrongBit0,   // a program reports success but also clears bit 0
    };
    struct Strike {
        Effect effect = Effect::none;
        uint8_t errorBit = 0;
    };

    struct ArmedFault {
        FlashFault fault;
        bool spent = false;
        uint64_t reads = 0;  // flaky: array reads of its byte so far
    };

    uint8_t readByte(uint32_t offset, uint64_t now);
    uint8_t arrayByte(uint32_t offset);
    uint8_t statusByte(uint64_t now) const;
    bool busy(uint64_t now) const;
    void command(uint32_t offset, uint8_t value);
    void erase(uint32_t offset, uint64_t now);
    void program(uint32_t offset, uint8_t data, uint64_t now);
    void startBusy(uint64_t now, uint64_t duration, bool neverReady);
    void commandError();
    Strike strike(Operation operation, uint32_t offset);
    bool hits(const FlashFault& fault, Operation operation, uint32_t offset) const;
    bool inBootBlock(uint32_t offset) const;
    void fillBlock(const flash::Block& block, Effect effect);
    void weakenAfterErase(const flash::Block& block);
    void fail(uint8_t errorBit);  // an erase or program ends with this error bit

    std::vector<uint8_t> cells_;
    uint16_t partId_;
    TimingProfile timing_;
    std::vector<ArmedFault> faults_;
    BoardCounts& counts_;
    const std::vector<flash::Block>& layout_;

    Mode mode_ = Mode::readArray;
    uint8_t status_ = 0;        // error bits; ready comes from the busy state
    uint64_t readyAt_ = 0;
    bool neverReady_ = false;   // a timeout fault holds the state machine busy for good
    uint32_t erases_ = 0;
};

}  // namespace sim
