// SPDX-License-Identifier: GPL-2.0-or-later
// An upload rehearsed on the virtual board: the program, native or as the real
// executable on the emulated 386, is given an image to upload onto a part
// holding the user's backup, with the flash part's typical busy times.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sim/board/run_end.h"

namespace flashsim {

struct RehearsalPlan {
    std::vector<uint8_t> backup;        // the part at power-on
    std::vector<uint8_t> image;         // the file, as the user will copy it
    bool accepted = false;              // whether the program's size rule takes it
    std::vector<uint8_t> expectedPart;  // the part after a successful upload
};

struct Rehearsal {
    bool passed = false;
    std::string outcome;                     // one line for people
    sim::RunEnd end = sim::RunEnd::running;
    // From the confirmation to the restart's key wait, on the board's clock.
    std::optional<uint64_t> uploadMicroseconds;
    std::vector<uint32_t> eraseAddresses;    // in the order the program erased
};

// Passed: an accepted image ends in the success panel and the reset with the
// part as expected; a refused one in the size panel with the part untouched.
// exe none: the native program. Throws std::runtime_error when the run
// cannot be made (an unreadable executable, a build without the emulator).
Rehearsal rehearse(const RehearsalPlan& plan, const std::optional<std::filesystem::path>& exe);

}  // namespace flashsim
