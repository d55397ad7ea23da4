// SPDX-License-Identifier: GPL-2.0-or-later
// The outputs the docs show, each run and compared with what the docs say it
// prints, so that a shown output cannot drift from the tool. A shown output
// follows a marker line, invisible where the Markdown is read:
//
//   <!-- transcript: flashsim ARGS | varies: REGEX -->
//
// The command runs in a fresh folder holding the demo files (flashsim
// --demo-disk demo) and its standard output is compared line for line with
// the indented block after the marker; what REGEX matches (a serial number
// made at random) is left out of the comparison on both sides. The bench's
// table follows "<!-- transcript: flashldr_bench -->": every row must be the
// bench's own, and a row that is a time or a count of the host machine's
// keeps only its name, since a time is shown with the command that measured
// it and never asserted.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/host_files.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path sourceTree = FLASHLDR_SOURCE_DIR;
const char* const documents[] = {"README.md", "docs/owner-guide.md", "docs/virtual-board.md",
                                 "docs/developer-guide.md"};

struct Transcript {
    std::string where;    // file:line of the marker
    std::string command;  // "flashsim ARGS" or "flashldr_bench"
    std::string varies;   // a regex, or empty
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

std::vector<Transcript> transcripts() {
    static const std::regex marker(R"(^\s*<!-- transcript: (.*?)(?: \| varies: (.*?))? -->\s*$)");
    std::vector<Transcript> found;
    for (const char* document : documents) {
        const std::vector<std::string> lines = linesOf(support::slurp(sourceTree / document));
        std::smatch match;
        for (size_t i = 0; i < lines.size(); ++i)
            if (std::regex_match(lines[i], match, marker))
                found.push_back({std::string(document) + ":" + std::to_string(i + 1), match[1],
                                 match[2], blockAfter(lines, i)});
    }
    return found;
}

struct Ran {
    int status;
    std::vector<std::string> out;
    std::string error;
};

// Runs a command of the build folder in folder, its standard input empty.
Ran runIn(const fs::path& folder, const std::string& command) {
    const fs::path out = folder / "transcript.out", error = folder / "transcript.err";
    const int status = std::system(("cd " + folder.string() + " && " + support::buildFolder + "/" +
                                    command + " </dev/null >" + out.string() + " 2>" +
                                    error.string())
                                       .c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, linesOf(support::slurp(out)),
            support::slurp(error)};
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
    const Ran ran = runIn(folder.path(), t.command);
    EXPECT_EQ(masked(ran.out, t.varies), masked(t.shown, t.varies))
        << t.where << ": `" << t.command << "` prints\n"
        << joined(ran.out) << ran.error;
}

INSTANTIATE_TEST_SUITE_P(Docs, ShownOutput, ::testing::ValuesIn(transcripts()),
                         [](const auto& info) {
                             std::string name = info.param.where;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
