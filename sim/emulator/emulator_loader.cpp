// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/emulator/emulator_loader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sim {

namespace {

enum : uint32_t {
    mzSignature = 0x5A4D,
    mzHeaderFields = 0x1C,
    pspParagraphs = 0x10,
    conventionalTop = 0xA0000,
    pageBytes = 512,
    processorPageBytes = 0x1000,
};

uint16_t word(const std::vector<uint8_t>& bytes, size_t at) {
    if (at + 2 > bytes.size()) throw std::runtime_error("truncated MZ executable");
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

uint32_t MzHeader::fileBytes() const {
    uint32_t bytes = uint32_t{pages} * pageBytes;
    if (bytesInLastPage != 0) bytes -= pageBytes - bytesInLastPage;
    return bytes;
}

uint32_t MzHeader::imageBytes() const { return fileBytes() - uint32_t{headerParagraphs} * 16; }

MzHeader parseMzHeader(const std::vector<uint8_t>& exe) {
    if (exe.size() < mzHeaderFields || word(exe, 0) != mzSignature)
        throw std::runtime_error("not an MZ executable");
    MzHeader h;
    h.bytesInLastPage = word(exe, 0x02);
    h.pages = word(exe, 0x04);
    h.relocations = word(exe, 0x06);
    h.headerParagraphs = word(exe, 0x08);
    h.minExtraParagraphs = word(exe, 0x0A);
    h.maxExtraParagraphs = word(exe, 0x0C);
    h.ss = word(exe, 0x0E);
    h.sp = word(exe, 0x10);
    h.ip = word(exe, 0x14);
    h.cs = word(exe, 0x16);
    h.relocationTable = word(exe, 0x18);
    if (h.bytesInLastPage >= pageBytes || h.pages == 0 ||
        uint32_t{h.headerParagraphs} * 16 > h.fileBytes() || h.fileBytes() > exe.size())
        throw std::runtime_error("MZ header sizes do not match the file");
    return h;
}

uint16_t pspSegmentFor(const MzHeader& header) {
    const uint32_t stackTop = (pspParagraphs + uint32_t{header.ss}) * 16 + header.sp;
    const uint32_t stackBottom = stackTop >= programStackBytes ? stackTop - programStackBytes : 0;
    uint16_t psp = programPspSegment;
    while ((uint32_t{psp} * 16 + stackBottom) % processorPageBytes >= 16) ++psp;
    return psp;
}

LoadedProgram placeMz(const std::vector<uint8_t>& exe, const MzHeader& header, uint8_t* ram,
                      uint16_t pspSegment) {
    LoadedProgram program;
    program.pspSegment = pspSegment;
    program.loadSegment = static_cast<uint16_t>(pspSegment + pspParagraphs);
    const uint32_t load = uint32_t{program.loadSegment} * 16;
    const uint32_t imageBytes = header.imageBytes();
    if (load + imageBytes > conventionalTop) throw std::runtime_error("MZ image too large");
    std::memcpy(ram + load, exe.data() + uint32_t{header.headerParagraphs} * 16, imageBytes);

    for (uint32_t i = 0; i < header.relocations; ++i) {
        const size_t entry = header.relocationTable + i * 4u;
        const uint32_t at = load + word(exe, entry) + uint32_t{word(exe, entry + 2)} * 16;
        if (at + 2 > load + imageBytes) throw std::runtime_error("MZ relocation outside the image");
        const uint16_t fixed = static_cast<uint16_t>(ram[at] + (ram[at + 1] << 8) +
                                                     program.loadSegment);
        ram[at] = static_cast<uint8_t>(fixed);
        ram[at + 1] = static_cast<uint8_t>(fixed >> 8);
    }

    program.cs = static_cast<uint16_t>(program.loadSegment + header.cs);
    program.ip = header.ip;
    program.ss = static_cast<uint16_t>(program.loadSegment + header.ss);
    program.sp = header.sp;
    program.workImage = load + (imageBytes + 15) / 16 * 16;
    return program;
}

void sizeMemoryBlock(const MzHeader& header, LoadedProgram& program, uint16_t available) {
    const uint32_t imageEnd = program.workImage / 16;
    if (imageEnd + header.minExtraParagraphs > available)
        throw std::runtime_error("not enough memory for the MZ executable's minimum");
    const uint32_t wanted = imageEnd + header.maxExtraParagraphs;
    program.topParagraph = static_cast<uint16_t>(std::min<uint32_t>(wanted, available));
}

}  // namespace sim
