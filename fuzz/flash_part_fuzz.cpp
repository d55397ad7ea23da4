// SPDX-License-Identifier: GPL-2.0-or-later
// The 28F001 model fed arbitrary command and data streams, with faults and a
// timing profile from the input. The model is checked only through what it
// shows: its contents, its reads and its counts.
// - Contents change only on a counted program or erase. A program changes at
//   most its own byte and only ever clears bits; an erase changes at most its
//   own block, to all ones apart from the bits a weak0 fault in that block
//   clears again, or (an erase fault that strikes after the part's algorithm
//   began: broken, half, time-out) to zeros where it stopped.
// - A read counted as a status read gives only the bits the status register
//   defines (ready, erase error, program error, Vpp low).
// - Back in read-array mode, reads give the contents, apart from stuck and
//   flaky bits; a part that a time-out holds busy reads its status instead.
//
// Input: a header, then 4-byte operations.
//   header: flags (bit 0 typical timing, bit 1 bottom-boot part, bits 2-4
//           how many faults), then 5 bytes per fault: kind, offset (3 bytes,
//           bits 0-16 the offset, bits 17-19 the bit, bit 20 once), nth.
//   operation: opcode, offset (2 bytes, with opcode bit 4 as offset bit 16),
//           value. Opcode bits 0-2: 0-2 write value, 3 read byte, 4 read
//           word, 5 read dword, 6 let time pass (value times 10 ms), 7 the
//           return to read array and a read compared with the contents.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sim/board/board.h"
#include "sim/board/flash_part.h"

namespace {

using sim::FlashFault;
using sim::FlashFaultKind;
namespace flash = sim::flash;

[[noreturn]] void fail(const char* what, uint32_t offset) {
    std::fprintf(stderr, "flash part fault: %s (offset 0x%05X)\n", what, offset);
    std::abort();
}

enum : uint8_t {
    definedStatusBits = flash::statusReady | flash::statusErrorBits,
    faultKinds = 13,
    headerFaultBytes = 5,
};

enum : uint64_t {
    oneSecondUs = 1'000'000,
    tenMsUs = 10'000,
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), left_(size) {}
    bool empty() const { return left_ == 0; }
    uint8_t byte() {
        if (left_ == 0) return 0;
        --left_;
        return *data_++;
    }

private:
    const uint8_t* data_;
    size_t left_;
};

std::vector<FlashFault> readFaults(Reader& in, unsigned count) {
    std::vector<FlashFault> faults;
    for (unsigned i = 0; i < count; ++i) {
        FlashFault f{};
        f.kind = static_cast<FlashFaultKind>(in.byte() % faultKinds);
        uint32_t packed = in.byte() | in.byte() << 8 | in.byte() << 16;
        f.offset = packed & (flash::partBytes - 1);
        f.bit = static_cast<uint8_t>((packed >> 17) & 7);
        f.once = (packed >> 20) & 1;
        uint8_t nth = in.byte();
        if (f.kind == FlashFaultKind::eraseError) f.nth = nth & 3;  // 0: by offset
        faults.push_back(f);
    }
    return faults;
}

// The bits a stuck or flaky fault at offset may change in what a read shows.
uint8_t stuckBits(const std::vector<FlashFault>& faults, uint32_t offset) {
    uint8_t mask = 0;
    for (const FlashFault& f : faults)
        if ((f.kind == FlashFaultKind::stuck0 || f.kind == FlashFaultKind::stuck1 ||
             f.kind == FlashFaultKind::flaky) &&
            f.offset == offset)
            mask |= static_cast<uint8_t>(1u << f.bit);
    return mask;
}

// The bits a weak0 fault clears again after an erase of block.
uint8_t weakBits(const std::vector<FlashFault>& faults, uint32_t offset) {
    uint8_t mask = 0;
    for (const FlashFault& f : faults)
        if (f.kind == FlashFaultKind::weak0 && f.offset == offset) mask |= static_cast<uint8_t>(1u << f.bit);
    return mask;
}

// An erase fault in the block holding offset may leave zeros there.
bool mayLeaveZeros(const std::vector<FlashFault>& faults, const flash::Block& block) {
    for (const FlashFault& f : faults)
        if ((f.kind == FlashFaultKind::eraseBroken || f.kind == FlashFaultKind::eraseHalf ||
             f.kind == FlashFaultKind::eraseTimeout) &&
            f.offset - block.start < block.size)
            return true;
    return false;
}

bool hasTimeout(const std::vector<FlashFault>& faults) {
    for (const FlashFault& f : faults)
        if (f.kind == FlashFaultKind::eraseTimeout || f.kind == FlashFaultKind::programTimeout)
            return true;
    return false;
}

// A recognisable image, so that changes show: neither all ones nor all zeros.
const std::vector<uint8_t>& startImage() {
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> bytes(flash::partBytes);
        for (uint32_t i = 0; i < flash::partBytes; ++i) bytes[i] = static_cast<uint8_t>(i * 0x9D + (i >> 8));
        return bytes;
    }();
    return image;
}

struct Harness {
    std::vector<FlashFault> faults;
    sim::BoardCounts counts;
    sim::FlashPart part;
    std::vector<uint8_t> before;  // the contents as of the last write
    uint64_t now = 0;

