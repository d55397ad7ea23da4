// SPDX-License-Identifier: GPL-2.0-or-later
// The upload runs every figure is measured on: a full upload on the virtual
// board, natively or emulated, and its trace handed line by line to a reader.
#pragma once
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/scenario/scenario.h"

namespace bench {

struct UploadRun {
    uint32_t imageBytes = 131072;
    sim::TimingProfile timing = sim::TimingProfile::instant;
    bool confirmed = true;  // false: the upload is declined at its question
    scenario::Target target = scenario::Target::native;
    std::FILE* trace = nullptr;
    std::vector<std::string> faults;
    std::filesystem::path exe;  // emulated: another build of the program
};

// Ends while the restart waits for its key (or, declined, at the menu).
sim::RunResult runUpload(const UploadRun& run);

// "w8 0xADDRESS 0xVALUE" and "r8 0xADDRESS -> 0xVALUE" of the flash window.
bool windowByte(const std::string& text, char kind, uint32_t& address, uint8_t& value);

// Hands a run's trace to reader.line line by line (each line one board
// access, '#' lines aside).
template <typename Reader>
sim::RunResult readTrace(UploadRun run, Reader& reader) {
    struct Cookie {
        Reader& reader;
        std::string partial;
    } cookie{reader, {}};
    auto write = [](void* raw, const char* data, size_t size) -> ssize_t {
        auto* c = static_cast<Cookie*>(raw);
        for (size_t i = 0; i < size; ++i) {
            if (data[i] != '\n') {
                c->partial += data[i];
                continue;
            }
            if (!c->partial.empty() && c->partial[0] != '#') c->reader.line(c->partial);
            c->partial.clear();
        }
        return static_cast<ssize_t>(size);
    };
    cookie_io_functions_t io{nullptr, write, nullptr, nullptr};
    run.trace = ::fopencookie(&cookie, "w", io);
    sim::RunResult result = runUpload(run);
    std::fclose(run.trace);
    return result;
}

}  // namespace bench
