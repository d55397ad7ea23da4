// SPDX-License-Identifier: GPL-2.0-or-later
// The board folder's save with its renames made to fail: whatever fails, the
// folder's two files belong to one state, and the message says which.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "flashsim/files/board_folder.h"
#include "support/floppies.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes flashOf(uint8_t fill) { return Bytes(131072, fill); }
Bytes cmosOf(uint8_t fill) { return Bytes(128, fill); }

// The renames of a save in turn; the one numbered failAt fails with EIO.
flashsim::FolderCalls failingRename(int failAt) {
    auto calls = std::make_shared<int>(0);
    return {[calls, failAt](const char* from, const char* to) {
        if (++*calls == failAt) {
            errno = EIO;
            return -1;
        }
        return ::rename(from, to);
    }};
}

class BoardFolderSave : public ::testing::Test {
protected:
    void saveWell(uint8_t fill) {
        flashsim::BoardFolder(dir).save(flashOf(fill), cmosOf(fill));
    }
    // A save that must fail: its message.
    std::string failedSave(int failAt, uint8_t fill) {
        try {
            flashsim::BoardFolder(dir, failingRename(failAt)).save(flashOf(fill), cmosOf(fill));
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        ADD_FAILURE() << "the save did not fail";
        return {};
    }
    // The state a fresh run reads, as one fill byte each (0: no file).
    std::pair<int, int> read() const {
        flashsim::BoardFolder folder(dir);
        auto flash = folder.flash();
        auto cmos = folder.cmos();
        return {flash ? (*flash)[0] : 0, cmos ? (*cmos)[0] : 0};
    }
    // What a person reading the folder's top finds.
    std::pair<int, int> byHand() const {
        const Bytes flash = floppies::readHost(dir / "flash.bin"), cmos = floppies::readHost(dir / "cmos.bin");
        return {flash.empty() ? 0 : flash[0], cmos.empty() ? 0 : cmos[0]};
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    support::TempFolder temp{"board-folder"};
    fs::path dir = temp.path() / "board";  // made by the first save
};

const std::vector<std::string> oneState = {"cmos.bin", "current", "flash.bin", "state-a"};

TEST_F(BoardFolderSave, SavesBothFilesThroughOneLink) {
    saveWell(0x11);
    EXPECT_EQ(read(), std::make_pair(0x11, 0x11));
    EXPECT_EQ(byHand(), std::make_pair(0x11, 0x11));
    EXPECT_EQ(entries(), oneState);
    saveWell(0x22);
    EXPECT_EQ(read(), std::make_pair(0x22, 0x22));
    EXPECT_EQ(byHand(), std::make_pair(0x22, 0x22));
    EXPECT_EQ(entries(), (std::vector<std::string>{"cmos.bin", "current", "flash.bin", "state-b"}));
}

// The first rename is the switch of the current link: failing, nothing changed.
TEST_F(BoardFolderSave, FailedSwitchKeepsTheLastState) {
    saveWell(0x11);
    const std::string message = failedSave(1, 0x22);
    EXPECT_NE(message.find("cannot write " + (dir / "current").string() + ": Input/output error"),
              std::string::npos) << message;
    EXPECT_NE(message.find("still holds the board as it was before this run"), std::string::npos)
        << message;
    EXPECT_EQ(read(), std::make_pair(0x11, 0x11));
    EXPECT_EQ(byHand(), std::make_pair(0x11, 0x11));
    EXPECT_EQ(entries(), oneState) << "nothing of the failed save is left";
}

TEST_F(BoardFolderSave, FailedFirstSaveLeavesNoBoard) {
    const std::string message = failedSave(1, 0x22);
    EXPECT_NE(message.find("holds no board yet"), std::string::npos) << message;
    EXPECT_EQ(read(), std::make_pair(0, 0));
    EXPECT_EQ(entries(), std::vector<std::string>{});
}

// A folder of the older kind: the two files at its top, which a run reads
// and the first save replaces by the links.
TEST_F(BoardFolderSave, ReadsAndConvertsTheOlderFolder) {
    fs::create_directories(dir);
    std::ofstream(dir / "flash.bin", std::ios::binary).write(std::string(131072, 0x33).data(), 131072);
    std::ofstream(dir / "cmos.bin", std::ios::binary).write(std::string(128, 0x33).data(), 128);
    std::ofstream(dir / "cmos.bin.new") << "left by an interrupted save";
    EXPECT_EQ(read(), std::make_pair(0x33, 0x33));

    const std::string message = failedSave(1, 0x44);
    EXPECT_NE(message.find("still holds the board as it was before this run"), std::string::npos);
    EXPECT_EQ(read(), std::make_pair(0x33, 0x33));
    EXPECT_EQ(byHand(), std::make_pair(0x33, 0x33));

    saveWell(0x44);
    EXPECT_EQ(read(), std::make_pair(0x44, 0x44));
    EXPECT_EQ(byHand(), std::make_pair(0x44, 0x44));
    EXPECT_EQ(entries(), oneState);
}

// The renames after the switch make the links at the top: failing, the state
// is saved whole and read by the next run, and the message says so.
TEST_F(BoardFolderSave, FailedLinksAtTheTopSayTheBoardIsSaved) {
    fs::create_directories(dir);
    std::ofstream(dir / "flash.bin", std::ios::binary).write(std::string(131072, 0x33).data(), 131072);
    std::ofstream(dir / "cmos.bin", std::ios::binary).write(std::string(128, 0x33).data(), 128);
    for (int failAt : {2, 3}) {
        const std::string message = failedSave(failAt, 0x55);
        EXPECT_NE(message.find("holds this run's board in " + (dir / "current").string()),
                  std::string::npos) << message;
        EXPECT_EQ(read(), std::make_pair(0x55, 0x55)) << failAt;
    }
    saveWell(0x66);
    EXPECT_EQ(byHand(), std::make_pair(0x66, 0x66));
}

// A link edited by hand never leads the save to delete outside the folder.
TEST_F(BoardFolderSave, OnlyItsOwnStateFoldersAreRemoved) {
    const fs::path outside = dir.string() + "-outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep") << "keep";
    saveWell(0x11);
    fs::remove(dir / "current");
    fs::create_directory_symlink(outside, dir / "current");
    saveWell(0x22);
    EXPECT_TRUE(fs::exists(outside / "keep"));
    EXPECT_EQ(read(), std::make_pair(0x22, 0x22));
    fs::remove_all(outside);
}

}  // namespace