    Harness(const std::vector<uint8_t>& image, uint16_t partId, sim::TimingProfile timing,
            std::vector<FlashFault> f)
        : faults(f), part(image, partId, timing, std::move(f), counts), before(image) {}

    void write(uint32_t offset, uint8_t value) {
        uint64_t programmed = counts.programmed;
        size_t erases = counts.eraseAddresses.size();
        part.write(offset, value, now);
        ++now;
        bool programCounted = counts.programmed != programmed;
        bool eraseCounted = counts.eraseAddresses.size() != erases;
        if (counts.programmed - programmed > 1 || counts.eraseAddresses.size() - erases > 1)
            fail("one write counted as more than one operation", offset);
        if (programCounted && eraseCounted) fail("one write counted as program and erase", offset);
        if (eraseCounted && counts.eraseAddresses.back() != flash::windowBase + offset)
            fail("erase counted at another address", offset);
        const std::vector<uint8_t>& after = part.contents();
        if (after.size() != flash::partBytes) fail("contents changed size", offset);
        if (after != before) checkChange(offset, value, programCounted, eraseCounted);
        // With no fault armed, every counted operation must take effect.
        if (faults.empty() && programCounted && after[offset] != (before[offset] & value))
            fail("a program without faults did not give old AND data", offset);
        if (faults.empty() && eraseCounted) checkErased(offset);
        before = after;
    }

    void checkErased(uint32_t offset) {
        const flash::Block& block = part.blockAt(offset);
        for (uint32_t i = block.start; i < block.start + block.size; ++i)
            if (part.contents()[i] != 0xFF) fail("an erase without faults left a cleared bit", i);
    }

    // Equal to before outside [from, to).
    bool sameOutside(uint32_t from, uint32_t to) const {
        const uint8_t* now = part.contents().data();
        const uint8_t* was = before.data();
        return std::memcmp(now, was, from) == 0 &&
               std::memcmp(now + to, was + to, flash::partBytes - to) == 0;
    }

    void checkChange(uint32_t offset, uint8_t value, bool programCounted, bool eraseCounted) {
        const std::vector<uint8_t>& after = part.contents();
        if (programCounted) {
            if (!sameOutside(offset, offset + 1)) fail("a program changed another byte", offset);
            if (after[offset] & ~before[offset]) fail("a program set a bit", offset);
            if (after[offset] & ~value) fail("a program left a bit its data clears", offset);
            return;
        }
        if (!eraseCounted) fail("contents changed without a counted program or erase", offset);
        const flash::Block& block = part.blockAt(offset);
        if (!sameOutside(block.start, block.start + block.size)) fail("an erase changed another block", offset);
        if (mayLeaveZeros(faults, block)) {
            for (uint32_t i = block.start; i < block.start + block.size; ++i)
                if (after[i] != 0x00 && (after[i] | weakBits(faults, i)) != 0xFF)
                    fail("a stopped erase left neither zeros nor ones", i);
            return;
        }
        for (uint32_t i = block.start; i < block.start + block.size; ++i)
            if ((after[i] | weakBits(faults, i)) != 0xFF) fail("an erase left a cleared bit", i);
    }

    void read(uint32_t offset, int width) {
        uint64_t statusReads = counts.statusReads;
        uint32_t value = part.read(offset, width, now);
        ++now;
        if (counts.statusReads - statusReads > 1) fail("one read counted twice", offset);
        if (counts.statusReads == statusReads) return;
        for (int i = 0; i < width; ++i)
            if ((value >> (8 * i)) & 0xFF & ~definedStatusBits) fail("status with undefined bits", offset);
    }

    // Past any busy time, two Read Array commands leave the part in read-array
    // mode whatever it was doing: the first may be taken as data or as a
    // wrong confirm, the second then is a command.
    void compareArray(uint32_t offset) {
        for (int i = 0; i < 2; ++i) {
            now += oneSecondUs;
            write(offset, flash::cmdReadArray);
        }
        now += oneSecondUs;
        const uint64_t statusReads = counts.statusReads;
        uint8_t shown = static_cast<uint8_t>(part.read(offset, 1, now));
        if (counts.statusReads != statusReads && hasTimeout(faults)) return;  // still busy
        uint8_t held = part.contents()[offset];
        if ((shown ^ held) & ~stuckBits(faults, offset)) fail("read array differs from the contents", offset);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    uint8_t flags = in.byte();
    sim::TimingProfile timing = (flags & 1) ? sim::TimingProfile::typical : sim::TimingProfile::instant;
    uint16_t partId = (flags & 2) ? 0x9589 : 0x9489;
    std::vector<FlashFault> faults = readFaults(in, (flags >> 2) & 7);

    Harness h(startImage(), partId, timing, faults);

    while (!in.empty()) {
        uint8_t op = in.byte();
        uint32_t offset = (in.byte() | in.byte() << 8 | (op & 0x10) << 12) & (flash::partBytes - 1);
        uint8_t value = in.byte();
        switch (op & 7) {
        case 0: case 1: case 2: h.write(offset, value); break;
        case 3: h.read(offset, 1); break;
        case 4: h.read(offset, 2); break;
        case 5: h.read(offset, 4); break;
        case 6: h.now += uint64_t{value} * tenMsUs; break;
        case 7: h.compareArray(offset); break;
        }
    }
    return 0;
}
