// SPDX-License-Identifier: GPL-2.0-or-later
// A temporary host folder per test, the drive C:\ of a simulated DOS.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_folder.h"

namespace sim::testing {

struct TempFolder : support::TempFolder {
    TempFolder() : support::TempFolder("simdos") {}
};

inline void writeHostFile(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

inline std::string readHostFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace sim::testing
