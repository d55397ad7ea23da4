// SPDX-License-Identifier: GPL-2.0-or-later
// flashsim: runs the flash loader utility on the virtual board, natively or as
// the real executable on an emulated 386.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <iostream>
#include <stdexcept>

#include "sim/board/demo_image.h"
#include "sim/run/report.h"
#include "sim/run/run.h"
#include "sim/board/flash_part.h"
#include "flashsim/files/board_folder.h"
#include "flashsim/command_line.h"
#include "flashsim/files/demo_disk.h"
#include "flashsim/floppy/floppy_disk.h"
#include "flashsim/floppy/make_floppy.h"
#include "flashsim/floppy/check_floppy.h"
#include "flashsim/options/exit_status.h"
#include "flashsim/preflight/preflight.h"
#include "flashsim/report/screenshot.h"
#include "flashsim/interactive/run_summary.h"
#include "flashsim/interactive/terminal.h"
#include "flashsim/files/tool_files.h"

#include <unistd.h>

namespace {

using flashsim::exitBadInput;
using flashsim::exitGood;
constexpr int exitBadRun = flashsim::exitFailed, exitBadOutput = flashsim::exitBadInput;
constexpr size_t scriptLimit = 1 << 20;      // far beyond any script a person writes

// --flash wins over a board folder's part; the executable is read once, here,
// and the run uses those bytes.
void readFlashAndExecutable(flashsim::ToolOptions& tool) {
    if (tool.flashFile)
        tool.run.board.flash =
            flashsim::readExactly(*tool.flashFile, sim::flash::partBytes, "flash file");
    if (tool.run.exe)
        tool.run.exeImage =
            flashsim::readBounded(*tool.run.exe, sim::executableLimit, "executable");
}

// Everything the run needs, read and checked before it starts; the board
// folder is taken for this run.
void prepare(flashsim::ToolOptions& tool, std::optional<flashsim::BoardFolder>& folder) {
    if (!tool.keys && !tool.keysFile && !(isatty(0) && isatty(1)))
        throw std::invalid_argument(
            "no keystroke script and no terminal: give --keys or --keys-file");
    if (tool.screenshot && !std::filesystem::exists(flashsim::defaultConsoleFont))
        throw std::invalid_argument(std::string("--screenshot needs the console font ") +
                                    flashsim::defaultConsoleFont +
                                    " (Debian package console-setup-linux)");
    sim::BoardConfig& board = tool.run.board;
    if (tool.boardDir) {
        folder.emplace(*tool.boardDir);
        if (auto flash = folder->flash()) board.flash = std::move(*flash);
        if (auto cmos = folder->cmos()) board.cmos = std::move(*cmos);
    }
    readFlashAndExecutable(tool);
    if (tool.keys) tool.run.keys = *tool.keys;
    if (tool.keysFile) {
        std::vector<uint8_t> bytes =
            flashsim::readBounded(*tool.keysFile, scriptLimit, "keystroke script");
        tool.run.keys.assign(bytes.begin(), bytes.end());
    }
}

// A message of an interactive run's summary, wrapped between words to the
// terminal's width, its lines after the first indented under its text.
void printWrapped(const std::string& message) {
    const size_t columns = flashsim::terminalColumns();
    const size_t indent = message.find_first_not_of(' ') + 2;
    for (const std::string& line : flashsim::wrapped(message, columns ? columns : SIZE_MAX, indent))
        std::cout << line << "\n";
}

void printSummary(const sim::RunResult& result, const flashsim::Leaving& leaving,
                  const flashsim::ToolOptions& tool, bool boardSaved) {
    const std::vector<uint8_t>& given = tool.run.board.flash;
    const std::vector<uint8_t> before = given.empty() ? sim::demoFlashImage() : given;
    for (const std::string& message : flashsim::runSummary(result, leaving, tool, before, boardSaved))
        printWrapped(message);
}

int statusOf(sim::RunEnd end) {
    return end == sim::RunEnd::violation || end == sim::RunEnd::limit ? exitBadRun : exitGood;
}

// One write a message, so that the lines of runs sharing a terminal stay whole.
void complain(const std::exception& error) {
    std::cerr << "flashsim: " + std::string(error.what()) + "\n" << std::flush;
}

// Runs one write; a failure is told on standard error and returned as false,
// so that the other outputs are still written.
template <typename Write>
bool attempt(Write write) {
    try {
        write();
        return true;
    } catch (const std::exception& error) {
        complain(error);
        return false;
    }
}

// A report for people with its JSON (a preflight, a floppy made or
// checked): the JSON goes first, so that the verdict line can state the
// status the tool returns; with the JSON on standard output the text goes to
// standard error.
template <class Report>
int printReport(const flashsim::ToolOptions& tool, Report report) {
    int status = report.status;
    const bool jsonOnStandardOutput = tool.report && *tool.report == "-";
    if (tool.report && !attempt([&] {
            flashsim::writeOutput(*tool.report, report.json.dump(2) + "\n");
        })) {
        status = exitBadOutput;
        report.restate(status);
    }
    std::ostream& text = jsonOnStandardOutput ? std::cerr : std::cout;
    text << report.text << std::flush;
    if (!text) {
        complain(std::runtime_error(jsonOnStandardOutput ? "cannot write standard error"
                                                         : "cannot write standard output"));
        return exitBadOutput;
    }
    return status;
}

// Judges the image against the part that --flash names (the demo image
// without it).
int preflight(flashsim::ToolOptions& tool) {
    readFlashAndExecutable(tool);
    return printReport(tool, flashsim::preflight(tool));
}

int floppyReport(const flashsim::ToolOptions& tool) {
    return printReport(tool, tool.makeFloppy ? flashsim::makeFloppy(tool) : flashsim::checkFloppy(tool));
}

// The trace is closed, the board saved, then everything else written; true
// when every output was written in full.
bool writeOutputs(const flashsim::ToolOptions& tool, flashsim::OutputStream* trace,
                  const std::optional<flashsim::BoardFolder>& folder,
                  const sim::RunResult& result, const std::optional<flashsim::Leaving>& interactive) {
    bool ok = attempt([&] { if (trace) trace->finish(); });
    ok &= attempt([&] { if (tool.flashOut) flashsim::writeOutput(*tool.flashOut, result.flash); });
    bool saved = folder && attempt([&] { folder->save(result.flash, result.cmos); });
    ok &= saved || !folder;
    if (interactive) printSummary(result, *interactive, tool, saved);
    ok &= attempt([&] { if (tool.screen) flashsim::writeOutput(*tool.screen, result.screenText()); });
    ok &= attempt([&] { if (tool.attrs) flashsim::writeOutput(*tool.attrs, result.attrText()); });
    ok &= attempt([&] {
        if (tool.report) flashsim::writeOutput(*tool.report, sim::runReport(result).dump(2) + "\n");
    });
    ok &= attempt([&] {
        if (tool.screenshot)
            flashsim::writeScreenshot(result, *tool.screenshot, tool.screenshotStatus);
    });
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    flashsim::ToolOptions tool;
    std::optional<flashsim::BoardFolder> folder;
    std::optional<flashsim::FloppyDisk> floppy;  // drive A: for this run
    try {
        tool = flashsim::parseCommandLine(argc, argv);
        if (tool.help || tool.version) {
            std::cout << (tool.help ? tool.helpText : std::string(flashsim::toolVersion) + "\n");
            return exitGood;
        }
        if (tool.demoDisk) {
            flashsim::writeDemoDisk(*tool.demoDisk, tool.replaceDemoFiles);
            return exitGood;
        }
        if (tool.preflight) return preflight(tool);
        if (tool.makeFloppy || tool.checkFloppy) return floppyReport(tool);
        prepare(tool, folder);
        if (tool.floppy) {
            tool.run.floppy = floppy.emplace(*tool.floppy).drive(tool.diskGiven);
            if (!floppy->writeProtection().empty())
                std::cerr << "flashsim: drive A: is write-protected: " << floppy->writeProtection() << "\n";
        }
    } catch (const std::exception& error) {
        complain(error);
        return exitBadInput;
    }

    try {
        std::optional<flashsim::OutputStream> trace;
        if (tool.trace) tool.run.trace = trace.emplace(*tool.trace).file();
        bool interactive = !tool.keys && !tool.keysFile;
        if (interactive && !tool.timingGiven) tool.run.board.timing = sim::TimingProfile::typical;
        std::optional<flashsim::Leaving> leaving;
        sim::RunResult result;
        if (interactive) {
            flashsim::InteractiveRun run = flashsim::runInteractive(tool.run);
            result = std::move(run.result);
            leaving = run.leaving;
        } else {
            result = sim::runProgram(tool.run);
        }
        // The floppy takes what the run left before anything else is written.
        bool floppySaved = false;
        bool written = attempt([&] { floppySaved = floppy && floppy->saveIfChanged(); });
        written &= writeOutputs(tool, trace ? &*trace : nullptr, folder, result, leaving);
        if (leaving && floppySaved)
            printWrapped("  The floppy image " + tool.floppy->string() + " holds the files the run left.");
        else if (leaving && floppy && !floppy->writeProtection().empty())
            printWrapped("  Drive A: was write-protected (" + floppy->writeProtection() +
                         "): the floppy holds what it held.");
        return written ? statusOf(result.end) : exitBadOutput;
    } catch (const std::exception& error) {
        complain(error);
        return exitBadInput;
    }
}
