// SPDX-License-Identifier: GPL-2.0-or-later
// `--board DIR`: the part's contents and the CMOS RAM kept from one run to the
// next. One run at a time holds the folder (a lock on the folder itself, freed
// by the kernel however the run ends). The two files of one state live in a
// state folder of their own, DIR/state-a or DIR/state-b; the link DIR/current
// names the one in use, and a save switches it in one rename, so the files
// change together or not at all. DIR/flash.bin and DIR/cmos.bin are links
// through current, for reading by hand; a folder from before the state
// folders, with the two files themselves at its top, is still read.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace flashsim {

// The folder's renames, which a test may make fail.
struct FolderCalls {
    std::function<int(const char* from, const char* to)> rename = ::rename;
};

class BoardFolder {
public:
    // Creates the folder if it is missing and takes it for this run; throws
    // std::invalid_argument when another run holds it or it cannot be used.
    explicit BoardFolder(std::filesystem::path dir, FolderCalls calls = {});
    ~BoardFolder();
    BoardFolder(const BoardFolder&) = delete;
    BoardFolder& operator=(const BoardFolder&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

    // What the last save left; none when the folder has no such file yet.
    std::optional<std::vector<uint8_t>> flash() const;
    std::optional<std::vector<uint8_t>> cmos() const;

    // Both files written in full into the spare state folder, synced, then
    // the current link switched to it. On any error std::runtime_error names
    // the file and says what the folder holds now: the last good state, or
    // this run's when only the links beside it could not be made.
    void save(const std::vector<uint8_t>& flash, const std::vector<uint8_t>& cmos) const;

private:
    std::filesystem::path stateDir() const;
    void switchTo(const std::filesystem::path& spare, const std::string& before) const;
    void showThroughCurrent() const;

    std::filesystem::path dir_;
    FolderCalls calls_;
    int lock_ = -1;
};

}  // namespace flashsim
