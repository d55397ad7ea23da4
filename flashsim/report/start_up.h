// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a part's contents would start the machine: the jumps the processor
// runs first after reset, at the top of the part, followed to where they lead.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace flashsim {

struct StartUpJump {
    std::string kind;        // "far", "near" or "short"
    uint32_t at = 0;         // part offset of the jump
    std::optional<uint32_t> to;  // part offset of its target; none outside the part's top
    std::string target;      // for people
    nlohmann::json report;   // the same, for scripts
};

struct StartUpCheck {
    std::string bytes;                // the part's top 16 bytes, in hex
    std::vector<StartUpJump> jumps;   // in the order the processor runs them
    // Why the machine would not start; none: the jumps lead into code.
    std::optional<std::string> fault;
};

// part: 131,072 bytes as they will be. imageFirst: the lowest part offset an
// upload writes from a file (0 for a whole part), so that a blank target below
// it can be called so.
StartUpCheck checkStartUp(const std::vector<uint8_t>& part, uint32_t imageFirst);

// The check as the reports give it: a line for people per jump (or one for
// no jump), and the JSON object "startUp".
struct StartUpReport {
    std::vector<std::string> facts;
    nlohmann::json report;
};
StartUpReport reportStartUp(const StartUpCheck& check, const std::vector<uint8_t>& part);

}  // namespace flashsim
