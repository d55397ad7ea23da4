// SPDX-License-Identifier: GPL-2.0-or-later
// The outputs the docs show, each run and compared with what the docs say it
// prints, so that a shown output cannot drift from the tool. A shown output
// follows a marker line, invisible where the Markdown is read:
//
//   <!-- transcript: flashsim ARGS | varies: REGEX -->
//
// The command runs in a fresh folder holding the demo files (flashsim
// --demo-disk demo), the build folder first on its PATH, and its standard
// output is compared line for line with the indented block after the marker;
// what REGEX matches (a serial number made at random) is left out of the
// comparison on both sides. Further parts, each after " | ":
//   before: COMMANDS       run first, in the same folder (their output aside);
//   keys: K K / K K ...    an interactive run, in a terminal 250 columns wide:
//                          each group of tmux keys typed once the screen
//                          stands still, and what the tool prints when it
//                          ends is compared;
//   F12 at: TEXT           then F12 pressed once the terminal shows TEXT;
//   excerpt                the block is some lines of the output, in a row.
// The bench's table follows "<!-- transcript: flashldr_bench -->": every row
// must be the bench's own, and a row that is a time or a count of the host
// machine's keeps only its name, since a time is shown with the command that
// measured it and never asserted.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/temp_folder.h"
#include "support/tmux.h"

namespace {

namespace fs = std::filesystem;

const fs::path sourceTree = FLASHLDR_SOURCE_DIR;
const char* const documents[] = {"README.md", "docs/owner-guide.md", "docs/virtual-board.md",
                                 "docs/developer-guide.md"};

struct Transcript {
    std::string where;    // file:line of the marker
    std::string command;  // "flashsim ARGS" or "flashldr_bench"
    std::string varies;   // a regex, or empty
    std::string before;
    std::vector<std::string> keys;  // groups; none for a headless run
    std::string leaveAt;
    bool excerpt = false;
    std::vector<std::string> shown;
};

// gtest names a case by its marker's place.
void PrintTo(const Transcript& t, std::ostream* os) { *os << t.where; }

size_t indentOf(const std::string& line) { return line.find_first_not_of(' '); }

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The block after line at: the next non-blank line and those that follow it
// at its indentation or deeper, without that indentation.
std::vector<std::string> blockAfter(const std::vector<std::string>& lines, size_t at) {
    size_t i = at + 1;
    while (i < lines.size() && lines[i].find_first_not_of(' ') == std::string::npos) ++i;
    std::vector<std::string> block;
    if (i == lines.size()) return block;
    const size_t indent = indentOf(lines[i]);
    for (; i < lines.size() && indentOf(lines[i]) != std::string::npos &&
           indentOf(lines[i]) >= indent;
         ++i)
        block.push_back(lines[i].substr(indent));
    return block;
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos;
         start = end + separator.size())
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

// A marker's parts after the command: "varies: R", "before: C", "keys: K",
// "F12 at: T", "excerpt". False when one is none of these.
bool readParts(Transcript& t, const std::vector<std::string>& parts) {
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        auto value = [&part](const std::string& key) {
            return part.rfind(key, 0) == 0 ? std::optional(part.substr(key.size())) : std::nullopt;
        };
        if (auto v = value("varies: ")) t.varies = *v;
        else if (auto v = value("before: ")) t.before = *v;
        else if (auto v = value("keys: ")) t.keys = split(*v, " / ");
        else if (auto v = value("F12 at: ")) t.leaveAt = *v;
        else if (part == "excerpt") t.excerpt = true;
        else return false;
    }
    return true;
}

std::vector<Transcript> transcripts() {
    static const std::regex marker(R"(^\s*<!-- transcript: (.*) -->\s*$)");
    std::vector<Transcript> found;
    for (const char* document : documents) {
        const std::vector<std::string> lines = linesOf(support::slurp(sourceTree / document));
        std::smatch match;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (!std::regex_match(lines[i], match, marker)) continue;
            Transcript t;
            t.where = std::string(document) + ":" + std::to_string(i + 1);
            const std::vector<std::string> parts = split(match[1], " | ");
            t.command = parts[0];
            if (!readParts(t, parts)) t.command = "(a marker part not understood) " + t.command;
            t.shown = blockAfter(lines, i);
            found.push_back(t);
        }
    }
    return found;
}

