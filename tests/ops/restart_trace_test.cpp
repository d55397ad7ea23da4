// SPDX-License-Identifier: GPL-2.0-or-later
// The restart after a successful upload, port by port from the trace: both
// floppy controllers held in reset, the CMOS cleared above the clock with the
// NMI masked, the 8042 drained, a fresh key byte awaited, then the reset.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "sim/run/run.h"
#include "support/temp_folder.h"
#include "support/two_targets.h"

namespace {

std::vector<std::string> tracedUpload() {
    const support::TempFolder temp("restart-trace");
    const std::filesystem::path& disk = temp.path();
    std::vector<uint8_t> image = scenario::patternImage(7, 1024);
    std::ofstream(disk / "A.BIN", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

    std::FILE* file = std::tmpfile();
    sim::RunOptions options;
    options.disk = disk;
    options.keys = std::string(scenario::acceptRiskKeys) + " 3 Enter \"A.BIN\" Enter y Space";
    options.trace = file;
    sim::RunResult result = sim::runProgram(options);
    EXPECT_EQ(std::string(sim::runEndName(result.end)), "reset");

    std::vector<std::string> lines;
    std::rewind(file);
    char line[128];
    while (std::fgets(line, sizeof line, file)) {
        std::string text(line);
        text.pop_back();
        if (text.rfind("#", 0) != 0) lines.push_back(text);
    }
    std::fclose(file);
    return lines;
}

std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

TEST(RestartTrace, FloppiesCmosDrainKeyAndReset) {
    std::vector<std::string> lines = tracedUpload();
    size_t at = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "out8 0x3F2 0x00") at = i;
    ASSERT_GT(at, 0u) << "no floppy reset in the trace";

    std::vector<std::string> expected = {"out8 0x3F2 0x00", "out8 0x372 0x00"};
    for (unsigned index = 0x8E; index <= 0xFF; ++index) {
        if (index == 0xB2) continue;  // the century byte is kept
        for (const std::string& line : {"out8 0x70 " + hexByte(index), std::string("delay"),
                                        std::string("out8 0x71 0x00"), std::string("delay")})
            expected.push_back(line);
    }
    // Nothing waits in the 8042: one look, then the wait, until the key's byte.
    std::vector<std::string> tail = {"in8 0x64 -> 0x14", "delay", "in8 0x64 -> 0x14", "delay",
                                     "in8 0x64 -> 0x15", "delay",
                                     "out8 0xCF9 0x00",  "delay", "out8 0xCF9 0x06"};
    expected.insert(expected.end(), tail.begin(), tail.end());
    std::vector<std::string> actual(lines.begin() + static_cast<long>(at), lines.end());
    EXPECT_EQ(actual, expected);
    EXPECT_EQ((expected.size() - 2 - tail.size()) / 4, 113u);
}

}  // namespace
