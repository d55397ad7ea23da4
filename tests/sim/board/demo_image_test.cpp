// SPDX-License-Identifier: GPL-2.0-or-later
// The demo BIOS image a board gets when none is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/board/board.h"
#include "sim/board/demo_image.h"

namespace sim {
namespace {

TEST(DemoImage, LooksLikeABios) {
    const auto image = demoFlashImage();
    ASSERT_EQ(image.size(), 0x20000u);
    EXPECT_EQ(image, demoFlashImage());
    const std::vector<uint8_t> jump(image.begin() + 0x1FFF0, image.begin() + 0x1FFF5);
    EXPECT_EQ(jump, (std::vector<uint8_t>{0xEA, 0x5B, 0xE0, 0x00, 0xF0}));
    const std::string boot(image.begin() + 0x1E000, image.end());
    EXPECT_NE(boot.find("Zurari virtual board demo BIOS 1.00"), std::string::npos);
    size_t blank = 0;
    for (uint8_t b : image) blank += b == 0xFF;
    EXPECT_GT(blank, 0x1000u);
    EXPECT_LT(blank, image.size() / 4);
    EXPECT_EQ(Board{BoardConfig{}}.flashContents(), image);
}

}  // namespace
}  // namespace sim
