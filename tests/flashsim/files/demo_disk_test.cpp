// SPDX-License-Identifier: GPL-2.0-or-later
// The demo disk over symbolic links under its names: refused without
// --replace; with it each link is replaced by the demo file, and what a link
// names, inside the folder or out of it, is left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

#include "flashsim/files/demo_disk.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class DemoDisk : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(disk / "SUB");
        fs::create_directories(outside);
        std::ofstream(outside / "MINE.BIN") << "outside";
        std::ofstream(disk / "SUB" / "KEPT.BIN") << "inside";
        fs::create_symlink(outside / "MINE.BIN", disk / "NEWBIOS.BIN");
        fs::create_symlink(outside / "NOTHING.TXT", disk / "readme.txt");
        fs::create_symlink("SUB/KEPT.BIN", disk / "WRONG.BIN");
    }
    support::TempFolder root{"demo-disk"};
    fs::path disk = root.path() / "disk", outside = root.path() / "outside";
};

TEST_F(DemoDisk, ReplacesALinkUnderItsNameAndNotWhatItNames) {
    EXPECT_THROW(flashsim::writeDemoDisk(disk, false), std::invalid_argument);
    EXPECT_TRUE(fs::is_symlink(disk / "NEWBIOS.BIN"));

    flashsim::writeDemoDisk(disk, true);
    EXPECT_EQ(slurp(outside / "MINE.BIN"), "outside");
    EXPECT_FALSE(fs::exists(outside / "NOTHING.TXT"));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), {}), 1);
    EXPECT_EQ(slurp(disk / "SUB" / "KEPT.BIN"), "inside");
    for (const char* name : {"NEWBIOS.BIN", "readme.txt", "WRONG.BIN", "TOPHALF.BIN"})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(disk / name))) << name;
    EXPECT_EQ(fs::file_size(disk / "NEWBIOS.BIN"), 131072u);
    EXPECT_EQ(fs::file_size(disk / "WRONG.BIN"), 100000u);
}

}  // namespace
