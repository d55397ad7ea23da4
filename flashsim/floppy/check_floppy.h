// SPDX-License-Identifier: GPL-2.0-or-later
// A floppy for the machine that exists already, an image file or a floppy
// written and read back through its device, judged as --make-floppy judges
// the one it writes: only the floppy's own sectors are read (a device or a
// file may hold more), and nothing is ever written to it.
#pragma once
#include <string>

#include "flashsim/floppy/make_floppy.h"

namespace flashsim {

struct ToolOptions;

// Judges tool.checkFloppy's floppy, with its second path the image the
// floppy should carry byte for byte. Throws std::invalid_argument or
// std::runtime_error for a bad command line or an unreadable floppy (exit 2).
FloppyReport checkFloppy(const ToolOptions& tool);

// The options that may come with --check-floppy.
bool checkFloppyTakes(const std::string& option);

}  // namespace flashsim
