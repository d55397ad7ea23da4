// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/services/fault_option.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/case_names.h"

namespace sim {
namespace {

// One row of the flash table: the option text and the value expected in each field of the fault it
// makes. A field the text does not mention is expected to be zero or false, so
// erase-error@nth:3,once wants offset 0, bit 0, nth 3 and once true.
struct FlashOptionCase {
    const char* option;
    FlashFaultKind kind;
    uint32_t offset;
    uint8_t bit;
    // Zero stands for no count given; it cannot be asked for, since erase-error@nth:0 is among the
    // rejected options.
    uint32_t nth;
    bool once;
};

class FlashFaultOption : public ::testing::TestWithParam<FlashOptionCase> {};

// A flash option must add one fault to the board configuration and nothing to the disk list, so
// addFault has to sort the two families itself.
TEST_P(FlashFaultOption, Parses) {
    const FlashOptionCase& c = GetParam();
    BoardConfig config;
    std::vector<DiskFault> disk;
    addFault(config, disk, c.option);
    ASSERT_EQ(config.flashFaults.size(), 1u);
    EXPECT_TRUE(disk.empty());
    const FlashFault& f = config.flashFaults[0];
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.offset, c.offset);
    EXPECT_EQ(f.bit, c.bit);
    EXPECT_EQ(f.nth, c.nth);
    EXPECT_EQ(f.once, c.once);
}

using K = FlashFaultKind;
// Numbers are decimal or, after 0x or 0X, hexadecimal: 100 stays 100 and 0X10 is 16. The option
// text also becomes the test's name, and GoogleTest refuses duplicate names, so two options that
// differ just in punctuation cannot both stand here.
INSTANTIATE_TEST_SUITE_P(
    Config, FlashFaultOption,
    ::testing::Values(FlashOptionCase{"erase-error@0x1C000", K::eraseError, 0x1C000, 0, 0, false},
                      FlashOptionCase{"erase-error@nth:3,once", K::eraseError, 0, 0, 3, true},
                      FlashOptionCase{"erase-timeout@100", K::eraseTimeout, 100, 0, 0, false},
                      FlashOptionCase{"erase-broken@0x1E000", K::eraseBroken, 0x1E000, 0, 0, false},
                      FlashOptionCase{"erase-half@0x1C000,once", K::eraseHalf, 0x1C000, 0, 0, true},
                      FlashOptionCase{"program-error@0x1FFFF,once", K::programError, 0x1FFFF, 0, 0,
                                    true},
                      FlashOptionCase{"program-timeout@0X10", K::programTimeout, 0x10, 0, 0, false},
                      FlashOptionCase{"vpp-low", K::vppLow, 0, 0, 0, false},
                      FlashOptionCase{"stuck0@0x1E000:7", K::stuck0, 0x1E000, 7, 0, false},
                      FlashOptionCase{"stuck1@5:0,once", K::stuck1, 5, 0, 0, true},
                      FlashOptionCase{"program-wrong@0xabc", K::programWrong, 0xABC, 0, 0, false},
                      FlashOptionCase{"weak0@0x20:0x3", K::weak0, 0x20, 3, 0, false},
                      FlashOptionCase{"flaky@0x1D000:7", K::flaky, 0x1D000, 7, 0, false},
                      FlashOptionCase{"boot-locked,once", K::bootLocked, 0, 0, 0, true}),
    [](const auto& info) { return support::caseName(info.param.option); });

struct DiskOptionCase {
    const char* option;
    DiskFaultKind kind;
    uint64_t bytes;
    const char* name;
    uint32_t nth;
    bool once;
};

class DiskFaultOption : public ::testing::TestWithParam<DiskOptionCase> {};

// Checks the opposite routing from the flash test: one entry in the disk list, and a board
// configuration left without faults.
TEST_P(DiskFaultOption, Parses) {
    const DiskOptionCase& c = GetParam();
    BoardConfig config;
    std::vector<DiskFault> disk;
    addFault(config, disk, c.option);
    ASSERT_EQ(disk.size(), 1u);
    const DiskFault& f = disk[0];
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.bytes, c.bytes);
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(f.nth, c.nth);
    EXPECT_EQ(f.once, c.once);
    EXPECT_TRUE(config.flashFaults.empty());
}

