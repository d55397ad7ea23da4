// SPDX-License-Identifier: GPL-2.0-or-later
// What DOS does with an MZ executable before the first instruction: the
// header read, the image placed after the program segment prefix, the
// relocations applied and the memory block sized.
#pragma once
#include <cstdint>
#include <vector>

namespace sim {

// The lowest segment where DOS builds the program segment prefix; the native
// runner builds it there.
enum : uint16_t { programPspSegment = 0x0800 };

// The program's stack: the bytes below SP at entry that it may use.
enum : uint32_t { programStackBytes = 512 };

struct MzHeader {
    uint16_t bytesInLastPage = 0;
    uint16_t pages = 0;
    uint16_t relocations = 0;
    uint16_t headerParagraphs = 0;
    uint16_t minExtraParagraphs = 0;
    uint16_t maxExtraParagraphs = 0;
    uint16_t ss = 0;
    uint16_t sp = 0;
    uint16_t ip = 0;
    uint16_t cs = 0;
    uint16_t relocationTable = 0;

    uint32_t fileBytes() const;       // as the page counts give it
    uint32_t imageBytes() const;      // the load image: file minus header
};

// Throws std::runtime_error for a file that is no MZ executable.
MzHeader parseMzHeader(const std::vector<uint8_t>& exe);

struct LoadedProgram {
    uint16_t pspSegment = 0;
    uint16_t loadSegment = 0;
    uint16_t cs = 0, ip = 0, ss = 0, sp = 0;
    uint32_t workImage = 0;           // linear: the first paragraph after the image
    uint16_t topParagraph = 0;        // first paragraph beyond the memory block
};

// Where the emulated DOS builds the prefix: from programPspSegment up, the
// first segment that puts the bottom of the program's stack in the first
// paragraph of a 4 KiB page, so that the stack's page holds none of the code
// below it, however large the code grows. A processor emulator that checks
// every store for translated code on its page then finds none there.
uint16_t pspSegmentFor(const MzHeader& header);

// Places the image in ram (1 MiB) at pspSegment + 0x10 and applies the
// relocations; throws std::runtime_error when it does not fit below 0xA0000.
LoadedProgram placeMz(const std::vector<uint8_t>& exe, const MzHeader& header, uint8_t* ram,
                      uint16_t pspSegment);

// The block DOS gives: image plus the maximum extra memory, as far as
// `available` (the first paragraph DOS cannot give) allows; throws
// std::runtime_error when even the minimum is not there.
void sizeMemoryBlock(const MzHeader& header, LoadedProgram& program, uint16_t available);

}  // namespace sim
