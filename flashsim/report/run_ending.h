// How an interactive run ended, told as a person would say it, and what a
// part left half-written by leaving holds.
#pragma once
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

// For such a run: what the part holds now against `before`, the part at the
// start of the run; a line each.
std::vector<std::string> partLeftLines(const sim::RunResult& result,
                                       const std::vector<uint8_t>& before);

}  // namespace flashsim
