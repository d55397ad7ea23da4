// SPDX-License-Identifier: GPL-2.0-or-later
// A folder of its own for one test, under the system's temporary folder:
// made by mkdtemp, so that no two tests share one even when test programs run
// side by side, and removed with all it holds when the fixture goes (its
// permissions first put back, for a test that took them away).
#pragma once
#include <filesystem>
#include <string>

namespace support {

class TempFolder {
public:
    // what starts the folder's name: "make-floppy" gives make-floppy-XXXXXX.
    explicit TempFolder(const std::string& what);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace support