struct Ran {
    int status;
    std::vector<std::string> out;
    std::string error;
};

// The shell's words that run command in folder, the build folder first on PATH.
std::string inFolder(const fs::path& folder, const std::string& command) {
    return "cd " + folder.string() + " && export PATH=" + support::buildFolder + ":$PATH && (" +
           command + ")";
}

// Runs a command in folder, its standard input empty.
Ran runIn(const fs::path& folder, const std::string& command) {
    const fs::path out = folder / "transcript.out", error = folder / "transcript.err";
    const int status = std::system((inFolder(folder, command) + " </dev/null >" + out.string() +
                                    " 2>" + error.string())
                                       .c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, linesOf(support::slurp(out)),
            support::slurp(error)};
}

// Trailing blanks off, and the blank rows at the end of a terminal's screen.
std::vector<std::string> trimmed(std::vector<std::string> lines) {
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The screen once it has not changed for a fifth of a second (at most 20 s),
// its blank rows at the end aside.
std::string settled(support::Tmux& tmux) {
    enum { stillCaptures = 4, captureLimit = 400 };
    std::string last = tmux.screen();
    for (int same = 0, i = 0; same < stillCaptures && i < captureLimit; ++i) {
        support::pause();
        std::string now = tmux.screen();
        same = now == last ? same + 1 : 0;
        last = std::move(now);
    }
    last.erase(last.find_last_not_of(" \n") + 1);
    return last;
}

// An interactive run in a terminal wide enough that no message is broken:
// the screen from the tool's ending ("flashsim: ...") on, once it stands
// still; empty when the run never got there.
std::vector<std::string> runInTerminal(const fs::path& folder, const Transcript& t) {
    enum { columns = 250, rows = 26 };
    support::Tmux tmux;
    if (!tmux.start(inFolder(folder, t.command), rows, columns)) return {};
    // Each group once the keys before it have shown on the screen and the
    // screen has stood still a while: the program then waits for a key.
    std::string before, now;
    for (const std::string& group : t.keys) {
        if (!support::pollFor([&] {
                now = settled(tmux);
                return !now.empty() && now != before;
            }))
            return {};
        before = now;
        tmux.keys(group);
    }
    if (!t.leaveAt.empty()) {
        if (!tmux.waitFor(t.leaveAt)) return {};
        tmux.keys("F12");
    }
    if (!tmux.waitFor("flashsim: ")) return {};
    std::vector<std::string> screen = trimmed(linesOf(tmux.settledScreen()));
    const auto ending = std::find_if(screen.begin(), screen.end(), [](const std::string& line) {
        return line.rfind("flashsim: ", 0) == 0;
    });
    return {ending, screen.end()};
}

// Whether shown stands in output as lines in a row, each without its indentation.
bool holdsExcerpt(const std::vector<std::string>& output, const std::vector<std::string>& shown) {
    auto bare = [](const std::string& line) {
        const size_t first = line.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : line.substr(first);
    };
    for (size_t at = 0; at + shown.size() <= output.size(); ++at) {
        size_t i = 0;
        while (i < shown.size() && bare(output[at + i]) == bare(shown[i])) ++i;
        if (i == shown.size()) return true;
    }
    return false;
}

std::vector<std::string> masked(std::vector<std::string> lines, const std::string& varies) {
    if (varies.empty()) return lines;
    const std::regex pattern(varies);
    for (std::string& line : lines) line = std::regex_replace(line, pattern, "<varies>");
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "    " + line + "\n";
    return text;
}

// A table row's cells, trimmed; empty for the rule under the heading.
std::vector<std::string> cellsOf(const std::string& row) {
    std::vector<std::string> cells;
    if (row.find_first_not_of("|-: ") == std::string::npos) return cells;
    size_t start = row.find('|') + 1;
    for (size_t end; (end = row.find('|', start)) != std::string::npos; start = end + 1) {
        const std::string cell = row.substr(start, end - start);
        const size_t first = cell.find_first_not_of(' ');
        cells.push_back(first == std::string::npos
                            ? ""
                            : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
    }
    return cells;
}

// A time, or a count the host machine gives: only its figure's name is compared.
bool measuredOnTheHost(const std::string& figure) {
    return figure.rfind("wall time", 0) == 0 || figure.rfind("host instructions", 0) == 0 ||
           figure.rfind("native ", 0) == 0;
}

std::vector<std::vector<std::string>> tableOf(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : lines) {
        if (line.rfind("|", 0) != 0) continue;
        std::vector<std::string> cells = cellsOf(line);
        if (cells.empty()) continue;
        if (measuredOnTheHost(cells[0])) cells.resize(1);
        rows.push_back(cells);
    }
    return rows;
}

class ShownOutput : public ::testing::TestWithParam<Transcript> {};

TEST_P(ShownOutput, IsWhatTheCommandPrints) {
    const Transcript& t = GetParam();
    ASSERT_FALSE(t.shown.empty()) << t.where << ": no output follows the marker";
    const support::TempFolder folder("shown-output");
    if (t.command == "flashldr_bench") {
        if (!fs::exists(fs::path(support::buildFolder) / "flashldr_bench"))
            GTEST_SKIP() << "flashldr_bench not built";
        // The figures alone: the native loops time the host and nothing else.
        const Ran ran = runIn(folder.path(), "flashldr_bench --benchmark_filter='^$' --json " +
                                                 (folder.path() / "figures.json").string());
        ASSERT_EQ(ran.status, 0) << ran.error;
        EXPECT_EQ(tableOf(ran.out), tableOf(t.shown))
            << t.where << ": the bench prints\n" << joined(ran.out);
        return;
    }
    ASSERT_EQ(t.command.rfind("flashsim ", 0), 0u) << t.where << ": not a flashsim command";
    ASSERT_EQ(runIn(folder.path(), "flashsim --demo-disk demo").status, 0);
    if (!t.before.empty()) runIn(folder.path(), t.before);
    Ran ran;
    if (t.keys.empty()) {
        ran = runIn(folder.path(), t.command);
    } else {
        if (!support::haveTmux()) GTEST_SKIP() << "tmux is missing";
        ran.out = runInTerminal(folder.path(), t);
    }
    const std::vector<std::string> out = masked(ran.out, t.varies);
    const std::vector<std::string> shown = masked(t.shown, t.varies);
    if (t.excerpt) {
        EXPECT_TRUE(holdsExcerpt(out, shown))
            << t.where << ": `" << t.command << "` prints\n" << joined(ran.out) << ran.error;
    } else {
        EXPECT_EQ(out, shown) << t.where << ": `" << t.command << "` prints\n"
                              << joined(ran.out) << ran.error;
    }
}

// Every indented block of the docs is a command to type or an output under a
// marker: an output shown without one would drift unseen. A block starts
// after a blank line, four columns or more deeper than the line before.
TEST(ShownOutputs, EveryOutputShownHasItsMarker) {
    const char* const commandWords[] = {"bash ", "build/", "cmake ", "CC=", "ctest ", "taskset "};
    for (const char* document : documents) {
        const std::vector<std::string> lines = linesOf(support::slurp(sourceTree / document));
        size_t previous = std::string::npos;  // the last non-blank line
        for (size_t i = 0; i < lines.size(); ++i) {
            if (indentOf(lines[i]) == std::string::npos) continue;
            const bool opens = previous != std::string::npos && previous + 1 < i &&
                               indentOf(lines[i]) >= indentOf(lines[previous]) + 4;
            const std::string text = lines[i].substr(indentOf(lines[i]));
            bool command = false;
            for (const char* word : commandWords) command |= text.rfind(word, 0) == 0;
            if (opens && !command) {
                EXPECT_NE(lines[previous].find("<!-- transcript: "), std::string::npos)
                    << document << ":" << i + 1 << " shows an output with no marker before it";
            }
            previous = i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Docs, ShownOutput, ::testing::ValuesIn(transcripts()),
                         [](const auto& info) {
                             std::string name = info.param.where;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
