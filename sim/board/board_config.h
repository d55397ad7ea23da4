// SPDX-License-Identifier: GPL-2.0-or-later
// What a virtual board looks like at power-on, as the board tool's options set it.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

enum class TimingProfile { instant, typical };
enum class KbcFault { none, never, data };

enum class FlashFaultKind {
    eraseError,      // at offset, or at the nth erase of the run
    eraseTimeout,
    programError,
    programTimeout,
    vppLow,
    stuck0,
    stuck1,
    programWrong,
    weak0,
    flaky,           // a bit that reads wrong at every other read
    bootLocked,
    eraseBroken,     // the erase algorithm stopped after programming the block to zeros
    eraseHalf,       // it stopped half way: the first half erased, the second at zeros
};

struct FlashFault {
    FlashFaultKind kind;
    uint32_t offset = 0;   // part offset 0 to 0x1FFFF
    uint8_t bit = 0;       // stuck0, stuck1, weak0, flaky
    uint32_t nth = 0;      // eraseError by count (1-based); 0 when by offset
    bool once = false;
};

// The top of the conventional memory DOS hands out: 0xA000, or, where DOS
// links upper memory into its chain (MS-DOS 5 and 6 with DOS=UMB), 0x9FFF,
// the paragraph that holds DOS's own block reaching over to upper memory.
enum : uint16_t { conventionalMemoryTop = 0xA000, upperMemoryLinkTop = 0x9FFF };

struct BoardConfig {
    std::vector<uint8_t> flash;            // 131,072 bytes; empty: the demo image
    uint16_t partId = 0x9489;              // device code high, manufacturer low
    uint32_t bridgeId = 0x122E8086;
    uint8_t xbcs = 0x03;
    std::optional<uint16_t> device8Vendor;
    uint32_t cf8 = 0;
    bool protectedMode = false;
    std::optional<uint16_t> spareParas;    // none: the block reaches the memory top
    uint16_t memoryTop = conventionalMemoryTop;  // or upperMemoryLinkTop: DOS's link at 0x9FFF
    uint8_t equipment = 0x20;
    uint8_t videoMode = 3;
    KbcFault kbc = KbcFault::none;
    TimingProfile timing = TimingProfile::instant;
    std::vector<FlashFault> flashFaults;
    std::optional<std::vector<uint8_t>> cmos;  // 128 bytes kept by a board folder
};

// A machine with the monochrome adapter: the equipment byte's video bits say
// so, and the BIOS has left mode 7 in force.
void useMonochromeAdapter(BoardConfig& config);

}  // namespace sim
