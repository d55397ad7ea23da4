// SPDX-License-Identifier: GPL-2.0-or-later
// `flashsim --demo-disk DIR`: files a newcomer can try the utility with.
#pragma once
#include <filesystem>

namespace flashsim {

// Creates dir if it is missing. A dir that already holds a file of a demo
// file's name (in any case, as DOS matches names) is refused with
// std::invalid_argument naming them, and nothing is written, unless replace
// is given; then each is written over under the name it has (a symbolic
// link there is replaced by the file, and what it names is left alone).
void writeDemoDisk(const std::filesystem::path& dir, bool replace);

}  // namespace flashsim
