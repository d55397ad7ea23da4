// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/board/flash_part.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "sim/board/board.h"

namespace sim {

namespace flash {

namespace {

// Modelled busy times, not measured ones: round figures of the order the
// 28F001BX data sheet gives, enough to make a program's polls run many times.
enum : uint64_t {
    typicalProgramUs = 10,
    typicalMainEraseUs = 600'000,
    typicalOtherEraseUs = 300'000,
};

const std::vector<Block> topBootLayout = {
    {0x00000, 0x1C000, BlockKind::main},
    {0x1C000, 0x01000, BlockKind::parameter},
    {0x1D000, 0x01000, BlockKind::parameter},
    {0x1E000, 0x02000, BlockKind::boot},
};

const std::vector<Block> bottomBootLayout = {
    {0x00000, 0x02000, BlockKind::boot},
    {0x02000, 0x01000, BlockKind::parameter},
    {0x03000, 0x01000, BlockKind::parameter},
    {0x04000, 0x1C000, BlockKind::main},
};

}  // namespace

uint64_t eraseTime(TimingProfile timing, BlockKind kind) {
    if (timing == TimingProfile::instant) return 0;
    return kind == BlockKind::main ? uint64_t{typicalMainEraseUs} : uint64_t{typicalOtherEraseUs};
}

uint64_t programTime(TimingProfile timing) {
    return timing == TimingProfile::instant ? 0 : uint64_t{typicalProgramUs};
}

const std::vector<Block>& blockLayout(uint8_t deviceCode) {
    return deviceCode == deviceBottomBoot ? bottomBootLayout : topBootLayout;
}

}  // namespace flash

using namespace flash;

FlashPart::FlashPart(std::vector<uint8_t> contents, uint16_t partId, TimingProfile timing,
                     std::vector<FlashFault> faults, BoardCounts& counts)
    : cells_(std::move(contents)),
      partId_(partId),
      timing_(timing),
      counts_(counts),
      layout_(blockLayout(static_cast<uint8_t>(partId >> 8))) {
    if (cells_.size() != partBytes) throw std::invalid_argument("flash image is not 131072 bytes");
    for (const FlashFault& f : faults) faults_.push_back({f});
}

const Block& FlashPart::blockAt(uint32_t offset) const {
    for (const Block& b : layout_)
        if (offset >= b.start && offset - b.start < b.size) return b;
    return layout_.back();
}

bool FlashPart::inBootBlock(uint32_t offset) const {
    return blockAt(offset).kind == BlockKind::boot;
}

bool FlashPart::busy(uint64_t now) const { return neverReady_ || now < readyAt_; }

uint8_t FlashPart::statusByte(uint64_t now) const {
    return busy(now) ? status_ : static_cast<uint8_t>(status_ | statusReady);
}

uint32_t FlashPart::read(uint32_t offset, int width, uint64_t now) {
    if (busy(now) || mode_ == Mode::status || mode_ == Mode::eraseSetup ||
        mode_ == Mode::programSetup)
        ++counts_.statusReads;
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<uint32_t>(readByte((offset + i) & (partBytes - 1), now)) << (8 * i);
    return value;
}

uint8_t FlashPart::readByte(uint32_t offset, uint64_t now) {
    if (busy(now)) return statusByte(now);
    switch (mode_) {
    case Mode::readArray:
        counts_.part.note(PartActivity::Kind::read, offset);
        return arrayByte(offset);
    // Only address line 0 selects between the two codes; the others are don't-care.
    case Mode::identifier:
        return static_cast<uint8_t>((offset & 1) ? partId_ >> 8 : partId_ & 0xFF);
    case Mode::status:
    case Mode::eraseSetup:
    case Mode::programSetup: return statusByte(now);
    }
    return 0xFF;
}

uint8_t FlashPart::arrayByte(uint32_t offset) {
    uint8_t value = cells_[offset];
    for (ArmedFault& a : faults_) {
        const FlashFault& f = a.fault;
        if (f.offset != offset || a.spent) continue;
        const uint8_t mask = static_cast<uint8_t>(1u << f.bit);
        if (f.kind == FlashFaultKind::flaky) {
            // The first read and every other one after it: no two reads in a row agree.
            if (a.reads++ % 2 == 0) value ^= mask;
        } else if (f.kind == FlashFaultKind::stuck0 || f.kind == FlashFaultKind::stuck1) {
            value = f.kind == FlashFaultKind::stuck0 ? (value & ~mask) : (value | mask);
        } else {
            continue;
        }
        if (f.once) a.spent = true;
    }
    return value;
}

void FlashPart::write(uint32_t offset, uint8_t value, uint64_t now) {
    // While it works, the state machine takes Read Status and ignores every
    // other command, as the data sheet has it; a timed-out operation keeps it
    // so for good, however much the program writes.
    if (busy(now)) {
        if (value == cmdReadStatus) mode_ = Mode::status;
        return;
    }
    switch (mode_) {
    case Mode::eraseSetup:
        if (value == cmdEraseConfirm) erase(offset, now);
        else commandError();
        return;
    case Mode::programSetup: program(offset, value, now); return;
    case Mode::readArray:
    case Mode::identifier:
    case Mode::status: command(offset, value); return;
    }
}

void FlashPart::command(uint32_t, uint8_t value) {
    switch (value) {
    case cmdReadArray: mode_ = Mode::readArray; return;
    case cmdIdentifier: mode_ = Mode::identifier; return;
    case cmdReadStatus: mode_ = Mode::status; return;
    // Clearing the status leaves the read mode as it was.
    case cmdClearStatus: status_ &= static_cast<uint8_t>(~statusErrorBits); return;
    case cmdEraseSetup: mode_ = Mode::eraseSetup; return;
    case cmdProgramSetup:
    case cmdProgramSetupAlt: mode_ = Mode::programSetup; return;
    default: commandError(); return;  // suspend and resume are not modelled either
    }
}

// As the 28F001BX data sheet has it for an Erase Setup not followed by Erase
// Confirm: both error bits set and the part in status mode. The model treats
// every unknown command the same way, so that a stray write shows in the status.
void FlashPart::commandError() {
    status_ |= statusEraseError | statusProgramError;
    mode_ = Mode::status;
}

// A timed-out operation never reports ready, however long it is polled.
void FlashPart::startBusy(uint64_t now, uint64_t duration, bool neverReady) {
    mode_ = Mode::status;
    readyAt_ = now + duration;
    neverReady_ = neverReady;
}

bool FlashPart::hits(const FlashFault& f, Operation operation, uint32_t offset) const {
    if (f.kind == FlashFaultKind::vppLow) return true;
    if (f.kind == FlashFaultKind::bootLocked) return inBootBlock(offset);
    if (f.nth != 0) return f.nth == erases_;
    if (operation == Operation::erase) return blockAt(f.offset).start == blockAt(offset).start;
    return f.offset == offset;
}

// The first fault that applies, in the order the part would meet them: Vpp
// and the lock refuse the operation before the state machine starts, an
// error ends it, a time-out never ends it; a silent mis-program ends well.
FlashPart::Strike FlashPart::strike(Operation operation, uint32_t offset) {
    using K = FlashFaultKind;
    struct Rule {
        K kind;
        Operation operation;
        Effect effect;
    };
    static const Rule rules[] = {
        {K::vppLow, Operation::erase, Effect::refused},
        {K::vppLow, Operation::program, Effect::refused},
        {K::bootLocked, Operation::erase, Effect::refused},
        {K::bootLocked, Operation::program, Effect::refused},
        {K::eraseError, Operation::erase, Effect::refused},
        {K::eraseBroken, Operation::erase, Effect::zeros},
        {K::eraseHalf, Operation::erase, Effect::halfErased},
        {K::eraseTimeout, Operation::erase, Effect::neverReady},
        {K::programError, Operation::program, Effect::refused},
        {K::programTimeout, Operation::program, Effect::neverReady},
        {K::programWrong, Operation::program, Effect::wrongBit0},
    };
    const uint8_t operationError =
        operation == Operation::erase ? statusEraseError : statusProgramError;
    for (const Rule& rule : rules) {
        if (rule.operation != operation) continue;
        for (ArmedFault& a : faults_) {
            if (a.fault.kind != rule.kind || a.spent || !hits(a.fault, operation, offset)) continue;
            if (a.fault.once) a.spent = true;
            Strike struck{rule.effect, operationError};
            if (rule.kind == K::vppLow) struck.errorBit = statusVppLow;
            if (rule.effect == Effect::neverReady || rule.effect == Effect::wrongBit0)
                struck.errorBit = 0;
            return struck;
        }
    }
    return {};
}

// The part's erase algorithm programs the whole block to zeros before it
// erases it, so an erase that stops part way leaves zeros behind.
void FlashPart::fillBlock(const Block& block, Effect effect) {
    uint8_t* cells = cells_.data() + block.start;
    switch (effect) {
    case Effect::none:
        std::fill(cells, cells + block.size, 0xFF);
        weakenAfterErase(block);
        return;
    case Effect::zeros:
    case Effect::neverReady: std::fill(cells, cells + block.size, 0x00); return;
    case Effect::halfErased:
        std::fill(cells, cells + block.size / 2, 0xFF);
        std::fill(cells + block.size / 2, cells + block.size, 0x00);
        return;
    case Effect::refused:
    case Effect::wrongBit0: return;
    }
}

void FlashPart::erase(uint32_t offset, uint64_t now) {
    counts_.eraseAddresses.push_back(windowBase + offset);
    counts_.part.note(PartActivity::Kind::erase, offset);
    ++erases_;
    const Block& block = blockAt(offset);
    const Strike struck = strike(Operation::erase, offset);
    fillBlock(block, struck.effect);
    if (struck.errorBit) fail(struck.errorBit);
    const bool neverReady = struck.effect == Effect::neverReady;
    startBusy(now, eraseTime(timing_, block.kind), neverReady);
    counts_.eraseEndsAt = neverReady ? UINT64_MAX : readyAt_;
}

void FlashPart::fail(uint8_t errorBit) {
    status_ |= errorBit;
    counts_.part.failed();
}

void FlashPart::weakenAfterErase(const Block& block) {
    for (ArmedFault& a : faults_) {
        const FlashFault& f = a.fault;
        if (f.kind != FlashFaultKind::weak0 || a.spent) continue;
        if (blockAt(f.offset).start != block.start) continue;
        cells_[f.offset] &= static_cast<uint8_t>(~(1u << f.bit));
        if (f.once) a.spent = true;
    }
}

void FlashPart::program(uint32_t offset, uint8_t data, uint64_t now) {
    ++counts_.programmed;
    counts_.part.note(PartActivity::Kind::program, offset);
    const Strike struck = strike(Operation::program, offset);
    // Programming only ever clears bits.
    if (struck.effect == Effect::none) cells_[offset] &= data;
    if (struck.effect == Effect::wrongBit0) cells_[offset] &= data & 0xFE;
    if (struck.errorBit) fail(struck.errorBit);
    startBusy(now, programTime(timing_), struck.effect == Effect::neverReady);
    counts_.eraseEndsAt = 0;
}

}  // namespace sim
