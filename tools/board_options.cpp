#include "tools/board_options.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace flashsim {

namespace {

uint64_t parseDigits(const std::string& digits, int base, uint64_t max, const std::string& what) {
    if (digits.empty()) throw std::invalid_argument(what + ": missing value");
    size_t used = 0;
    uint64_t value = 0;
    try {
        value = std::stoull(digits, &used, base);
    } catch (const std::exception&) {
        throw std::invalid_argument(what + ": not a number: " + digits);
    }
    if (used != digits.size() || digits[0] == '-' || digits[0] == '+')
        throw std::invalid_argument(what + ": not a number: " + digits);
    if (value > max) throw std::invalid_argument(what + ": out of range: " + digits);
    return value;
}

bool hasHexPrefix(const std::string& text) {
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

}  // namespace

uint64_t parseNumber(const std::string& text, uint64_t max, const std::string& what) {
    if (hasHexPrefix(text)) return parseDigits(text.substr(2), 16, max, what);
    return parseDigits(text, 10, max, what);
}

uint64_t parseHex(const std::string& text, uint64_t max, const std::string& what) {
    return parseDigits(hasHexPrefix(text) ? text.substr(2) : text, 16, max, what);
}

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ToolOptions parseCommandLine(int argc, char** argv) {
    ToolOptions tool;
    sim::BoardConfig& board = tool.run.board;
    CLI::App app{"flashsim: runs the flash loader utility on a virtual 430FX board."};
    app.set_help_flag();
    app.add_flag("-h,--help", tool.help, "Show this help and exit");

    std::string partId, bridgeId, xbcs, device8, cf8, spareParas, equipment, videoMode, kbc,
        maxSteps, timing, disk;
    std::vector<std::string> faults;
    bool mono = false;
    std::string exe;
    app.add_option("--keys", tool.keys, "Keystroke script (headless run)");
    app.add_option("--keys-file", tool.keysFile, "File holding the keystroke script");
    app.add_option("--exe", exe, "Run this DOS executable on the emulated 386");
    app.add_option("--flash", tool.flashFile, "Flash contents at power-on (131,072 bytes)");
    app.add_option("--flash-out", tool.flashOut, "Write the part's contents here at the end");
    app.add_option("--board", tool.boardDir, "Keep the part and CMOS in DIR across runs");
    app.add_option("--part-id", partId, "Identifier codes HHHH, device code high (9489)");
    app.add_option("--bridge-id", bridgeId, "Dword at bus 0, device 7, register 0 (122E8086)");
    app.add_option("--xbcs", xbcs, "BIOS window byte at power-on (03)");
    app.add_option("--device8", device8, "A device at bus 0, device 8 with this vendor id");
    app.add_option("--cf8", cf8, "Value of port 0xCF8 at power-on (00000000)");
    app.add_flag("--protected-mode", board.protectedMode, "Machine status word PE bit set");
    app.add_option("--spare-paras", spareParas,
                   "DOS's block ends N paragraphs above the first image buffer");
    app.add_flag("--mono", mono, "80x25 monochrome adapter");
    app.add_option("--equipment", equipment, "Equipment byte at 0040:0010 (20)");
    app.add_option("--video-mode", videoMode, "Video mode at start (3, or 7 with --mono)");
    app.add_option("--kbc", kbc, "8042 fault: never | data");
    app.add_option("--fault", faults, "Flash or disk fault (repeatable), see below")
        ->allow_extra_args(false);
    app.add_option("--disk", disk, "Folder that is drive C:\\ (the current folder)");
    app.add_option("--max-steps", maxSteps,
                   "End with 'limit' after N board accesses (4000000000)");
    app.add_option("--timing", timing, "Flash busy times: instant (default) | typical");
    app.add_option("--screen", tool.screen, "Write the final screen (UTF-8) here; - for stdout");
    app.add_option("--attrs", tool.attrs, "Write the final attributes (hex) here; - for stdout");
    app.add_option("--report", tool.report, "Write the JSON report here; - for stdout");
    app.add_option("--trace", tool.trace, "Write every port and flash access here");
    app.add_option("--screenshot", tool.screenshot, "Write the screen as a PNG picture");
    app.add_option("--demo-disk", tool.demoDisk,
                   "Write demo files (images, a wrong size, README.TXT) into DIR and exit");

    app.footer(R"(
Without --keys or --keys-file, on a terminal, the run is interactive: the
80x25 screen is drawn in the terminal (at least 80x25) and its keys are the
board's keyboard; F12 leaves the simulator. With a script the run is headless
and ends as soon as the program waits for a key the script no longer has.

Faults (OFFSET 0 to 0x1FFFF; ",once" strikes only the first time):
  erase-error@OFFSET  erase-error@nth:N  erase-timeout@OFFSET
  program-error@OFFSET  program-timeout@OFFSET  program-wrong@OFFSET
  stuck0@OFFSET:BIT  stuck1@OFFSET:BIT  weak0@OFFSET:BIT  vpp-low  boot-locked
  disk-full:N  short-read:NAME  critical:NAME  delete-error:NAME  rename-error:NAME
  write-error:NAME@N  close-error:NAME  (NAME: a DOS name, * for any file;
  delete-error:nth:N and rename-error:nth:N strike the Nth such call)
A timed-out erase or program is abandoned by the next command written to the
part, leaving the block or byte as it was.

Keys: printable characters, "text", Enter KpEnter Esc Bksp Tab Space, Up Down
Left Right Home End Ins Del (keypad), GUp ... GDel (grey), C-Home C-End C-Bksp,
C-A ... C-Z, F1 ... F10, Kp0 ... Kp9, 0xHHHH, CtrlDown CtrlUp; a leading + types
a key ahead, while the program is busy.

Exit status: 0 for exit, reset, halt and waiting-key; 1 for violation and
limit; 2 for a bad command line or an unreadable input file.
)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        throw std::invalid_argument(error.what());
    }
    tool.helpText = app.help();
    if (tool.help) return tool;

