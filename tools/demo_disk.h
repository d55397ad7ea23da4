// `flashsim --demo-disk DIR`: files a newcomer can try the utility with.
#pragma once
#include <filesystem>

namespace flashsim {

void writeDemoDisk(const std::filesystem::path& dir);

}  // namespace flashsim
