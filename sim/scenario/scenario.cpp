// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/scenario/scenario.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>

namespace scenario {

namespace fs = std::filesystem;

namespace {

fs::path freshFolder() {
    static std::atomic<int> counter{0};
    fs::path dir = fs::temp_directory_path() /
                   ("flashldr-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void layDisk(const fs::path& dir, const Scenario& scenario) {
    for (const std::string& sub : scenario.directories) fs::create_directories(dir / sub);
    for (const DiskFile& file : scenario.files) {
        fs::path path = dir / file.name;
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()),
                  static_cast<std::streamsize>(file.bytes.size()));
        out.close();
        if (file.readOnly) ::chmod(path.c_str(), 0444);
    }
    for (const DiskLink& link : scenario.links) fs::create_symlink(link.target, dir / link.name);
}

// Every regular file and every symbolic link (as itself) in the folder.
void readDisk(const fs::path& dir, Outcome& outcome) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().lexically_relative(dir).generic_string();
        if (entry.is_symlink()) {
            outcome.links[name] = fs::read_symlink(entry.path()).generic_string();
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            outcome.files[name] = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
        }
    }
}

}  // namespace

std::string Outcome::row(int r) const {
    std::string text = result.row(r);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

fs::path flashldrExe() { return fs::path(FLASHLDR_BINARY_DIR) / "FLASHLDR.EXE"; }

std::string emulatedTargetMissing() {
    if (!fs::exists(flashldrExe())) return flashldrExe().string() + " has not been built";
    Scenario probe;
    probe.maxSteps = 1;
    try {
        runScenario(probe, Target::emulated);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

Outcome runScenario(const Scenario& scenario, Target target) {
    fs::path disk = freshFolder();
    layDisk(disk, scenario);
    sim::RunOptions options;
    options.board = scenario.board;
    options.disk = disk;
    options.diskFaults = scenario.diskFaults;
    options.keys = scenario.keys;
    options.maxSteps = scenario.maxSteps;
    options.trace = scenario.trace;
    if (target == Target::emulated) options.exe = scenario.exe.empty() ? flashldrExe() : scenario.exe;
    Outcome outcome{sim::runProgram(options), {}, {}};
    readDisk(disk, outcome);
    for (const auto& entry : fs::recursive_directory_iterator(disk))
        ::chmod(entry.path().c_str(), 0755);
    fs::remove_all(disk);
    return outcome;
}

std::vector<uint8_t> patternImage(uint32_t seed, size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

}  // namespace scenario
