// SPDX-License-Identifier: GPL-2.0-or-later
// The service gates (dos/startup.S) read and fill the register record by
// offsets of their own; the compiled code by ServiceRegisters (dos/services.h).
// Both must name the same word for each register.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "dos/services.h"

namespace {

// The record's offsets as the assembly sets them: ".set recordCx, 4".
std::map<std::string, long> assemblyOffsets() {
    static const std::regex set(R"(^\s*\.set\s+record(\w+),\s*(\d+)\s*$)");
    std::map<std::string, long> offsets;
    std::ifstream in(std::string(FLASHLDR_SOURCE_DIR) + "/dos/startup.S");
    std::smatch match;
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, match, set)) offsets[match[1]] = std::stol(match[2]);
    return offsets;
}

TEST(ServiceRecord, TheGatesAndTheCompiledCodeAgreeOnEveryWord) {
    const std::map<std::string, long> compiled = {
        {"Ax", offsetof(ServiceRegisters, ax)}, {"Bx", offsetof(ServiceRegisters, bx)},
        {"Cx", offsetof(ServiceRegisters, cx)}, {"Dx", offsetof(ServiceRegisters, dx)},
        {"Si", offsetof(ServiceRegisters, si)}, {"Di", offsetof(ServiceRegisters, di)},
        {"Ds", offsetof(ServiceRegisters, ds)}, {"Es", offsetof(ServiceRegisters, es)},
        {"Flags", offsetof(ServiceRegisters, flags)},
    };
    EXPECT_EQ(assemblyOffsets(), compiled);
    EXPECT_EQ(sizeof(ServiceRegisters), compiled.size() * 2);  // nothing beside the words
}

}  // namespace
