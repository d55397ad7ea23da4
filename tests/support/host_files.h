// SPDX-License-Identifier: GPL-2.0-or-later
// What several test programs read of the host: a file's bytes as text, the
// build folder and the flashsim built there.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace support {

// The whole file, empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline const std::string buildFolder = FLASHLDR_BINARY_DIR;
inline const std::filesystem::path builtTool = std::filesystem::path(buildFolder) / "flashsim";

}  // namespace support
