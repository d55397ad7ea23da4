// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/services/bios_keys.h"

namespace sim {

namespace {

// Scan code of the key that gives each printable character on a US keyboard
// (Shift is implied by the character itself), indexed by character - 0x20.
constexpr uint8_t printableScanCodes[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

constexpr uint8_t keypadDigitScanCodes[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                              0x4C, 0x4D, 0x47, 0x48, 0x49};
constexpr uint8_t greyKeyCharacter = 0xE0;
constexpr uint16_t firstFunctionKey = 0x3B00;  // F1 to F10 in a row
constexpr uint16_t eleventhFunctionKey = 0x8500;  // F11 and F12 came later

}  // namespace

uint16_t keyCodeOfChar(char c) {
    auto u = static_cast<unsigned char>(c);
    if (u < ' ' || u > '~') return 0;
    return static_cast<uint16_t>(printableScanCodes[u - ' '] << 8 | u);
}

uint16_t ctrlLetterCode(char letter) {
    const char upper = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    return static_cast<uint16_t>((keyCodeOfChar(upper) & 0xFF00) | (upper - 'A' + 1));
}

uint16_t cursorKeyCode(uint8_t scan, bool grey) {
    return static_cast<uint16_t>(scan << 8 | (grey ? greyKeyCharacter : 0));
}

uint16_t keypadDigitCode(int digit) {
    return static_cast<uint16_t>(keypadDigitScanCodes[digit] << 8 | ('0' + digit));
}

uint16_t functionKeyCode(int n) {
    if (n <= 10) return static_cast<uint16_t>(firstFunctionKey + ((n - 1) << 8));
    return static_cast<uint16_t>(eleventhFunctionKey + ((n - 11) << 8));
}

}  // namespace sim
