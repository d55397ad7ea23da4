// flashsim: runs the flash loader utility on the virtual board, natively or as
// the real executable on an emulated 386.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "sim/report.h"
#include "sim/run.h"
#include "tools/board_options.h"
#include "tools/demo_disk.h"
#include "tools/screenshot.h"
#include "tools/terminal.h"

#include <unistd.h>

namespace {

constexpr size_t flashBytes = 131072;
constexpr size_t cmosBytes = 128;
constexpr int exitGood = 0, exitBadRun = 1, exitBadInput = 2;

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    if (path == "-") {
        std::cout << text << std::flush;
        return;
    }
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<uint8_t> readSized(const std::filesystem::path& path, size_t size, const char* what) {
    std::vector<uint8_t> bytes = flashsim::readFile(path);
    if (bytes.size() != size)
        throw std::runtime_error(std::string(what) + " " + path.string() + " is " +
                                 std::to_string(bytes.size()) + " bytes, not " +
                                 std::to_string(size));
    return bytes;
}

// Board folder: the part and the CMOS RAM survive from one run to the next.
void loadBoard(flashsim::ToolOptions& tool) {
    sim::BoardConfig& board = tool.run.board;
    if (tool.boardDir) {
        std::filesystem::path flash = *tool.boardDir / "flash.bin";
        std::filesystem::path cmos = *tool.boardDir / "cmos.bin";
        if (std::filesystem::exists(flash)) board.flash = readSized(flash, flashBytes, "board flash");
        if (std::filesystem::exists(cmos)) board.cmos = readSized(cmos, cmosBytes, "board CMOS");
    }
    if (tool.flashFile) board.flash = readSized(*tool.flashFile, flashBytes, "flash file");
}

void saveBoard(const flashsim::ToolOptions& tool, const sim::RunResult& result) {
    if (tool.flashOut) writeBytes(*tool.flashOut, result.flash);
    if (!tool.boardDir) return;
    std::filesystem::create_directories(*tool.boardDir);
    writeBytes(*tool.boardDir / "flash.bin", result.flash);
    writeBytes(*tool.boardDir / "cmos.bin", result.cmos);
}

std::string scriptText(const flashsim::ToolOptions& tool) {
    if (tool.keys) return *tool.keys;
    std::vector<uint8_t> bytes = flashsim::readFile(*tool.keysFile);
    return std::string(bytes.begin(), bytes.end());
}

// The terminal is the keyboard: each wait for a key draws the screen and
// takes the next terminal key; F12 leaves.
sim::RunResult runInteractive(sim::RunOptions options) {
    flashsim::Terminal terminal;
    options.liveKeys = [&terminal](sim::Board& board) -> std::optional<sim::KeyToken> {
        std::optional<flashsim::Terminal::Key> key = terminal.nextKey(board);
        if (!key) return std::nullopt;
        sim::KeyToken token;
        token.code = key->code;
        token.flipsInsert = key->insertKey;
        return token;
    };
    return sim::runProgram(options);
}

void printSummary(const sim::RunResult& result, const flashsim::ToolOptions& tool) {
    std::cout << "flashsim: the run ended (" << sim::runEndName(result.end) << ")";
    if (result.end == sim::RunEnd::exit) std::cout << ", exit code " << result.exitCode;
    std::cout << ".\n";
    for (const std::string& what : result.violations) std::cout << "  violation: " << what << "\n";
    if (result.end == sim::RunEnd::reset) {
        bool cleared = true;
        for (size_t i = 0x0E; i < result.cmos.size(); ++i)
            if (i != 0x32 && result.cmos[i] != 0) cleared = false;
        std::cout << "  The machine was reset. Flash SHA-256 " << sim::sha256Hex(result.flash)
                  << "; CMOS " << (cleared ? "cleared" : "not cleared") << ".\n";
        if (tool.boardDir) std::cout << "  The board in " << tool.boardDir->string()
                                     << " keeps the new contents for the next run.\n";
    }
}

int statusOf(sim::RunEnd end) {
    return end == sim::RunEnd::violation || end == sim::RunEnd::limit ? exitBadRun : exitGood;
}

}  // namespace

int main(int argc, char** argv) {
    flashsim::ToolOptions tool;
    try {
        tool = flashsim::parseCommandLine(argc, argv);
        if (tool.help) {
            std::cout << tool.helpText;
            return exitGood;
        }
        if (tool.demoDisk) {
            flashsim::writeDemoDisk(*tool.demoDisk);
            return exitGood;
        }
        if (!tool.keys && !tool.keysFile && !(isatty(0) && isatty(1)))
            throw std::invalid_argument(
                "no keystroke script and no terminal: give --keys or --keys-file");
        if (tool.screenshot && !std::filesystem::exists(flashsim::defaultConsoleFont))
            throw std::invalid_argument(std::string("--screenshot needs the console font ") +
                                        flashsim::defaultConsoleFont +
                                        " (Debian package console-setup-linux)");
        loadBoard(tool);
        if (tool.keys || tool.keysFile) tool.run.keys = scriptText(tool);
        if (tool.run.exe) flashsim::readFile(*tool.run.exe);
    } catch (const std::exception& error) {
        std::cerr << "flashsim: " << error.what() << "\n";
        return exitBadInput;
    }

    std::FILE* trace = nullptr;
    try {
        if (tool.trace) {
            trace = std::fopen(tool.trace->c_str(), "w");
            if (!trace) throw std::runtime_error("cannot write " + tool.trace->string());
            tool.run.trace = trace;
        }
        bool interactive = !tool.keys && !tool.keysFile;
        sim::RunResult result = interactive ? runInteractive(tool.run) : sim::runProgram(tool.run);
        if (interactive) printSummary(result, tool);
        if (trace) std::fclose(trace);
        trace = nullptr;
        saveBoard(tool, result);
        if (tool.screen) writeText(*tool.screen, result.screenText());
        if (tool.attrs) writeText(*tool.attrs, result.attrText());
        if (tool.report) writeText(*tool.report, sim::runReport(result).dump(2) + "\n");
        if (tool.screenshot) flashsim::writeScreenshot(result, *tool.screenshot);
        return statusOf(result.end);
    } catch (const std::exception& error) {
        if (trace) std::fclose(trace);
        std::cerr << "flashsim: " << error.what() << "\n";
        return exitBadInput;
    }
}
