// SPDX-License-Identifier: GPL-2.0-or-later
// flashsim --preflight as a user meets it: the warnings, the notes and the exit
// status for small images over small backups, with both rehearsals (native and
// FLASHLDR.EXE on the emulated 386) ending as the plan says.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/temp_folder.h"
#include "support/two_targets.h"
#include "support/host_files.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

using support::builtTool;
constexpr size_t part = 131072;
// Start of the part's top 8 KiB, which run to 0x1FFFF.
constexpr uint32_t bootBlock = 0x1E000;

struct Outcome {
    // Stays -1 when the command did not exit normally, a value no test expects.
    int status = -1;
    std::string text;
    // Stays a JSON null when the run left no report file.
    nlohmann::json report;
};

using support::slurp;

// Replaces what an earlier call left under the same name; an empty vector gives an empty file,
// which the case of that name needs.
void spit(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The part's top 16 bytes: a first instruction, then filler as a BIOS has.
Bytes withStartUp(Bytes image, const Bytes& code) {
    // Counted from the image's end, because a small image lands at the top of the part: its last
    // 16 bytes are at 0x1FFF0 whatever its size. The image must have at least 16 bytes, or the
    // subtraction wraps.
    const size_t at = image.size() - 16;
    for (size_t i = 0; i < 16; ++i) image[at + i] = i < code.size() ? code[i] : 0x20;
    return image;
}

// Linear address 0xFE05B. The segment F000 shows the part's top 64 KiB, so the part offset is
// 0x10000 + 0xE05B = 0x1E05B, inside the boot block.
const Bytes farJump = {0xEA, 0x5B, 0xE0, 0x00, 0xF0};  // F000:E05B
// The displacement 0xE068 counts from the next instruction at FFF3: 0xFFF3 + 0xE068 = 0x1E05B, of
// which the 16-bit IP keeps E05B. The jump reaches the same place as the far one.
const Bytes nearJump = {0xE9, 0x68, 0xE0};             // to offset 0x1E05B
const Bytes noJump = {0x90, 0x90, 0xFA, 0xFC};         // nop nop cli cld
// A 32 KiB image begins at 0x18000, so this target lies in the part the upload leaves blank.
const Bytes farJumpIntoTheBlank = {0xEA, 0x00, 0x10, 0x00, 0xF0};  // F000:1000, offset 0x11000
const Bytes farJumpOutside = {0xEA, 0x00, 0x00, 0x00, 0xC0};       // C000:0000, video BIOS
// The displacement is -2 from the end of a two-byte instruction, back to its first byte.
const Bytes jumpToItself = {0xEB, 0xFE};
// A short jump over three bytes to a far jump: the far jump is followed too.
const Bytes shortThenFar = {0xEB, 0x03, 0x20, 0x20, 0x20, 0xEA, 0x5B, 0xE0, 0x00, 0xF0};
// A short jump to a short jump that comes back to the first.
const Bytes jumpsInACircle = {0xEB, 0x03, 0x20, 0x20, 0x20, 0xEB, 0xF9};
// A far jump to FFFF:0005, the byte after it, then a jump whose IP runs past
// the segment's end: above 1 MiB, where the part is not.
const Bytes farThenNearOut = {0xEA, 0x05, 0x00, 0xFF, 0xFF, 0xE9, 0x10, 0x00};
// FFFF:0005 is linear 0xFFFF5, part offset 0x1FFF5. The short jump there ends at IP 7, and 7 +
// 0x10 gives FFFF:0017, linear 0x100007.
const Bytes farThenShortOut = {0xEA, 0x05, 0x00, 0xFF, 0xFF, 0xEB, 0x10};
// A backward displacement that leaves the segment as well: the near jump ends at IP 8, and 8 -
// 0x1000 wraps to F008, which is linear 0xFFFF0 + 0xF008 = 0x10EFF8.
const Bytes farThenNearFarOut = {0xEA, 0x05, 0x00, 0xFF, 0xFF, 0xE9, 0x00, 0xF0};

// Cases build image and backup by separate calls and rely on equal code giving equal bytes, as in
// the case where nothing would change.
Bytes backupWith(const Bytes& code) { return withStartUp(scenario::patternImage(7), code); }

Bytes changedAt(Bytes image, size_t offset) {
    // XOR with a nonzero value changes the byte whatever it held; doing it twice at one offset
    // would restore it.
    image[offset] ^= 0x5A;
    return image;
}

// The size must not exceed the image's, or the start iterator falls before its beginning.
Bytes topOf(const Bytes& image, size_t size) { return Bytes(image.end() - size, image.end()); }

Bytes blankBelowTop(Bytes image, size_t top) {
    // 0xFF is what an erased byte reads as, so the result looks like a part with just its top
    // written.
    std::fill(image.begin(), image.end() - static_cast<std::ptrdiff_t>(top), 0xFF);
    return image;
}

// Runs the built tool as a separate process through the shell and judges it by its exit status,
// its text and its JSON report. Each test has a temporary folder of its own for the files.
class Preflight : public ::testing::Test {
protected:
    Outcome run(const std::string& args, const fs::path& tool = builtTool) {
        const fs::path out = dir / "out.txt", report = dir / "report.json";
        // A test may run the tool several times; without this, a run that writes no report would
        // be judged by the previous one's.
        fs::remove(report);
        // The paths go into the shell's command line unquoted, so they must hold no blanks.
        // Standard error joins standard output in one file, in the order written, and the empty
        // input keeps the tool from waiting at a terminal.
        const std::string command = tool.string() + " " + args + " --report " + report.string() +
                                    " >" + out.string() + " 2>&1 </dev/null";
        const int status = std::system(command.c_str());
        Outcome outcome;
        // system() gives a wait status, not the exit code itself, so the code has to be taken out
        // of it.
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.text = slurp(out);
        // Text that is not valid JSON makes parse throw, which fails the test.
        if (fs::exists(report)) outcome.report = nlohmann::json::parse(slurp(report));
        return outcome;
    }

    // The extra arguments are appended as they are and must begin with a blank, as " --exe " does.
    Outcome preflight(const Bytes& image, const Bytes& backup, const std::string& extra = "") {
        spit(dir / "image.bin", image);
        spit(dir / "backup.bin", backup);
        return run("--preflight " + (dir / "image.bin").string() + " --flash " +
                   (dir / "backup.bin").string() + extra);
    }

    // Declared before the path taken from it, because members are initialised in the order of
    // their declaration.
    support::TempFolder temp{"flashsim-preflight-test"};
    fs::path dir = temp.path();
};

std::string joined(const nlohmann::json& lines) {
    std::string out;
    for (const auto& line : lines) out += line.get<std::string>() + "\n";
    return out;
}

// Each expected text lies in exactly one line, and no line is left over.
void expectLines(const nlohmann::json& lines, const std::vector<std::string>& expected,
                 const char* what) {
    // The expected texts are fragments, so the count is what catches an additional line. An empty
    // list asks for no lines at all.
    EXPECT_EQ(lines.size(), expected.size()) << what << ":\n" << joined(lines);
    for (const std::string& text : expected)
        EXPECT_NE(joined(lines).find(text), std::string::npos) << what << " lacks " << text;
}

// For people: errors, warnings and notes come first, one line each.
void expectWarningsFirst(const Outcome& outcome) {
    std::istringstream text(outcome.text);
    std::string line;
    // Set by the first line that is no finding and kept from then on, so a later finding is
    // reported as out of place.
    bool pastFindings = false;
    size_t warnings = 0;
    while (std::getline(text, line)) {
        // rfind with position 0 looks at the start of the line alone, so the word inside a
        // sentence does not count.
        const bool finding = line.rfind("error: ", 0) == 0 || line.rfind("warning: ", 0) == 0 ||
                             line.rfind("note: ", 0) == 0;
        EXPECT_FALSE(finding && pastFindings) << "a finding after the facts: " << line;
        pastFindings = pastFindings || !finding;
        if (line.rfind("warning: ", 0) == 0) ++warnings;
    }
    // The text and the JSON report must tell of the same number of warnings.
    EXPECT_EQ(warnings, outcome.report["warnings"].size()) << outcome.text;
}

// Both targets rehearsed and agreed; an accepted image's upload took at least
// its bytes and one main-block erase at the typical busy times.
void expectRehearsals(const Outcome& outcome, bool accepted) {
    const nlohmann::json& rehearsals = outcome.report["rehearsals"];
    // ASSERT leaves this helper, not the test that called it; it keeps the indexing below within
    // the array.
    ASSERT_EQ(rehearsals.size(), 2u) << outcome.text;
    for (const auto& rehearsal : rehearsals) {
        EXPECT_TRUE(rehearsal["passed"].get<bool>()) << rehearsal.dump();
        // An accepted image's rehearsal ends with the machine's reset, a refused one's with the
        // program waiting for a key.
        EXPECT_EQ(rehearsal["end"], accepted ? "reset" : "waiting-key");
    }
    EXPECT_EQ(rehearsals[0]["eraseAddresses"], rehearsals[1]["eraseAddresses"]);
    // A refused image uploads nothing, so there are no times or erases to compare.
    if (!accepted) return;
    EXPECT_EQ(rehearsals[0]["uploadMicroseconds"], rehearsals[1]["uploadMicroseconds"]);
    // 131,072 bytes at 10 microseconds each and 600,000 for the erase make 1,910,720. The bound
    // takes the whole part even for an image of 1,024 bytes.
    EXPECT_GE(outcome.report["uploadMicroseconds"].get<uint64_t>(), 131072u * 10 + 600000);
    // The part's first byte at the top of the 4 GiB address space: 0x100000000 - 0x20000. The main
    // block is thus the first to be erased.
    EXPECT_EQ(outcome.report["erases"][0]["address"], "0xFFFE0000");
}

struct Case {
    const char* name;
    std::function<Bytes()> image;
    std::function<Bytes()> backup;
    // In these cases 0 means no warnings, 3 an image that fits but has warnings, and 1 an image
    // that would not start the machine or that the program refuses.
    int status;
    // One fragment for each line expected, since the number of lines is compared too.
    std::vector<std::string> warnings;
    std::vector<std::string> notes;
    const char* instruction;  // the decoded first instruction; nullptr: refused
    // Where a chain of jumps was followed, this is where its last jump leads, not the first one's
    // target. nullptr skips the check.
    const char* target;       // the jump's target as reported
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Most images differ from their backup at 0x100, in the main block, so the boot block's warning
// stays away and the start-up code alone decides. A small image lies at the top: 1,024 bytes fill
// 0x1FC00-0x1FFFF and blank 0x00000-0x1FBFF. In the circle, EB 03 at 0x1FFF0 leads to 0x1FFF5,
// where EB F9 goes 7 back from 0x1FFF7 to 0x1FFF0.
const Case cases[] = {
    {"FarJumpAtTheTop", [] { return changedAt(backupWith(farJump), 0x100); },
     [] { return backupWith(farJump); }, 0, {}, {}, "far", "F000:E05B"},
    {"NoJumpAtTheTop", [] { return changedAt(backupWith(noJump), 0x100); },
     [] { return backupWith(noJump); }, 1, {"this image would not start the machine"}, {}, "none",
     nullptr},
    {"NearJumpAtTheTop", [] { return changedAt(backupWith(nearJump), 0x100); },
     [] { return backupWith(nearJump); }, 0, {}, {}, "near", "0x1E05B"},
    {"NearJumpBelowASmallImage", [] { return withStartUp(Bytes(1024, 0xC3), nearJump); },
     [] { return backupWith(nearJump); }, 1,
     {"jumps to 0x1E05B, below the image", "the boot block 0x1E000-0x1FFFF changes",
      "the upload blanks 0x00000-0x1FBFF, where the backup holds data (0x00000-0x1FBFF)"},
     {}, "near", "0x1E05B"},
    {"FarJumpBelowASmallImage", [] { return withStartUp(Bytes(32768, 0xC3), farJumpIntoTheBlank); },
     [] { return backupWith(farJump); }, 1,
     {"its far jump at 0x1FFF0 jumps to 0x11000, below the image, where the part will be blank",
      "the boot block 0x1E000-0x1FFFF changes",
      "the upload blanks 0x00000-0x17FFF, where the backup holds data (0x00000-0x17FFF)"},
     {}, "far", "F000:1000"},
    {"FarJumpOutsideThePart", [] { return changedAt(backupWith(farJumpOutside), 0x100); },
     [] { return backupWith(farJumpOutside); }, 1,
     {"leads to C000:0000 (linear 0xC0000), outside the part's top 64 KiB"}, {}, "far",
     "C000:0000"},
    {"JumpToItself", [] { return changedAt(backupWith(jumpToItself), 0x100); },
     [] { return backupWith(jumpToItself); }, 1,
     {"its short jump at 0x1FFF0 jumps to itself"}, {}, "short", "0x1FFF0"},
    {"ShortJumpToAFarJump", [] { return changedAt(backupWith(shortThenFar), 0x100); },
     [] { return backupWith(shortThenFar); }, 0, {}, {}, "short", "F000:E05B"},
    {"JumpsInACircle", [] { return changedAt(backupWith(jumpsInACircle), 0x100); },
     [] { return backupWith(jumpsInACircle); }, 1,
     {"its short jump at 0x1FFF5 jumps back to the jump at 0x1FFF0"}, {}, "short", "0x1FFF5"},
    {"FarThenNearOutOfTheSegment", [] { return changedAt(backupWith(farThenNearOut), 0x100); },
     [] { return backupWith(farThenNearOut); }, 1,
     {"its near jump at 0x1FFF5 leads to FFFF:0018 (linear 0x100008), outside"}, {}, "far",
     "FFFF:0018"},
    {"FarThenShortOutOfTheSegment", [] { return changedAt(backupWith(farThenShortOut), 0x100); },
     [] { return backupWith(farThenShortOut); }, 1,
     {"its short jump at 0x1FFF5 leads to FFFF:0017 (linear 0x100007), outside"}, {}, "far",
     "FFFF:0017"},
    {"FarThenNearFarOutOfTheSegment",
     [] { return changedAt(backupWith(farThenNearFarOut), 0x100); },
     [] { return backupWith(farThenNearFarOut); }, 1,
     {"its near jump at 0x1FFF5 leads to FFFF:F008 (linear 0x10EFF8), outside"}, {}, "far",
     "FFFF:F008"},
    // A video BIOS of 28 KiB, a size the program takes: its top is data.
    {"VideoBiosOf28KiB",
     [] {
         // 28,672 bytes land at 0x19000, hence the blanked range up to 0x18FFF. The first bytes
         // set below are the 55 AA mark of an adapter's ROM; the last 16 hold data instead of a
         // jump.
         Bytes image = withStartUp(Bytes(28672, 0x00), {0x00, 0x01, 0x02, 0x03});
         image[0] = 0x55;
         image[1] = 0xAA;
         return image;
     },
     [] { return backupWith(farJump); }, 1,
     {"this image would not start the machine: its first instruction", "the boot block",
      "the upload blanks 0x00000-0x18FFF"},
     {}, "none", nullptr},
    {"SixtyFourKiBOverDataBelow", [] { return topOf(backupWith(farJump), 65536); },
     [] { return backupWith(farJump); }, 3,
     {"the upload blanks 0x00000-0x0FFFF, where the backup holds data (0x00000-0x0FFFF)"},
     {"the image equals the backup's top 65,536 bytes"}, "far", "F000:E05B"},
    {"SixtyFourKiBOverSomeDataBelow", [] { return topOf(backupWith(farJump), 65536); },
     [] {
         // Just two bytes below the top 64 KiB hold data. The warning names the span from the
         // first to the last of them, though what lies between is blank, and the 0x00 counts as
         // data because blank means 0xFF.
         Bytes backup = blankBelowTop(backupWith(farJump), 65536);
         backup[0x8000] = 0x00;
         backup[0x8123] = 0x12;
         return backup;
     },
     3, {"where the backup holds data (0x08000-0x08123)"},
     {"the image equals the backup's top 65,536 bytes"}, "far", "F000:E05B"},
    {"SixtyFourKiBOverBlankBelow", [] { return topOf(backupWith(farJump), 65536); },
     [] { return blankBelowTop(backupWith(farJump), 65536); }, 0, {}, {"nothing would change"},
     "far", "F000:E05B"},
    {"BootBlockChange", [] { return changedAt(backupWith(farJump), bootBlock + 0x100); },
     [] { return backupWith(farJump); }, 3,
     {"the boot block 0x1E000-0x1FFFF changes: it holds the code that starts the machine, and "
      "the board has no recovery code"},
     {}, "far", "F000:E05B"},
    {"EqualToTheBackup", [] { return backupWith(farJump); }, [] { return backupWith(farJump); }, 0,
     {}, {"nothing would change"}, "far", "F000:E05B"},
    {"OneThousandBytes", [] { return Bytes(1000, 0x90); }, [] { return backupWith(farJump); }, 1,
     {}, {}, nullptr, nullptr},
    {"Empty", [] { return Bytes(); }, [] { return backupWith(farJump); }, 1, {}, {}, nullptr,
     nullptr},
};

// Joins the fixture that runs the tool with the parameter interface, so the table's cases and the
// single tests share the same helpers.
class PreflightCases : public Preflight, public ::testing::WithParamInterface<Case> {};

TEST_P(PreflightCases, WarnsAndExitsAsThePlanSays) {
    const Case& c = GetParam();
    const Bytes image = c.image(), backup = c.backup();
    const Outcome outcome = preflight(image, backup);
    // Checked first and fatal, so that a run which went wrong altogether shows its text before the
    // report is looked into.
    ASSERT_EQ(outcome.status, c.status) << outcome.text;
    const std::string verdict = outcome.report["verdict"];
    EXPECT_NE(verdict.find("(exit " + std::to_string(c.status) + ")"), std::string::npos) << verdict;
    EXPECT_NE(outcome.text.find(verdict + "\n"), std::string::npos) << outcome.text;
    // Taken from the report's warnings, not from the expected ones. A refused image has no
    // warnings and so counts as starting here: its verdict must not carry the advice against
    // uploading, which belongs to images that would not start.
    const bool starts = c.warnings.empty() ||
                        joined(outcome.report["warnings"]).find("would not start") == std::string::npos;
    EXPECT_EQ(verdict.find("do not upload it") != std::string::npos, !starts) << verdict;
    expectLines(outcome.report["warnings"], c.warnings, "warnings");
    expectLines(outcome.report["notes"], c.notes, "notes");
    expectWarningsFirst(outcome);
    const bool accepted = c.instruction != nullptr;
    EXPECT_EQ(outcome.report["size"]["accepted"], accepted);
    // A refusal is a single error and not a warning, which is why the refused cases list no
    // warnings.
    EXPECT_EQ(outcome.report["errors"].size(), accepted ? 0u : 1u) << outcome.text;
    expectRehearsals(outcome, accepted);
    if (!accepted) return;
    EXPECT_EQ(outcome.report["startUp"]["instruction"], c.instruction);
    if (c.target) {
        // The whole start-up object is searched, because the target may be a segment:offset pair
        // or an offset in the part.
        EXPECT_NE(outcome.report["startUp"].dump().find(c.target), std::string::npos)
            << outcome.report["startUp"].dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Images, PreflightCases, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the changed blocks are named, in the part's order.
TEST_F(Preflight, NamesTheBlocksThatChange) {
    const Bytes backup = backupWith(farJump);
    // The higher offset is changed first, so the report's order cannot come from the order of the
    // changes. 0x1D010 lies in the second parameter block, 0x00020 in the main block.
    const Outcome outcome = preflight(changedAt(changedAt(backup, 0x1D010), 0x00020), backup);
    ASSERT_EQ(outcome.status, 0) << outcome.text;
    std::vector<bool> changes;
    for (const auto& block : outcome.report["blocks"]) changes.push_back(block["changes"]);
    // Main, parameter 0x1C000, parameter 0x1D000, boot.
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false}));
}

// The program erases blocks that keep their bytes as well; the line that calls
// them unchanged says so, and why.
TEST_F(Preflight, SaysWhyAnUnchangedBlockIsErased) {
    const Bytes backup = backupWith(farJump);
    const Outcome outcome = preflight(changedAt(backup, 0x00020), backup);
    ASSERT_EQ(outcome.status, 0) << outcome.text;
    std::vector<bool> erased;
    for (const auto& block : outcome.report["blocks"]) erased.push_back(block["erased"]);
    // One changed byte in the main block, yet all four blocks are erased.
    EXPECT_EQ(erased, (std::vector<bool>{true, true, true, true}));
    EXPECT_NE(outcome.text.find("; unchanged: parameter 0x1C000-0x1CFFF, parameter 0x1D000-0x1DFFF, "
                                "boot 0x1E000-0x1FFFF (the program erases them all the same and "
                                "programs the same bytes back"),
              std::string::npos)
        << outcome.text;
}

// The verdict states the status the tool returns, also when the report cannot
// be written; with the report on standard output, the text goes to standard
// error and standard output holds the JSON alone.
TEST_F(Preflight, TheVerdictStatesTheExitStatusAndTheReportCanTakeStandardOutput) {
    const Bytes backup = backupWith(farJump);
    // A change in the boot block gives one warning and, with a report that can be written, status
    // 3.
    spit(dir / "image.bin", changedAt(backup, bootBlock + 0x100));
    spit(dir / "backup.bin", backup);
    const std::string command = builtTool.string() + " --preflight " + (dir / "image.bin").string() +
                                " --flash " + (dir / "backup.bin").string();
    const fs::path out = dir / "out.txt", error = dir / "error.txt";
    // Unlike the fixture's run(), this keeps standard output and standard error in separate files,
    // since the test is about which of them gets what.
    auto runCommand = [&](const std::string& report) {
        const int status = std::system((command + " --report " + report + " >" + out.string() +
                                        " 2>" + error.string() + " </dev/null").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // /dev/full can be opened, but writes to it fail for lack of space. The failure outranks the
    // warning, and the verdict already names status 2, so it has to be worded after the report was
    // tried.
    EXPECT_EQ(runCommand("/dev/full"), 2);
    EXPECT_NE(slurp(out).find("verdict: it fits, with 1 warning (exit 2)\n"), std::string::npos)
        << slurp(out);
    EXPECT_NE(slurp(error).find("cannot write /dev/full"), std::string::npos) << slurp(error);

    EXPECT_EQ(runCommand("-"), 3);
    // With exceptions off, parse returns a discarded value for bad input. Any text beside the JSON
    // on standard output would make it one.
    const nlohmann::json report = nlohmann::json::parse(slurp(out), nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << slurp(out);
    EXPECT_EQ(report["verdict"], "verdict: it fits, with 1 warning (exit 3)");
    EXPECT_NE(slurp(error).find("warning: the boot block"), std::string::npos) << slurp(error);
    EXPECT_NE(slurp(error).find("verdict: it fits, with 1 warning (exit 3)\n"), std::string::npos);
}

// What a user mistypes or gives by mistake is told in plain words.
TEST_F(Preflight, TellsAMissingFileAndASingleByte) {
    EXPECT_NE(run("--preflight " + (dir / "missing.bin").string()).text.find(
                  "cannot read image file " + (dir / "missing.bin").string() + ": no such file"),
              std::string::npos);
    // The smallest file that is not empty, for the singular "1 byte" in the message.
    const Outcome one = preflight(Bytes(1, 0x90), backupWith(farJump));
    EXPECT_EQ(one.status, 1);
    EXPECT_NE(one.text.find("the program refuses a file of 1 byte ("), std::string::npos) << one.text;
}

// A file larger than the part is refused by its size, not read and not rehearsed.
TEST_F(Preflight, RefusesAFileLargerThanThePart) {
    const Outcome outcome = preflight(Bytes(part + 1024, 0x90), backupWith(farJump));
    EXPECT_EQ(outcome.status, 1) << outcome.text;
    EXPECT_EQ(outcome.report["size"]["accepted"], false);
    // Unlike a file of 1,000 bytes or an empty one, which are refused but still rehearsed on both
    // targets.
    EXPECT_TRUE(outcome.report["rehearsals"].empty());
}

// Without --flash the part holds the demo image.
TEST_F(Preflight, JudgesAgainstTheDemoImageByDefault) {
    // All bytes are 0xFF, so the first instruction is no jump and the status is 1.
    spit(dir / "image.bin", Bytes(1024, 0xFF));
    const Outcome outcome = run("--preflight " + (dir / "image.bin").string());
    EXPECT_EQ(outcome.status, 1) << outcome.text;
    EXPECT_EQ(outcome.report["backup"], "the demo image");
    EXPECT_EQ(outcome.report["startUp"]["instruction"], "none");
}

TEST_F(Preflight, BadCommandLinesAndUnreadableFilesExitTwo) {
    spit(dir / "image.bin", backupWith(farJump));
    spit(dir / "short.bin", Bytes(1000, 0xFF));
    const std::string image = (dir / "image.bin").string();
    // In order: an image that is missing or a folder, a backup that is too short or missing, a
    // missing executable, two options that do not go with --preflight, and --preflight without its
    // file. In the last one the next word on the command line is the --report that run() appends.
    const std::string lines[] = {
        "--preflight " + (dir / "missing.bin").string(),
        "--preflight " + dir.string(),
        "--preflight " + image + " --flash " + (dir / "short.bin").string(),
        "--preflight " + image + " --flash " + (dir / "missing.bin").string(),
        "--preflight " + image + " --exe " + (dir / "missing.exe").string(),
        "--preflight " + image + " --mono",
        "--preflight " + image + " --keys o",
        "--preflight",
    };
    for (const std::string& line : lines) EXPECT_EQ(run(line).status, 2) << line;
}

TEST_F(Preflight, HelpTellsOfIt) {
    const Outcome outcome = run("--help");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.text.find("--preflight FILE [--flash BACKUP] [--report FILE] [--exe FLASHLDR.EXE]"),
              std::string::npos)
        << outcome.text;
}

// A tiny DOS program that only exits: the emulated rehearsal runs and fails.
Bytes exitingExecutable() {
    Bytes exe(32, 0);
    // The 37 is the file's length in its last page, 32 bytes of header and the 5 of code pushed
    // below, and the 2 is the header's size in 16-byte paragraphs. Longer code needs a new length
    // here.
    const uint8_t header[] = {'M', 'Z', 37, 0, 1, 0, 0, 0, 2, 0, 0x10, 0, 0xFF, 0xFF,
                              0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x1C, 0};
    std::copy(std::begin(header), std::end(header), exe.begin());
    for (uint8_t byte : {0xB8, 0x00, 0x4C, 0xCD, 0x21}) exe.push_back(byte);  // exit through DOS
    return exe;
}

TEST_F(Preflight, ARehearsalThatFailsOrCannotRunExitsOne) {
    const Bytes backup = backupWith(farJump);
    spit(dir / "exits.exe", exitingExecutable());
    spit(dir / "text.exe", Bytes{'h', 'e', 'l', 'l', 'o'});
    // The first executable loads and ends without doing an upload, so its rehearsal ran and
    // failed. The second has no MZ header and cannot be loaded, so its rehearsal did not run.
    const std::tuple<std::string, bool, std::string> exes[] = {
        {"exits.exe", true, "a rehearsal went wrong"},
        {"text.exe", false, "a rehearsal could not run"}};
    for (const auto& [exe, ran, verdict] : exes) {
        // Image and backup are equal, which alone would give status 0, so the 1 comes from the
        // rehearsal.
        const Outcome outcome = preflight(backup, backup, " --exe " + (dir / exe).string());
        EXPECT_EQ(outcome.status, 1) << outcome.text;
        // The native rehearsal is entry 0, the emulated one entry 1. The --exe option concerns the
        // second alone, and the first must still pass.
        const nlohmann::json& emulated = outcome.report["rehearsals"][1];
        EXPECT_EQ(emulated["ran"], ran) << emulated.dump();
        EXPECT_EQ(emulated["passed"], false);
        EXPECT_EQ(outcome.report["rehearsals"][0]["passed"], true);
        EXPECT_EQ(outcome.report["errors"].size(), 1u) << outcome.text;
        EXPECT_NE(outcome.report["verdict"].get<std::string>().find(verdict), std::string::npos)
            << outcome.report["verdict"];
    }
}

// Laid out as installed (flashsim in bin/, FLASHLDR.EXE where the install
// puts it, by the path from bin/), the tool rehearses with that executable.
TEST_F(Preflight, InstalledTheToolFindsItsExecutable) {
    fs::create_directories(dir / "bin");
    // The relative path is set by the build; lexically_normal folds its ".." steps without looking
    // at the disk.
    const fs::path exeFolder = (dir / "bin" / FLASHLDR_EXE_FROM_BIN).lexically_normal();
    fs::create_directories(exeFolder);
    fs::copy_file(builtTool, dir / "bin" / "flashsim");
    fs::copy_file(fs::path(FLASHLDR_BINARY_DIR) / "FLASHLDR.EXE", exeFolder / "FLASHLDR.EXE");
    const Bytes backup = backupWith(farJump);
    spit(dir / "image.bin", backup);
    // Runs the copy, not the built tool, because the search for the executable starts from where
    // the tool itself lies.
    const Outcome outcome = run("--preflight " + (dir / "image.bin").string(), dir / "bin" / "flashsim");
    EXPECT_EQ(outcome.status, 3) << outcome.text;  // the demo part's boot block changes
    EXPECT_EQ(outcome.report["rehearsals"][1]["ran"], true) << outcome.text;
    EXPECT_EQ(outcome.report["rehearsals"][1]["passed"], true) << outcome.text;
}

// Copied away from FLASHLDR.EXE, the tool says the emulated rehearsal was not run.
TEST_F(Preflight, WithoutTheExecutableBesideItTheEmulatedRehearsalIsNotRun) {
    fs::copy_file(builtTool, dir / "flashsim");
    const Bytes backup = backupWith(farJump);
    spit(dir / "image.bin", backup);
    const Outcome outcome = run("--preflight " + (dir / "image.bin").string(), dir / "flashsim");
    // The same image gives 3 in the installed layout; a rehearsal that could not run outranks the
    // warning and makes it 1.
    EXPECT_EQ(outcome.status, 1) << outcome.text;
    EXPECT_EQ(outcome.report["rehearsals"][1]["ran"], false);
    EXPECT_NE(outcome.text.find("not run: no FLASHLDR.EXE beside flashsim"), std::string::npos)
        << outcome.text;
}

}  // namespace
