#include "support/two_targets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <unistd.h>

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
}

std::map<std::string, std::vector<uint8_t>> readDisk(const fs::path& dir) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[fs::relative(entry.path(), dir).generic_string()] =
            std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

void expectSame(const Outcome& native, const Outcome& emulated) {
    const sim::RunResult& a = native.result;
    const sim::RunResult& b = emulated.result;
    EXPECT_EQ(sim::runEndName(a.end), sim::runEndName(b.end)) << "ending";
    EXPECT_EQ(a.exitCode, b.exitCode);
    EXPECT_EQ(a.screenText(), b.screenText()) << "screen";
    EXPECT_EQ(a.attrText(), b.attrText()) << "attributes";
    EXPECT_EQ(a.videoMode, b.videoMode);
    EXPECT_EQ(a.cursorCell, b.cursorCell);
    EXPECT_EQ(a.cursorShape, b.cursorShape);
    EXPECT_EQ(a.insert, b.insert);
    EXPECT_EQ(a.interrupts, b.interrupts);
    EXPECT_EQ(a.vectorsRestored, b.vectorsRestored);
    EXPECT_EQ(a.xbcs, b.xbcs);
    EXPECT_EQ(a.a20, b.a20);
    EXPECT_EQ(a.cmos, b.cmos) << "CMOS";
    EXPECT_TRUE(a.flash == b.flash) << "flash contents differ";
    EXPECT_EQ(a.floppyWrites, b.floppyWrites);
    EXPECT_EQ(a.counts.ioDelay, b.counts.ioDelay);
    EXPECT_EQ(a.counts.flushCaches, b.counts.flushCaches);
    EXPECT_EQ(a.counts.eraseAddresses, b.counts.eraseAddresses);
    EXPECT_EQ(a.counts.programmed, b.counts.programmed);
    EXPECT_EQ(a.counts.statusReads, b.counts.statusReads);
    EXPECT_EQ(a.counts.dosCallsWithInterruptsOff, b.counts.dosCallsWithInterruptsOff);
    EXPECT_EQ(a.counts.steps, b.counts.steps);
    EXPECT_EQ(a.violations, b.violations);
    EXPECT_TRUE(native.files == emulated.files) << "disk contents differ";
}

}  // namespace

std::string Outcome::row(int r) const {
    std::string text = result.row(r);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

fs::path flashldrExe() { return fs::path(FLASHLDR_BINARY_DIR) / "FLASHLDR.EXE"; }

bool emulatedTargetAvailable() {
    const char* only = std::getenv("FLASHLDR_NATIVE_ONLY");
    if (only && *only == '1') return false;
    if (fs::exists(flashldrExe())) return true;
    // In CI the executable is always built: a missing one must not pass as a skip.
    const char* ci = std::getenv("CI");
    if (ci && *ci) ADD_FAILURE() << flashldrExe() << " is missing";
    return false;
}

Outcome runScenario(const Scenario& scenario, Target target) {
    fs::path disk = freshFolder();
    layDisk(disk, scenario);
    sim::RunOptions options;
    options.board = scenario.board;
    options.disk = disk;
    options.keys = scenario.keys;
    options.maxSteps = scenario.maxSteps;
    if (target == Target::emulated) options.exe = flashldrExe();
    Outcome outcome{sim::runProgram(options), readDisk(disk)};
    for (const auto& entry : fs::recursive_directory_iterator(disk))
        ::chmod(entry.path().c_str(), 0755);
    fs::remove_all(disk);
    return outcome;
}

Outcome runOnBothTargets(const Scenario& scenario) {
    Outcome native = runScenario(scenario, Target::native);
    const char* slow = std::getenv("FLASHLDR_SLOW_EMULATED");
    bool skipSlow = scenario.slowWhenEmulated && !(slow && *slow == '1');
    if (emulatedTargetAvailable() && !skipSlow) {
        SCOPED_TRACE("emulated FLASHLDR.EXE against the native run");
        expectSame(native, runScenario(scenario, Target::emulated));
    }
    return native;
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
