// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/board/demo_image.h"

#include <cstring>

namespace sim {

namespace {

enum : uint32_t {
    imageBytes = 0x20000,
    resetVector = 0x1FFF0,        // F000:FFF0
    resetTarget = 0x1E05B,        // F000:E05B, inside the boot block
    signatureAt = 0x1E010,
    dateAt = 0x1FFF5,
    modelAt = 0x1FFFE,
};

// Stretches left blank, as a real image has between its modules.
struct Blank {
    uint32_t start, size;
};
constexpr Blank blanks[] = {
    {0x0A000, 0x0800}, {0x13400, 0x1C00}, {0x1B000, 0x1000},
    {0x1D800, 0x0800}, {0x1F800, 0x07F0},
};

// Frequent real-mode opcodes; mixed with varied operands they read like code.
constexpr uint8_t opcodes[] = {0x8B, 0x89, 0xE8, 0xEB, 0x74, 0x75, 0xB8, 0xBA, 0x50, 0x58,
                               0x3C, 0x80, 0xC3, 0xE4, 0xE6, 0x2E, 0x26, 0x8E, 0xFA, 0xFB};

// A small deterministic generator (the same image on every host).
struct Lcg {
    uint32_t state;
    uint8_t next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state >> 24);
    }
};

void fillCode(std::vector<uint8_t>& image) {
    Lcg lcg{0x28F001u};
    for (uint32_t i = 0; i < imageBytes; ++i) {
        const uint8_t r = lcg.next();
        uint8_t b = (r & 3) == 0 ? opcodes[lcg.next() % sizeof opcodes] : lcg.next();
        image[i] = b == 0xFF ? 0x90 : b;
    }
}

void put(std::vector<uint8_t>& image, uint32_t at, const void* bytes, size_t n) {
    std::memcpy(image.data() + at, bytes, n);
}

}  // namespace

std::vector<uint8_t> demoFlashImage() {
    std::vector<uint8_t> image(imageBytes);
    fillCode(image);
    for (const Blank& b : blanks) std::memset(image.data() + b.start, 0xFF, b.size);

    static const char signature[] = "Zurari virtual board demo BIOS 1.00";
    put(image, signatureAt, signature, sizeof signature);
    // The reset entry: cli, cld, then on into the rest of the boot block.
    static const uint8_t entry[] = {0xFA, 0xFC, 0xB0, 0x8F, 0xE6, 0x70};
    put(image, resetTarget, entry, sizeof entry);
    static const uint8_t jumpFar[] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0};  // jmp F000:E05B
    put(image, resetVector, jumpFar, sizeof jumpFar);
    static const char date[] = "06/12/95";
    put(image, dateAt, date, 8);
    image[modelAt] = 0xFC;  // AT-class model byte
    image[modelAt + 1] = 0x00;
    return image;
}

std::vector<uint8_t> demoCmos() {
    std::vector<uint8_t> c(128, 0);
    // Clock in BCD: 12:00:00, Monday 12 June 1995.
    const uint8_t clock[] = {0x00, 0x00, 0x00, 0x00, 0x12, 0x00, 0x02, 0x12, 0x06, 0x95};
    std::memcpy(c.data(), clock, sizeof clock);
    c[0x0A] = 0x26;  // 32.768 kHz time base, 1024 Hz rate
    c[0x0B] = 0x02;  // 24-hour, BCD
    c[0x0D] = 0x80;  // battery good
    c[0x10] = 0x40;  // drive A: 1.44 MB, no drive B:
    c[0x12] = 0xF0;  // hard disk 0: extended type
    c[0x14] = 0x0D;  // one floppy, colour 80x25, coprocessor
    c[0x15] = 0x80;  // 640 KiB base memory
    c[0x16] = 0x02;
    c[0x17] = 0x00;  // 7 MiB extended memory
    c[0x18] = 0x1C;
    c[0x19] = 47;    // user-defined drive type
    c[0x30] = 0x00;
    c[0x31] = 0x1C;
    c[0x32] = 0x19;  // century
    uint16_t sum = 0;
    for (int i = 0x10; i <= 0x2D; ++i) sum = static_cast<uint16_t>(sum + c[i]);
    c[0x2E] = static_cast<uint8_t>(sum >> 8);
    c[0x2F] = static_cast<uint8_t>(sum);
    return c;
}

}  // namespace sim
