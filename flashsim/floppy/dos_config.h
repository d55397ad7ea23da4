// SPDX-License-Identifier: GPL-2.0-or-later
// What a boot floppy's CONFIG.SYS and AUTOEXEC.BAT load before the program
// runs: a memory manager, one that puts DOS in virtual-8086 mode (the program
// then refuses to start), or any program that stays resident and takes the
// conventional memory the program needs.
#pragma once
#include <string>
#include <vector>

namespace flashsim {

// One warning line (without "warning: ") for each line of the file that loads
// such a program; file is "CONFIG.SYS" or "AUTOEXEC.BAT", text as on the disk.
std::vector<std::string> startUpLoads(const std::string& file, const std::string& text);

}  // namespace flashsim
