// SPDX-License-Identifier: GPL-2.0-or-later
// A scenario: a board, the files of its drive C:, a keystroke script, run on
// either target (the core compiled for the host, or the real FLASHLDR.EXE on
// the emulated 386) in a fresh disk folder; the outcome keeps the run's
// result and every file the run left.
#pragma once
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sim/run/run.h"

namespace scenario {

struct DiskFile {
    std::string name;  // host name inside the disk folder, may contain '/'
    std::vector<uint8_t> bytes;
    bool readOnly = false;
};

// A symbolic link in the disk folder; target is relative to the link's folder.
struct DiskLink {
    std::string name;
    std::string target;
};

struct Scenario {
    sim::BoardConfig board;
    std::vector<sim::DiskFault> diskFaults;  // what the DOS fails at on drive C:
    std::vector<DiskFile> files;
    std::vector<std::string> directories;
    std::vector<DiskLink> links;
    std::string keys;
    uint64_t maxSteps = sim::defaultMaxSteps;
    std::FILE* trace = nullptr;  // receives the board's access trace, if given
    std::filesystem::path exe;   // emulated: run this instead of the build's FLASHLDR.EXE
    // Tens of millions of polls take most of a minute on the emulated 386;
    // such a case runs emulated only with FLASHLDR_SLOW_EMULATED=1 (the fault
    // matrix runs its own such rows on both targets).
    bool slowWhenEmulated = false;
};

struct Outcome {
    sim::RunResult result;
    std::map<std::string, std::vector<uint8_t>> files;  // every regular file afterwards
    std::map<std::string, std::string> links;           // every symbolic link: its target
    std::string row(int r) const;                      // trailing blanks removed
};

enum class Target { native, emulated };

Outcome runScenario(const Scenario& scenario, Target target);

// The FLASHLDR.EXE of this build.
std::filesystem::path flashldrExe();

// Why the emulated target cannot run here; empty when it can.
std::string emulatedTargetMissing();

// A recognisable 131,072-byte flash image (no two 4-byte words alike nearby).
std::vector<uint8_t> patternImage(uint32_t seed, size_t size = 131072);

// The keys that accept the warning screen.
inline const char* acceptRiskKeys = "o +k +Enter";

}  // namespace scenario
