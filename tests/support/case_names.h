// SPDX-License-Identifier: GPL-2.0-or-later
// Names of parameterised cases from the cases' own words: the text with each
// character a test name cannot hold made '_', so that a name reads as its
// case does and is the same in every build.
#pragma once
#include <cctype>
#include <string>

namespace support {

inline std::string caseName(const std::string& text) {
    if (text.empty()) return "Empty";
    std::string name;
    for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

}  // namespace support
