// SPDX-License-Identifier: GPL-2.0-or-later
// The key codes the terminal types that no script token reaches.
#include <gtest/gtest.h>

#include "sim/services/bios_keys.h"

namespace sim {
namespace {

TEST(BiosKeys, FunctionKeysRunOnPastTenAtTheirOwnCodes) {
    const std::pair<int, uint16_t> table[] = {
        {1, 0x3B00}, {2, 0x3C00}, {10, 0x4400}, {11, 0x8500}, {12, 0x8600}};
    for (auto [n, code] : table) EXPECT_EQ(functionKeyCode(n), code) << "F" << n;
}

TEST(BiosKeys, CtrlWithALetterIsItsScanCodeAndControlCharacter) {
    const std::pair<char, uint16_t> table[] = {
        {'A', 0x1E01}, {'a', 0x1E01}, {'H', 0x2308}, {'m', 0x320D}, {'Z', 0x2C1A}};
    for (auto [letter, code] : table) EXPECT_EQ(ctrlLetterCode(letter), code) << letter;
}

TEST(BiosKeys, GreyCursorKeysCarryE0) {
    EXPECT_EQ(cursorKeyCode(scanPageUp, true), 0x49E0);
    EXPECT_EQ(cursorKeyCode(scanPageDown, false), 0x5100);
}

}  // namespace
}  // namespace sim
