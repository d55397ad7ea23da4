// Scenario runs on both targets: the core compiled for the host, and the real
// FLASHLDR.EXE on the emulated 386. Every outcome but stackLow must agree.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sim/run.h"

namespace scenario {

struct DiskFile {
    std::string name;  // host name inside the disk folder, may contain '/'
    std::vector<uint8_t> bytes;
    bool readOnly = false;
};

struct Scenario {
    sim::BoardConfig board;
    std::vector<DiskFile> files;
    std::vector<std::string> directories;
    std::string keys;
    uint64_t maxSteps = sim::defaultMaxSteps;
    // Tens of millions of polls take minutes on the emulated 386; such a case
    // runs emulated only with FLASHLDR_SLOW_EMULATED=1 (the fault matrix does).
    bool slowWhenEmulated = false;
};

struct Outcome {
    sim::RunResult result;
    std::map<std::string, std::vector<uint8_t>> files;  // every regular file afterwards
    std::string row(int r) const;                      // trailing blanks removed
};

enum class Target { native, emulated };

Outcome runScenario(const Scenario& scenario, Target target);

// Runs natively and, where FLASHLDR.EXE has been built, emulated; records a test
// failure for every difference; gives the native outcome.
Outcome runOnBothTargets(const Scenario& scenario);

bool emulatedTargetAvailable();
std::filesystem::path flashldrExe();

// A recognisable 131,072-byte flash image (no two 4-byte words alike nearby).
std::vector<uint8_t> patternImage(uint32_t seed, size_t size = 131072);

// The keys that accept the warning screen.
inline const char* acceptRiskKeys = "o +k +Enter";

}  // namespace scenario