using Disk = DiskFaultKind;
// A colon follows the word here, and write-error puts its byte count behind an @, so
// write-error:B.BIN@65536 splits into B.BIN and 65536. The star is stored as it stands, and the
// doubled backslash is C++ escaping for one in the name.
INSTANTIATE_TEST_SUITE_P(
    Config, DiskFaultOption,
    ::testing::Values(DiskOptionCase{"disk-full:0x8000", Disk::diskFull, 0x8000, "", 0, false},
                      DiskOptionCase{"disk-full:0,once", Disk::diskFull, 0, "", 0, true},
                      DiskOptionCase{"short-read:BIOS.BIN", Disk::shortRead, 0, "BIOS.BIN", 0, false},
                      DiskOptionCase{"critical:BACKUP.ROM,once", Disk::critical, 0, "BACKUP.ROM", 0, true},
                      DiskOptionCase{"delete-error:*", Disk::deleteError, 0, "*", 0, false},
                      DiskOptionCase{"delete-error:nth:2,once", Disk::deleteError, 0, "", 2, true},
                      DiskOptionCase{"rename-error:SUB\\B.BIN", Disk::renameError, 0, "SUB\\B.BIN", 0, false},
                      DiskOptionCase{"rename-error:nth:0x10", Disk::renameError, 0, "", 16, false},
                      DiskOptionCase{"write-error:B.BIN@65536", Disk::writeError, 65536, "B.BIN", 0, false},
                      DiskOptionCase{"write-error:*@0,once", Disk::writeError, 0, "*", 0, true},
                      DiskOptionCase{"close-error:*", Disk::closeError, 0, "*", 0, false}),
    [](const auto& info) { return support::caseName(info.param.option); });

class BadFaultOption : public ::testing::TestWithParam<const char*> {};

TEST_P(BadFaultOption, IsRejectedWithAOneLineReason) {
    BoardConfig config;
    std::vector<DiskFault> disk;
    try {
        addFault(config, disk, GetParam());
        // FAIL returns from the test without throwing, so an accepted option skips the handler and
        // the checks at the end. An exception of another type is not caught here and fails the
        // test through GoogleTest.
        FAIL() << "accepted " << GetParam();
    } catch (const std::invalid_argument& e) {
        const std::string what = e.what();
        EXPECT_FALSE(what.empty());
        EXPECT_EQ(what.find('\n'), std::string::npos);
    }
    // Rejection must leave both lists empty, even when the text goes wrong late, as in
    // program-wrong@1,twice.
    EXPECT_TRUE(config.flashFaults.empty());
    EXPECT_TRUE(disk.empty());
}

// Several rows sit just past a limit that the tables above accept: offset 0x20000 after 0x1FFFF,
// bit 8 after 7. Others swap the separators, as in erase-broken:0x10 and disk-full@5, or leave a
// part out, as in write-error:@5, which has no name.
INSTANTIATE_TEST_SUITE_P(Config, BadFaultOption,
                         ::testing::Values("", "melt", "erase-error", "erase-error@",
                                           "erase-error@0x20000", "erase-error@nth:0",
                                           "stuck0@5", "stuck0@5:8", "weak0@0x1FFFF:x",
                                           "program-error@12a", "vpp-low@3", "disk-full:",
                                           "disk-full:-1", "critical:", "short-read:,once",
                                           "delete-error:", "delete-error:nth:0",
                                           "rename-error:nth:x", "write-error:B.BIN",
                                           "write-error:B.BIN@", "write-error:@5",
                                           "close-error:", "close-error",
                                           "erase-timeout@0x", "program-wrong@1,twice",
                                           "erase-broken:0x10", "erase-half", "disk-full@5",
                                           "boot-locked:1", "stuck0:5:1"),
                         [](const auto& info) { return support::caseName(info.param); });

}  // namespace
}  // namespace sim
