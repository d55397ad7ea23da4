// SPDX-License-Identifier: GPL-2.0-or-later
// `--screenshot FILE.png`: the text screen as a VGA adapter shows it, 8x16
// glyphs from a console font with a Unicode table, the standard palette.
#pragma once
#include <filesystem>
#include <string>

#include "sim/run/run.h"

namespace flashsim {

constexpr const char* defaultConsoleFont = "/usr/share/consolefonts/Uni2-VGA16.psf.gz";

// Throws std::runtime_error with a clear message for a missing or bad font.
// withStatusLine adds a 26th row: the status line as an interactive run draws
// it below the screen, for the board as the run left it.
void writeScreenshot(const sim::RunResult& result, const std::filesystem::path& png,
                     bool withStatusLine = false,
                     const std::filesystem::path& font = defaultConsoleFont);

}  // namespace flashsim
