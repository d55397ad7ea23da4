// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/uploads.h"

#include "sim/board/flash_part.h"
#include "sim/scenario/upload_cases.h"

namespace bench {

namespace {

// Turns an UploadRun into a scenario, runs it on the chosen target, and parses the byte accesses
// found in a trace. These keys replace the scenario's own when the upload is to be declined,
// ending in n.
const std::string declineKeys = R"(3 Enter "NEW.BIN" Enter n)";

}  // namespace

sim::RunResult runUpload(const UploadRun& run) {
    scenario::Scenario s = uploadcases::uploadScenario(uploadcases::imageFile(run.imageBytes),
                                                       run.faults, uploadcases::uploadPart(), "");
    if (!run.confirmed) s.keys = std::string(scenario::acceptRiskKeys) + " " + declineKeys;
    s.board.timing = run.timing;
    s.trace = run.trace;
    s.exe = run.exe;
    return scenario::runScenario(s, run.target).result;
}

bool windowByte(const std::string& text, char kind, uint32_t& address, uint8_t& value) {
    const char* format = kind == 'w' ? "w8 0x%8" SCNx32 " 0x%2hhx" : "r8 0x%8" SCNx32 " -> 0x%2hhx";
    // Address and value are overwritten even for an access below the window, so use them only when
    // this returns true.
    return text.size() > 3 && text[0] == kind && text[1] == '8' &&
           std::sscanf(text.c_str(), format, &address, &value) == 2 &&
           address >= sim::flash::windowBase;
}

}  // namespace bench
