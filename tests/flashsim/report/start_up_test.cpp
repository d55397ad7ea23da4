// SPDX-License-Identifier: GPL-2.0-or-later
// The start-up follower on chains of jumps at the top of the part: each chain
// ends in its verdict, and the report for people and for scripts is made
// whatever the chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "flashsim/report/start_up.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t top = 0x1FFF0;

// A part of code bytes (0x90) with `code` at its top 16 bytes, filler after it.
Bytes partWith(const Bytes& code) {
    Bytes part(0x20000, 0x90);
    for (size_t i = 0; i < 16; ++i) part[top + i] = i < code.size() ? code[i] : 0x20;
    return part;
}

struct ChainCase {
    const char* name;
    Bytes code;
    std::vector<uint32_t> jumpsAt;  // where each jump of the chain runs
    const char* fault;              // a piece of the verdict; nullptr: it starts
};

void PrintTo(const ChainCase& c, std::ostream* out) { *out << c.name; }

const ChainCase chainCases[] = {
    {"FarIntoCode", {0xEA, 0x5B, 0xE0, 0x00, 0xF0}, {top}, nullptr},
    // FFFF:0005 is the byte after the far jump; IP then runs past the
    // segment's end, above 1 MiB, where the part is not.
    {"FarThenNearOutOfTheSegment", {0xEA, 0x05, 0x00, 0xFF, 0xFF, 0xE9, 0x10, 0x00},
     {top, top + 5}, "its near jump at 0x1FFF5 leads to FFFF:0018 (linear 0x100008), outside"},
    {"FarThenShortOutOfTheSegment", {0xEA, 0x05, 0x00, 0xFF, 0xFF, 0xEB, 0x10}, {top, top + 5},
     "its short jump at 0x1FFF5 leads to FFFF:0017 (linear 0x100007), outside"},
    {"FarThenNearFarOutOfTheSegment", {0xEA, 0x05, 0x00, 0xFF, 0xFF, 0xE9, 0x00, 0xF0},
     {top, top + 5}, "its near jump at 0x1FFF5 leads to FFFF:F008 (linear 0x10EFF8), outside"},
    // From segment FFFF a short jump back lands on the far jump, which leads
    // to the same place again.
    {"FarThenShortBackToIt", {0xEA, 0x05, 0x00, 0xFF, 0xFF, 0xEB, 0xF9}, {top, top + 5, top},
     "its far jump at 0x1FFF0 jumps back to the jump at 0x1FFF5"},
    // F000 reaches the part as reset's segment does: the loop is seen at once.
    {"ShortToFarToTheShort", {0xEB, 0x03, 0x20, 0x20, 0x20, 0xEA, 0xF0, 0xFF, 0x00, 0xF0},
     {top, top + 5}, "its far jump at 0x1FFF5 jumps back to the jump at 0x1FFF0"},
    {"FarToItself", {0xEA, 0xF0, 0xFF, 0x00, 0xF0}, {top}, "its far jump at 0x1FFF0 jumps to itself"},
    {"NearWrapsIntoTheShownTop", {0xE9, 0x0D, 0x00}, {top}, nullptr},  // IP 0x0000: offset 0x10000
    {"FarIntoTheBlank", {0xEA, 0x00, 0x00, 0x00, 0xF0}, {top}, "where the part will be blank"},
    {"NoJump", {0x90}, {}, "its first instruction (part offset 0x1FFF0, address 0xFFFFFFF0) is no jump"},
};

class StartUpChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(StartUpChain, EndsInItsVerdict) {
    const ChainCase& c = GetParam();
    Bytes part = partWith(c.code);
    if (std::string(c.name) == "FarIntoTheBlank") part[0x10000] = part[0x10001] = 0xFF;
    const flashsim::StartUpCheck check = flashsim::checkStartUp(part, 0);
    std::vector<uint32_t> at;
    for (const flashsim::StartUpJump& jump : check.jumps) at.push_back(jump.at);
    EXPECT_EQ(at, c.jumpsAt);
    ASSERT_EQ(check.fault.has_value(), c.fault != nullptr) << check.fault.value_or("no fault");
    if (c.fault) {
        EXPECT_NE(check.fault->find(c.fault), std::string::npos) << *check.fault;
    }
    const flashsim::StartUpReport told = flashsim::reportStartUp(check, part);
    EXPECT_EQ(told.facts.size(), std::max<size_t>(1, check.jumps.size()));
    EXPECT_EQ(told.report["startsMachine"], !check.fault);
    if (!check.jumps.empty()) {
        EXPECT_EQ(told.report["jumps"].size(), check.jumps.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, StartUpChain, ::testing::ValuesIn(chainCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