    if (!partId.empty()) board.partId = parseHex(partId, 0xFFFF, "--part-id");
    if (!bridgeId.empty()) board.bridgeId = parseHex(bridgeId, 0xFFFFFFFF, "--bridge-id");
    if (!xbcs.empty()) board.xbcs = parseHex(xbcs, 0xFF, "--xbcs");
    if (!device8.empty()) board.device8Vendor = parseHex(device8, 0xFFFF, "--device8");
    if (!cf8.empty()) board.cf8 = parseHex(cf8, 0xFFFFFFFF, "--cf8");
    if (!spareParas.empty())
        board.spareParas = parseNumber(spareParas, 0xFFFF, "--spare-paras");
    if (!equipment.empty()) board.equipment = parseHex(equipment, 0xFF, "--equipment");
    if (mono) {
        board.equipment |= 0x30;
        board.videoMode = 7;
    }
    if (!videoMode.empty()) board.videoMode = parseNumber(videoMode, 0xFF, "--video-mode");
    if (kbc == "never") board.kbc = sim::KbcFault::never;
    else if (kbc == "data") board.kbc = sim::KbcFault::data;
    else if (!kbc.empty()) throw std::invalid_argument("--kbc: never or data, not " + kbc);
    if (timing == "typical") board.timing = sim::TimingProfile::typical;
    else if (!timing.empty() && timing != "instant")
        throw std::invalid_argument("--timing: instant or typical, not " + timing);
    for (const std::string& fault : faults) {
        try {
            sim::addFault(board, fault);
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument(std::string("--fault ") + error.what());
        }
    }
    if (!maxSteps.empty())
        tool.run.maxSteps = parseNumber(maxSteps, UINT64_MAX, "--max-steps");
    if (!disk.empty()) tool.run.disk = disk;
    if (!exe.empty()) tool.run.exe = exe;
    if (tool.keys && tool.keysFile)
        throw std::invalid_argument("--keys and --keys-file exclude each other");
    return tool;
}

}  // namespace flashsim
