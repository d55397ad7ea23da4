// SPDX-License-Identifier: GPL-2.0-or-later
// The status line below an interactive run's screen: rendered from the part's
// accesses as the board counts them and compared whole; then as a headless
// run stopped by --max-steps in the middle of each kind of work leaves it,
// the same on the native program and on FLASHLDR.EXE under the emulated 386.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "sim/board/demo_image.h"
#include "support/two_targets.h"
#include "flashsim/report/status_line.h"

namespace {

using Kind = sim::PartActivity::Kind;

// The part's accesses, as the flash part notes them.
struct Accesses {
    // The order of the calls below is what the cases test, since the label depends on what came
    // before. Each call returns the same object for chaining; a case's lambda returns it by value,
    // so the copy is made while the temporary still lives.
    sim::PartActivity part;
    Accesses& read(uint32_t from, uint32_t to) {
        // Both ends are included: read(0, 0xFFFF) notes 65,536 accesses.
        for (uint32_t at = from; at <= to; ++at) part.note(Kind::read, at);
        return *this;
    }
    Accesses& erase(uint32_t at) {
        part.note(Kind::erase, at);
        return *this;
    }
    Accesses& program(uint32_t from, uint32_t to) {
        for (uint32_t at = from; at <= to; ++at) part.note(Kind::program, at);
        return *this;
    }
    Accesses& fail() {
        // What is noted after a failure decides the label: the same erase again still reads as the
        // upload's erasing, while programming after a failed erase reads as a restoration.
        part.failed();
        return *this;
    }
};

// The last offset of the 131,072-byte part, for ranges that include it.
enum : uint32_t { top = 0x1FFFF };

struct RenderCase {
    const char* name;
    // Builds the accesses when the test runs, not when the table is initialised.
    std::function<Accesses()> accesses;
    const char* operation;
    uint64_t microseconds;
    const char* line;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.name; }

// The bar has six cells and rounds down: 98,304 of 131,072 bytes are 4.5 cells and show as four,
// 16,384 are 0.75 and show as none. The time is rounded to the nearest tenth: 1,260,000
// microseconds read 1.3 s and 3,456,000 read 3.5 s.
const RenderCase renderCases[] = {
    {"NothingDone", [] { return Accesses{}; }, "", 0,
     "                                                      modelled 0.0 s  F12 leaves"},
    {"BackupReads", [] { return Accesses{}.read(0, 0xFFFF); }, "Backup", 1'260'000,
     "Backup: reading the part      [###...] 65,536 bytes   modelled 1.3 s  F12 leaves"},
    {"ReadingWithoutALabel", [] { return Accesses{}.read(0, 99); }, "", 10'000,
     "Reading the part              [......] 100 bytes      modelled 0.0 s  F12 leaves"},
    {"UploadSaves", [] { return Accesses{}.read(0, top).read(0, 0x3FFF); }, "Upload", 200'000,
     "Upload: saving the part       [......] 16,384 bytes   modelled 0.2 s  F12 leaves"},
    {"UploadErasesTheBootBlock",
     [] { return Accesses{}.read(0, top).erase(0).read(4, 0x1DFFF).erase(0x1E000); }, "Upload",
     1'500'000, "Upload: erasing 0x1E000 (boot block)                  modelled 1.5 s  F12 leaves"},
    {"TheScanAfterAnEraseIsTheErasing", [] { return Accesses{}.erase(0).read(4, 0x12345); },
     "Upload", 400'000,
     "Upload: erasing 0x00000 (main block)                  modelled 0.4 s  F12 leaves"},
    {"AnEraseInsideABlock", [] { return Accesses{}.erase(0).read(4, 0x1C123).erase(0x1C124); },
     "Upload", 900'000,
     "Upload: erasing 0x1C124 (parameter block)             modelled 0.9 s  F12 leaves"},
    {"AFailedEraseTriedAgain", [] { return Accesses{}.erase(0x1E000).fail().erase(0x1E000); },
     "Upload", 1'500'000,
     "Upload: erasing 0x1E000 (boot block)                  modelled 1.5 s  F12 leaves"},
    {"UploadPrograms", [] { return Accesses{}.erase(0).program(0, 0x17FFF); }, "Upload",
     2'800'000, "Upload: programming           [####..] 98,304 bytes   modelled 2.8 s  F12 leaves"},
    {"UploadChecks", [] { return Accesses{}.erase(0).program(0, top).read(0, top); }, "Upload",
     3'456'000, "Upload: checking              [######] 131,072 bytes  modelled 3.5 s  F12 leaves"},
    {"ARestorationAfterAFailedErase",
     [] { return Accesses{}.read(0, top).erase(0).fail().program(0, 0xFFFF); }, "Upload",
     1'400'000, "Restoration, pass 1           [###...] 65,536 bytes   modelled 1.4 s  F12 leaves"},
    {"RecoveryErasesAfterAFailedByte",
     [] { return Accesses{}.erase(0).program(0, 0).fail().erase(0).erase(0xC000); }, "Upload",
     2'500'000,
     "Restoration: erasing 0x0C000 (main block)             modelled 2.5 s  F12 leaves"},
    {"RecoveryErasesAfterAFailedReadBack",
     [] { return Accesses{}.erase(0).program(0, top).read(0, top).erase(0x1D000); }, "Upload",
     4'000'000,
     "Restoration: erasing 0x1D000 (parameter block)        modelled 4.0 s  F12 leaves"},
    // A byte that fails in every pass leaves each pass one run.
    {"TheSecondPassWithAByteFailingInEach",
     [] {
         // Byte 0 fails in the upload, then in pass 1, which goes on to the top and reads back.
         // Programming that starts again after that read is pass 2, without an erase between. The
         // failed byte counts as done: it and the 32,767 bytes after it make 32,768, which is 1.5
         // cells and shows as one.
         return Accesses{}.program(0, 0).fail().erase(0).program(0, 0).fail().program(1, top)
             .read(0, 3).program(0, 0).fail().program(1, 0x7FFF);
     },
     "Upload", 8'000'000,
     "Restoration, pass 2           [#.....] 32,768 bytes   modelled 8.0 s  F12 leaves"},
    {"APassChecks",
     [] { return Accesses{}.program(0, 0).fail().erase(0).program(0, top).read(0, 0x1FFF); },
     "Upload", 5'000'000,
     "Restoration, pass 1: checking [......] 8,192 bytes    modelled 5.0 s  F12 leaves"},
    // 100 s and more: the bar gives up a cell, the line stays 80 wide.
    {"ALongTime", [] { return Accesses{}.erase(0).program(0, top); }, "Upload", 123'456'789,
     "Upload: programming           [#####] 131,072 bytes modelled 123.5 s  F12 leaves"},
};

class RenderedStatusLine : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderedStatusLine, ReadsAsWritten) {
    const RenderCase& c = GetParam();
    sim::BoardCounts counts;
    counts.part = c.accesses().part;
    const std::string line = flashsim::statusLine(counts, c.microseconds, c.operation);
    EXPECT_EQ(line, c.line);
    // Once the line equals the expected text, this checks the table itself: a blank too many or
    // too few in a case shows here.
    EXPECT_EQ(line.size(), 80u) << line;
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Work, RenderedStatusLine, ::testing::ValuesIn(renderCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct StatusCase {
    const char* name;
    const char* keys;  // after the warning is accepted
    std::vector<sim::FlashFault> faults;
    uint64_t maxSteps;
    // Goes into a regular expression unescaped, so brackets meant literally need a backslash.
    // Empty, it leaves nothing but blanks before the time.
    const char* shown;  // what runs, as a pattern
    // When false, the pattern allows blanks alone between the label and the time, so a stray bar
    // fails the test.
    bool progress;      // then a bar and the bytes done
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

// Starts with a blank because it is appended directly to the keys that accept the warning.
const char* const upload = " 3 Enter \"NEWBIOS.BIN\" Enter y";

using sim::FlashFaultKind;
const sim::FlashFault firstEraseFails{FlashFaultKind::eraseError, 0x0};
const sim::FlashFault firstByteFails{FlashFaultKind::programError, 0x0};
// Filled cells must come before empty ones. One optional group of thousands is enough for the
// part's 131,072 bytes.
const char* const bytesDone = R"(\[#*\.*\] [0-9]{1,3}(,[0-9]{3})? bytes +)";

// Upload cases with the same faults differ just in the step budget, which picks the phase the run
// stops in: 400,000 steps end in the first erase, 2,800,000 in programming, 3,450,000 in the
// check. A change to the work the program does before a phase can therefore move a case into its
// neighbour.
const StatusCase statusCases[] = {
    {"AtTheMenu", "", {}, 1000000, "", false},
    {"Backup", " 1 Enter \"B.BIN\" Enter y", {}, 16000, "Backup: reading the part", true},
    {"Verify", " 2 Enter \"BACKUP.BIN\" Enter y", {}, 16000, "Verify: reading the part", true},
    {"UploadSavesThePart", upload, {}, 16000, "Upload: saving the part", true},
    {"UploadErases", upload, {}, 400000, R"(Upload: erasing 0x00000 \(main block\))", false},
    {"UploadPrograms", upload, {}, 2800000, "Upload: programming", true},
    {"RestorationAfterAFailedErase", upload, {firstEraseFails}, 3200000, "Restoration, pass 1",
     true},
    {"UploadChecks", upload, {}, 3450000, "Upload: checking", true},
    {"RestorationErases", upload, {firstByteFails}, 2500000,
     R"(Restoration: erasing 0x[0-9A-F]{5} \((main|parameter|boot) block\))", false},
    {"RestorationSecondPass", upload, {firstByteFails}, 8000000, "Restoration, pass 2", true},
};

class StatusLine : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusLine, TellsWhichWorkRuns) {
    const StatusCase& c = GetParam();
    scenario::Scenario s;
    s.board.timing = sim::TimingProfile::typical;
    s.board.flashFaults = c.faults;
    s.board.flash = scenario::patternImage(5);
    // BACKUP.BIN is a copy of the part's content, so the board's flash has to be set before this
    // line.
    s.files = {{"NEWBIOS.BIN", scenario::patternImage(3)}, {"BACKUP.BIN", s.board.flash}};
    s.keys = std::string(scenario::acceptRiskKeys) + c.keys;
    s.maxSteps = c.maxSteps;
    std::string lines[2];
    for (const scenario::Target target : {scenario::Target::native, scenario::Target::emulated}) {
        // Without the emulated target its line stays empty, and the comparison at the end is
        // skipped.
        if (target == scenario::Target::emulated && !scenario::emulatedTargetAvailable()) continue;
        const scenario::Outcome outcome = scenario::runScenario(s, target);
        const sim::RunResult& r = outcome.result;
        // The comparison serves as the index: native goes to 0, emulated to 1. The operation's
        // label is read back from the run's own screen text.
        lines[target == scenario::Target::emulated] =
            flashsim::statusLine(r.counts, r.microseconds, flashsim::operationOnScreen(r.screenText()));
    }
    const std::string& line = lines[0];
    EXPECT_EQ(line.size(), 80u) << line;
    // The label in its 30 columns, the progress, then the time.
    const std::string pattern = "^" + std::string(c.shown) + " +" + (c.progress ? bytesDone : "") +
                                R"(modelled [0-9]+\.[0-9] s  F12 leaves$)";
    // The pattern is anchored at both ends, so the search has to match the whole line.
    EXPECT_TRUE(std::regex_search(line, std::regex(pattern)))
        << "[" << line << "]";
    if (!lines[1].empty()) {
        // The equality covers the byte count and the modelled time too, so both targets must have
        // stopped at the same point of the same work.
        EXPECT_EQ(lines[1], line) << "the targets disagree";
    }
}

INSTANTIATE_TEST_SUITE_P(Work, StatusLine, ::testing::ValuesIn(statusCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
