// SPDX-License-Identifier: GPL-2.0-or-later
// Where an interactive run was left, as a person would say it: at each place
// the program waits for a key, on the native program and on FLASHLDR.EXE under
// the emulated 386 alike. What the ending says the part holds, rendered from
// a made-up run and compared whole, and from real runs on both targets; the
// messages broken between words.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "sim/board/demo_image.h"
#include "sim/board/flash_part.h"
#include "support/two_targets.h"
#include "flashsim/report/run_ending.h"

namespace {

struct EndingCase {
    const char* name;
    const char* keys;  // the program then waits for the next key
    const char* words;
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

const EndingCase endingCases[] = {
    {"AtTheWarning", "", "left at the warning"},
    {"AtTheMenu", "o +k +Enter", "left at the menu"},
    {"AtTheFileName", "o +k +Enter 1 Enter", "left at the file name"},
    {"AtTheQuestion", "o +k +Enter 1 Enter \"B.BIN\" Enter",
     "left at the question whether to start the backup"},
    {"AtTheResult", "o +k +Enter 2 Enter \"B.BIN\" Enter y", "left at the result of the verification"},
    {"BeforeTheRestart", "o +k +Enter 3 Enter \"NEWBIOS.BIN\" Enter y", "left before the restart"},
};

class WaitingEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(WaitingEnding, NamesThePlace) {
    scenario::Scenario s;
    s.files = {{"NEWBIOS.BIN", scenario::patternImage(3)}};
    s.keys = GetParam().keys;
    const scenario::Outcome outcome = scenario::runOnBothTargets(s);
    // In these tests {true, true} stands for a run left while the program waited for a key, {true,
    // false} for one left at work, and {} for one that was not left but ended otherwise.
    EXPECT_EQ(flashsim::endingWords(outcome.result, {true, true}), GetParam().words);
    // Even before the restart, with the upload done, a program waiting for a key is not in the
    // middle of a rewrite.
    EXPECT_FALSE(flashsim::leftInTheMiddleOfARewrite(outcome.result, {true, true}));
}

INSTANTIATE_TEST_SUITE_P(Places, WaitingEnding, ::testing::ValuesIn(endingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Endings that are not a leaving keep their own names.
TEST(Ending, OtherEndingsAreNamed) {
    scenario::Scenario s;
    s.keys = "o +k +Enter 4 Enter";
    // Menu entry 4 ends the program by itself, so there is no leaving to describe.
    EXPECT_EQ(flashsim::endingWords(scenario::runOnBothTargets(s).result, {}),
              "the program ended (exit code 0)");
    s.keys = "o +k +Enter";
    // Ten steps are too few for the program to use up its keys, so the limit ends the run.
    s.maxSteps = 10;
    EXPECT_EQ(flashsim::endingWords(scenario::runScenario(s, scenario::Target::native).result, {}),
              "the run passed --max-steps");
}

// Images whose figures can be told by eye: one byte value throughout, and
// at the top a far jump to F000:E05B, into the image's own bytes.
std::vector<uint8_t> image(uint8_t fill, size_t size = sim::flash::partBytes) {
    std::vector<uint8_t> bytes(size, fill);
    const uint8_t jump[] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0};
    // The jump takes the first 5 of the last 16 bytes and the fill value keeps the other 11. The
    // target, part offset 0x1E05B, holds the fill, so it counts as code until that place is
    // blanked.
    std::copy(std::begin(jump), std::end(jump), bytes.end() - 16);
    return bytes;
}

const std::vector<uint8_t> started = image(0x11);
// Shares just the five jump bytes with the image the run started with, so the two differ in
// 131,072 - 5 = 131,067 bytes.
const std::vector<uint8_t> uploaded = image(0x22);

std::vector<uint8_t> blankedBelow(std::vector<uint8_t> part, uint32_t end) {
    // The end is exclusive and must not exceed the part's size: 0x1E000 blanks 122,880 bytes and
    // leaves the boot block.
    std::fill(part.begin(), part.begin() + end, uint8_t{0xFF});
    return part;
}

// A run that read `file` whole and then erased the part's first block, and
// how it ended.
sim::RunResult rewriteRun(const std::vector<uint8_t>& part, const std::vector<uint8_t>& file,
                          bool stillAtWork, sim::RunEnd end = sim::RunEnd::waitingKey) {
    sim::RunResult result;
    result.end = end;
    // The final content is given directly and not derived from the accesses, so a case can pair
    // any content with any record.
    result.flash = part;
    // The last argument is how many changes the part had seen when the bytes were read. 0 puts the
    // read before the erase noted below, which marks the file as the one being uploaded.
    if (!file.empty()) result.counts.filesRead.took(5, 0, file.data(), file.size(), 0);
    result.counts.eraseAddresses.push_back(sim::flash::windowBase);
    // The part's own record shows work under way in this case alone; otherwise it stays empty, as
    // it is after a wait for a key.
    if (stillAtWork) result.counts.part.note(sim::PartActivity::Kind::erase, 0);
    return result;
}

// Expected when the jump's target is not blank but the part as a whole matches neither image.
const char* const notStartable =
    "Treat it as a part that will not start the machine: its start-up jump still leads into "
    "code, but what that code runs into is neither image.";

struct PartCase {
    const char* name;
    std::function<sim::RunResult()> run;
    flashsim::Leaving leaving;
    // Empty where nothing is to be told: the part is back to its first image, or the run ended in
    // a reset.
    std::vector<std::string> lines;
};

void PrintTo(const PartCase& c, std::ostream* out) { *out << c.name; }

// With 0x00000-0x1DFFF blank, 122,880 bytes differ from the first image. All but the five jump
// bytes differ from the new one: 131,067, since neither 0x11 nor 0xFF is 0x22. Once everything is
// blank the jump is gone as well, and each count is 131,072.
const PartCase partCases[] = {
    {"LeftMidUploadWithTheMainBlockBlank",
     [] { return rewriteRun(blankedBelow(started, 0x1E000), uploaded, true); },
     {true, false},
     {"The part holds what the upload left when it stopped: neither the image it started with "
      "nor the new one.",
      "Of its 131,072 bytes, 122,880 differ from the image it started with, 131,067 from the new "
      "one, and 122,880 are blank (0xFF).",
      notStartable}},
    {"LeftMidUploadBeforeAnythingChanged", [] { return rewriteRun(started, uploaded, true); },
     {true, false},
     {"The part holds the same bytes as when the run started.",
      "Its start-up jump leads into code."}},
    {"LeftMidUploadWithEverythingBlank",
     [] { return rewriteRun(blankedBelow(started, 0x20000), uploaded, true); },
     {true, false},
     {"The part holds what the upload left when it stopped: neither the image it started with "
      "nor the new one.",
      "Of its 131,072 bytes, 131,072 differ from the image it started with, 131,072 from the new "
      "one, and 131,072 are blank (0xFF).",
      "It would not start the machine: its first instruction (part offset 0x1FFF0, address "
      "0xFFFFFFF0) is no jump: FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF."}},
    // The key waits since have emptied the part's record: the part itself tells.
    {"AtTheMenuAfterAFailedRestoration",
     [] { return rewriteRun(blankedBelow(started, 0x10000), uploaded, false); },
     {true, true},
     {"The part holds neither the image it started with nor the new one.",
      "Of its 131,072 bytes, 65,536 differ from the image it started with, 131,067 from the new "
      "one, and 65,536 are blank (0xFF).",
      notStartable}},
    {"AtTheMenuAfterARestoration", [] { return rewriteRun(started, uploaded, false); },
     {true, true}, {}},
    {"BeforeTheRestart", [] { return rewriteRun(uploaded, uploaded, false); }, {true, true},
     {"The part holds the new image, as a successful upload leaves it.",
      "Its start-up jump leads into code."}},
    {"AnImageOfHalfThePart",
     [] {
         // A 64 KiB file belongs at the part's top with blanks below it. The part must count as
         // holding the new image, although it is twice the file's size.
         return rewriteRun(blankedBelow(image(0x33), 0x10000), image(0x33, 0x10000), false);
     },
     {true, true},
     {"The part holds the new image, as a successful upload leaves it.",
      "Its start-up jump leads into code."}},
    {"AfterTheReset", [] { return rewriteRun(uploaded, uploaded, false, sim::RunEnd::reset); },
     {}, {}},
    {"OneByteApart",
     [] {
         // A single byte, for the singular forms "differs" and "is blank".
         std::vector<uint8_t> part = started;
         part[0] = 0xFF;
         return rewriteRun(part, uploaded, false);
     },
     {true, true},
     {"The part holds neither the image it started with nor the new one.",
      "Of its 131,072 bytes, 1 differs from the image it started with, 131,067 from the new one, "
      "and 1 is blank (0xFF).",
      notStartable}},
    // A file read after the part last changed (a Verify) is not the new image.
    {"AVerifyAfterTheFailedUpload",
     [] {
         // The later read carries the current number of changes, so it comes after the erase. Were
         // it taken for the new image, the second count would be 65,536 and not 131,067.
         sim::RunResult result = rewriteRun(blankedBelow(started, 0x10000), uploaded, false);
         result.counts.filesRead.took(5, 0, started.data(), started.size(),
                                      result.counts.partChanges());
         return result;
     },
     {true, true},
     {"The part holds neither the image it started with nor the new one.",
      "Of its 131,072 bytes, 65,536 differ from the image it started with, 131,067 from the new "
      "one, and 65,536 are blank (0xFF).",
      notStartable}},
    {"NoFileRead", [] { return rewriteRun(blankedBelow(started, 0x1000), {}, false); },
     {true, true},
     {"The part no longer holds the image it started with.",
      "Of its 131,072 bytes, 4,096 differ from the image it started with, and 4,096 are blank "
      "(0xFF).",
      notStartable}},
};

class PartHeld : public ::testing::TestWithParam<PartCase> {};

TEST_P(PartHeld, IsToldAsItIs) {
    const PartCase& c = GetParam();
    EXPECT_EQ(flashsim::partLines(c.run(), c.leaving, started), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Endings, PartHeld, ::testing::ValuesIn(partCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Real runs that leave the part holding neither image, on both targets: left
// while the boot block's erase never ends (the main and parameter blocks
// blank), and left at the menu after the restoration gave up.
struct MidwayCase {
    const char* name;
    sim::FlashFault fault;
    const char* keysAfter;  // after the upload's Y
    uint64_t maxSteps;
    flashsim::Leaving leaving;
    const char* words;
    const char* opening;
};

void PrintTo(const MidwayCase& c, std::ostream* out) { *out << c.name; }

// In the first case the erase at 0x1E000 never finishes, so the step limit ends the run during the
// upload. In the second, byte 0 cannot be programmed, the restoration gives up, and the added
// Enter leads back to the menu, where the run waits for a key.
const MidwayCase midwayCases[] = {
    {"TheBootBlockEraseNeverEnds", {sim::FlashFaultKind::eraseTimeout, 0x1E000}, "", 3'000'000,
     {true, false}, "left during the upload",
     "The part holds what the upload left when it stopped: neither the image it started with "
     "nor the new one."},
    {"AtTheMenuAfterFlashNotRestored", {sim::FlashFaultKind::programError, 0x0}, " Enter",
     sim::defaultMaxSteps, {true, true}, "left at the menu",
     "The part holds neither the image it started with nor the new one."},
};

class PartLeftByARun : public ::testing::TestWithParam<MidwayCase> {};

TEST_P(PartLeftByARun, IsNeitherImageAndNotStartable) {
    const MidwayCase& c = GetParam();
    scenario::Scenario s;
    s.board.flashFaults = {c.fault};
    s.files = {{"NEWBIOS.BIN", scenario::patternImage(3)}};
    s.keys = std::string(scenario::acceptRiskKeys) + " 3 Enter \"NEWBIOS.BIN\" Enter y" + c.keysAfter;
    s.maxSteps = c.maxSteps;
    const scenario::Outcome outcome = scenario::runOnBothTargets(s);
    const sim::RunResult& r = outcome.result;
    EXPECT_EQ(flashsim::endingWords(r, c.leaving), c.words);
    // The board's flash is not set in this scenario, so the part started with the demo image.
    const std::vector<std::string> lines = flashsim::partLines(r, c.leaving, sim::demoFlashImage());
    // Fatal, because the checks below index the three lines.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], c.opening);
    // The counts depend on the images and on how far the run came, so the pattern fixes the
    // wording and leaves the numbers open.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(Of its 131,072 bytes, [0-9,]+ differs? from the image it started with, [0-9,]+ from the new one, and [0-9,]+ are blank \(0xFF\)\.)")))
        << lines[1];
    // Which of the two applies depends on whether the start-up jump is still there and where it
    // leads.
    EXPECT_TRUE(lines[2] == notStartable || lines[2].rfind("It would not start the machine: ", 0) == 0)
        << lines[2];
    // The new image is rebuilt from the file reads the run counted and must equal the file byte
    // for byte.
    EXPECT_EQ(flashsim::newImageOf(r), scenario::patternImage(3));
}

INSTANTIATE_TEST_SUITE_P(Endings, PartLeftByARun, ::testing::ValuesIn(midwayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Messages broken between words: never inside one, blanks within a line kept
// as they are, a word longer than the line on a line of its own.
struct WrapCase {
    const char* name;
    const char* message;
    size_t width;
    std::vector<std::string> lines;
};

void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.name; }

// Lines after the first are indented by four columns, and the indent counts towards the width. At
// 40 columns the first line of the double-blank case is 39 long, and " NOT" would make it 43. The
// blanks at a break are dropped; a line of exactly the width is not broken.
const WrapCase wrapCases[] = {
    {"FitsWhole", "flashsim: left at the menu.", 90, {"flashsim: left at the menu."}},
    {"TheHintAtNinetyColumns",
     "  To put the backup back, take it out of the floppy image first: mcopy -i A.IMG "
     "::BACKUP.BIN . && flashsim --board board --flash BACKUP.BIN (the part then holds it from "
     "the start, and the folder keeps it).",
     90,
     {"  To put the backup back, take it out of the floppy image first: mcopy -i A.IMG",
      "    ::BACKUP.BIN . && flashsim --board board --flash BACKUP.BIN (the part then holds it",
      "    from the start, and the folder keeps it)."}},
    {"DoubleBlanksKept", "  The panel said \"Not installed.  Flash NOT restored\".", 40,
     {"  The panel said \"Not installed.  Flash", "    NOT restored\"."}},
    {"ALongWordAlone", "  see /a/very/long/path/to/a/board/folder/flash.bin now", 20,
     {"  see", "    /a/very/long/path/to/a/board/folder/flash.bin", "    now"}},
    {"ExactlyTheWidth", "abc def", 7, {"abc def"}},
};

class Wrapping : public ::testing::TestWithParam<WrapCase> {};

TEST_P(Wrapping, BreaksBetweenWords) {
    const WrapCase& c = GetParam();
    // The 4 is the indent of the continuation lines.
    EXPECT_EQ(flashsim::wrapped(c.message, c.width, 4), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Messages, Wrapping, ::testing::ValuesIn(wrapCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
