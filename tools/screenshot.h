// `--screenshot FILE.png`: the text screen as a VGA adapter shows it, 8x16
// glyphs from a console font with a Unicode table, the standard palette.
#pragma once
#include <filesystem>

#include "sim/run.h"

namespace flashsim {

constexpr const char* defaultConsoleFont = "/usr/share/consolefonts/Uni2-VGA16.psf.gz";

// Throws std::runtime_error with a clear message for a missing or bad font.
void writeScreenshot(const sim::RunResult& result, const std::filesystem::path& png,
                     const std::filesystem::path& font = defaultConsoleFont);

}  // namespace flashsim
