// SPDX-License-Identifier: GPL-2.0-or-later
// How an interactive run ended, told as a person would say it, and what the
// part holds when that is news: left in the middle of a rewrite, or changed
// from what it held at the start of the run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/run/run.h"

namespace flashsim {

struct Leaving {
    bool left = false;          // F12, or the terminal went away
    bool whileWaiting = false;  // the program was waiting for a key then
};

// "left at the menu", "left during the upload", "the machine was reset".
std::string endingWords(const sim::RunResult& result, const Leaving& leaving);

// True when the run was left while the program erased or programmed the part
// (an upload or its restoration), so that the part may hold neither image.
bool leftInTheMiddleOfARewrite(const sim::RunResult& result, const Leaving& leaving);

// The part a successful upload of the file the program read last before the
// part last changed would leave (the file at the top, 0xFF below); empty when
// the part has not changed since a file was read, or the file could not be
// uploaded.
std::vector<uint8_t> newImageOf(const sim::RunResult& result);

// What the part holds at the end, against `before` (the part at the start of
// the run) and the new image (newImageOf), a sentence a line; empty when there
// is nothing to tell: the run was not left in the middle of a rewrite and the
// part holds what it held at the start, or the machine was reset after an
// upload (its summary gives the part's checksum).
std::vector<std::string> partLines(const sim::RunResult& result, const Leaving& leaving,
                                   const std::vector<uint8_t>& before);

// A message as lines of at most `width` columns, broken between words; every
// line after the first starts with `indent` blanks. A word longer than the
// line stands alone on its own line.
std::vector<std::string> wrapped(const std::string& message, size_t width, size_t indent);

}  // namespace flashsim
