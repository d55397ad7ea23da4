// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/command_line.h"

#include <CLI/CLI.hpp>
#include <stdexcept>

#include "sim/board/text_screen.h"
#include "sim/services/fault_option.h"
#include "sim/services/number_text.h"
#include "flashsim/floppy/check_floppy.h"
#include "flashsim/floppy/make_floppy.h"
#include "flashsim/preflight/preflight.h"

namespace flashsim {

namespace {

// Turns the number parser's result into a plain value, or into a std::invalid_argument whose
// message opens with what, the option's name, and mostly quotes text as it was typed. The bound
// max is inclusive: with max 0xFF the hex text FF gives 255, while 100 gives 256 and is refused as
// out of range.
uint64_t checked(const sim::ParsedNumber& number, uint64_t max, const std::string& what,
                 const std::string& text) {
    // The fault is looked at before the value, so number.value is used only when the parser
    // reported none. Each other case throws, so none falls through into the next; a new
    // NumberFault needs its own case here, or its value would be taken as good.
    switch (number.fault) {
    case sim::NumberFault::none: break;
    case sim::NumberFault::missing: throw std::invalid_argument(what + ": missing value");
    case sim::NumberFault::notANumber:
        throw std::invalid_argument(what + ": not a number: '" + text + "'");
    case sim::NumberFault::tooLarge: throw std::invalid_argument(what + ": out of range: " + text);
    }
    // The parser's own tooLarge and this option's bound end in the same wording, so the user sees
    // one kind of message whichever limit was passed.
    if (number.value > max) throw std::invalid_argument(what + ": out of range: " + text);
    return number.value;
}

}  // namespace

// The base is taken from the text: 720 and 0x2D0 both give 720. Used for counts and modes, where
// people type decimal.
uint64_t parseNumber(const std::string& text, uint64_t max, const std::string& what) {
    return checked(sim::parseNumberText(text, sim::NumberBase::decimalOrHex), max, what, text);
}

// The text is hex even without a prefix, so 20 gives 32 here but 20 in parseNumber. Which of the
// two an option calls is therefore part of its meaning; swapping them changes the value without
// any error.
uint64_t parseHex(const std::string& text, uint64_t max, const std::string& what) {
    return checked(sim::parseNumberText(text, sim::NumberBase::hex), max, what, text);
}

namespace {

// Option values as typed; an option given with an empty value is present.
struct Typed {
    // Held as text rather than bound to numbers, so that the ranges, the bases and the wording of
    // errors come from the functions below and not from CLI11. An unset optional means the option
    // was not typed, and the setting in the board or run then stays as it was.
    std::optional<std::string> partId, bridgeId, xbcs, device8, cf8, spareParas, memoryTop, equipment,
        videoMode, kbc, maxSteps, timing, disk, exe, format;
    // One entry for each --fault, handed on by applyFaults in this order.
    std::vector<std::string> faults;
    bool mono = false;
};

// Ties each option to a field of tool or typed. CLI11 keeps references to these fields and writes
// them during app.parse, so both objects must outlive that call and must not be moved before it.
// Options that need a check or conversion go to typed; the rest land in tool directly.
void declareOptions(CLI::App& app, ToolOptions& tool, Typed& typed) {
    sim::BoardConfig& board = tool.run.board;
    // Called without arguments this removes CLI11's built-in help flag, which would leave
    // app.parse by an exception and be reported as a bad command line. The help option on the next
    // line is then an ordinary flag that parseCommandLine looks at itself.
    app.set_help_flag();
    app.add_flag("-h,--help", tool.help, "Show this help and exit");
    app.add_flag("--version", tool.version, "Show the tool's version and exit");
    app.add_option("--keys", tool.keys, "Keystroke script (headless run)");
    app.add_option("--keys-file", tool.keysFile, "File holding the keystroke script");
    app.add_option("--exe", typed.exe, "Run this DOS executable on the emulated 386");
    app.add_option("--flash", tool.flashFile, "Flash contents at power-on (131,072 bytes)");
    app.add_option("--flash-out", tool.flashOut, "Write the part's contents here at the end");
    app.add_option("--board", tool.boardDir, "Keep the part and CMOS in DIR across runs");
    app.add_option("--part-id", typed.partId, "Identifier codes HHHH, device code high (9489)");
    app.add_option("--bridge-id", typed.bridgeId,
                   "Dword at bus 0, device 7, register 0 (122E8086)");
    app.add_option("--xbcs", typed.xbcs, "BIOS window byte at power-on (03)");
    app.add_option("--device8", typed.device8, "A device at bus 0, device 8 with this vendor id");
    app.add_option("--cf8", typed.cf8, "Value of port 0xCF8 at power-on (00000000)");
    // Written straight into the run's board while parsing; it has no text to check, so applyBoard
    // has nothing to do for it.
    app.add_flag("--protected-mode", board.protectedMode, "Machine status word PE bit set");
    app.add_option("--spare-paras", typed.spareParas,
                   "DOS's block ends N paragraphs above the first image buffer");
    app.add_option("--memory-top", typed.memoryTop,
                   "Top of conventional memory as DOS gives it in PSP:02 and its memory\n"
                   "control blocks: A000, or 9FFF where DOS links upper memory (A000)");
    app.add_flag("--mono", typed.mono, "80x25 monochrome adapter");
    app.add_option("--equipment", typed.equipment, "Equipment byte at 0040:0010 (20)");
    app.add_option("--video-mode", typed.videoMode, "Video mode at start (3, or 7 with --mono)");
    app.add_option("--kbc", typed.kbc, "8042 fault: never | data");
    // Without allow_extra_args(false) an option bound to a vector would go on taking the words
    // after its first value. With it each --fault takes one value, and several faults need the
    // option repeated.
    app.add_option("--fault", typed.faults, "Flash or disk fault (repeatable), see below")
        ->allow_extra_args(false);
    app.add_option("--disk", typed.disk, "Folder that is drive C:\\ (the current folder)");
    app.add_option("--max-steps", typed.maxSteps,
                   "End with 'limit' after N board accesses and BIOS/DOS service calls,\n"
                   "the same on both targets (4000000000). Apart from N, a program that\n"
                   "touches neither ends with 'limit' after 256,000,000 translated blocks\n"
                   "in a row (emulated) or 10 s of wall time (native)");
    app.add_option("--timing", typed.timing,
                   "Flash busy times: instant | typical (default in interactive runs)");
    app.add_option("--screen", tool.screen, "Write the final screen (UTF-8) here; - for stdout");
    app.add_option("--attrs", tool.attrs, "Write the final attributes (hex) here; - for stdout");
    app.add_option("--report", tool.report, "Write the JSON report here; - for stdout");
    app.add_option("--trace", tool.trace, "Write every port and flash access here");
    app.add_option("--screenshot", tool.screenshot, "Write the screen as a PNG picture");
    app.add_flag("--status-line", tool.screenshotStatus,
                 "The --screenshot picture also shows the status line below the screen");
    app.add_option("--demo-disk", tool.demoDisk,
                   "Write demo files (images, a wrong size, README.TXT) into DIR and exit; "
                   "a DIR already holding any of them is refused");
    app.add_flag("--replace", tool.replaceDemoFiles,
                 "With --demo-disk: write over the demo files DIR already holds (a link "
                 "among them is replaced by the file, never written through)");
    app.add_option("--preflight", tool.preflight,
                   "Judge FILE as an image to upload onto the part (--flash BACKUP), "
                   "rehearse the upload on both targets, and exit");
    // expected(2) makes CLI11 refuse any other number of values, so a list that is present holds
    // the output first and the image second.
    app.add_option("--make-floppy", tool.makeFloppy,
                   "OUT.IMG IMAGE: write a FAT12 floppy image holding FLASHLDR.EXE, IMAGE\n"
                   "and README.TXT, tell what it meets at the machine, and exit")
        ->expected(2);
    app.add_option("--boot-floppy", tool.bootFloppy,
                   "With --make-floppy: add the files to a copy of this DOS boot floppy image");
    app.add_option("--format", typed.format,
                   "With --make-floppy: 1440 | 1200 | 720 | 360 KB for a fresh floppy (1440)");
    // One or two values: the floppy is required, the image to compare with may be left out, so a
    // reader of the list must look at its size before using the second.
    app.add_option("--check-floppy", tool.checkFloppy,
                   "FLOPPY [IMAGE]: judge a floppy image or device read back (never written)\n"
                   "as --make-floppy judges the one it writes, and exit")
        ->expected(1, 2);
    app.add_option("--floppy", tool.floppy,
                   "FAT floppy image that is drive A:, the boot and current drive");
}

// Sets the two board choices that are words, not numbers. The empty value is tested first so that
// it is reported as missing instead of as a wrong word.
void applyKbcAndTiming(const Typed& typed, sim::BoardConfig& board) {
    if (typed.kbc && typed.kbc->empty()) throw std::invalid_argument("--kbc: missing value");
    if (typed.timing && typed.timing->empty())
        throw std::invalid_argument("--timing: missing value");
    // An unset optional compares unequal to any string, so an option not given passes both
    // comparisons and the last test too, and the board keeps its setting. The words are matched
    // exactly, in lower case.
    if (typed.kbc == "never") board.kbc = sim::KbcFault::never;
    else if (typed.kbc == "data") board.kbc = sim::KbcFault::data;
    else if (typed.kbc)
        throw std::invalid_argument("--kbc: never or data, not '" + *typed.kbc + "'");
    if (typed.timing == "typical") board.timing = sim::TimingProfile::typical;
    else if (typed.timing == "instant") board.timing = sim::TimingProfile::instant;
    else if (typed.timing)
        throw std::invalid_argument("--timing: instant or typical, not '" + *typed.timing + "'");
}

// The two tops DOS versions give, as hex like the other paragraph options.
uint16_t parseMemoryTop(const std::string& text) {
    // The range check comes first, so bad hex gets the usual number messages. The comparison after
    // it is on the value, not the spelling: A000 and 0xA000 are accepted alike, while 9000 is a
    // good number and still refused.
    const uint64_t top = parseHex(text, 0xFFFF, "--memory-top");
    if (top != sim::conventionalMemoryTop && top != sim::upperMemoryLinkTop)
        throw std::invalid_argument("--memory-top: A000 or 9FFF, not '" + text + "'");
    // The cast loses nothing, since parseHex has already held the value to 0xFFFF.
    return static_cast<uint16_t>(top);
}

// Carries the typed values over to the board, touching just the fields whose option was given.
// Each bound is the width of what is set: 0xFF for a byte, 0xFFFF for a word, 0xFFFFFFFF for a
// dword. The first bad value throws and ends the parse.
void applyBoard(const Typed& typed, sim::BoardConfig& board) {
    if (typed.partId) board.partId = parseHex(*typed.partId, 0xFFFF, "--part-id");
    if (typed.bridgeId) board.bridgeId = parseHex(*typed.bridgeId, 0xFFFFFFFF, "--bridge-id");
    if (typed.xbcs) board.xbcs = parseHex(*typed.xbcs, 0xFF, "--xbcs");
    if (typed.device8) board.device8Vendor = parseHex(*typed.device8, 0xFFFF, "--device8");
    if (typed.cf8) board.cf8 = parseHex(*typed.cf8, 0xFFFFFFFF, "--cf8");
    // Read by parseNumber, unlike the hex options around it: 100 means one hundred paragraphs,
    // 1,600 bytes, and hex needs its 0x.
    if (typed.spareParas)
        board.spareParas = parseNumber(*typed.spareParas, 0xFFFF, "--spare-paras");
    if (typed.memoryTop) board.memoryTop = parseMemoryTop(*typed.memoryTop);
    if (typed.equipment) board.equipment = parseHex(*typed.equipment, 0xFF, "--equipment");
    // Must stay ahead of --video-mode: the adapter setup works on the whole board, and a mode the
    // user typed has to be applied after it to have the last word.
    if (typed.mono) sim::useMonochromeAdapter(board);
    // A decimal option: 10 is mode ten here, and mode 10 hex is typed 0x10 or 16.
    if (typed.videoMode) board.videoMode = parseNumber(*typed.videoMode, 0xFF, "--video-mode");
    applyKbcAndTiming(typed, board);
}

// Each --fault to the part it strikes: the flash part's to the board, the
// disk's to the DOS.
void applyFaults(const std::vector<std::string>& faults, sim::RunOptions& run) {
    for (const std::string& fault : faults) {
        try {
            // addFault gets both places a fault can go and picks the one the text belongs to. Its
            // error does not name the option, so the handler below puts --fault in front; the
            // first bad fault ends the loop.
            sim::addFault(run.board, run.diskFaults, fault);
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument(std::string("--fault ") + error.what());
        }
    }
}

// A file or folder option given as '' names nothing.
void refuseEmptyPaths(const ToolOptions& tool, const Typed& typed) {
    // Each test asks first whether the option is set, because reading an unset optional is
    // undefined. A new path option needs a row here, unless it has a check of its own as --disk,
    // --make-floppy and --check-floppy do.
    const std::pair<const char*, bool> given[] = {
        {"--keys-file", tool.keysFile && tool.keysFile->empty()},
        {"--flash", tool.flashFile && tool.flashFile->empty()},
        {"--flash-out", tool.flashOut && tool.flashOut->empty()},
        {"--board", tool.boardDir && tool.boardDir->empty()},
        {"--screen", tool.screen && tool.screen->empty()},
        {"--attrs", tool.attrs && tool.attrs->empty()},
        {"--report", tool.report && tool.report->empty()},
        {"--trace", tool.trace && tool.trace->empty()},
        {"--screenshot", tool.screenshot && tool.screenshot->empty()},
        {"--demo-disk", tool.demoDisk && tool.demoDisk->empty()},
        {"--exe", typed.exe && typed.exe->empty()},
        {"--boot-floppy", tool.bootFloppy && tool.bootFloppy->empty()},
        {"--floppy", tool.floppy && tool.floppy->empty()},
    };
    // With several empty values the message names the first in the table's order, not in the order
    // typed.
    for (const auto& [option, empty] : given)
        if (empty) throw std::invalid_argument(std::string(option) + ": missing value");
}

// Without --disk the run keeps the folder it already has. The path must exist as a folder now, so
// a mistyped name is refused before the run starts.
void applyDisk(const std::optional<std::string>& disk, sim::RunOptions& run) {
    if (!disk) return;
    if (disk->empty()) throw std::invalid_argument("--disk: missing value");
    std::error_code error;
    // The overload with an error code does not throw: a path that cannot be examined counts as no
    // folder and gets the same message as one that is missing.
    if (!std::filesystem::is_directory(*disk, error))
        throw std::invalid_argument("--disk " + *disk + " names no folder");
    run.disk = *disk;
}

// The options a mode of its own (--preflight, --make-floppy) takes; any other
// given with it is a bad command line.
void refuseOthers(const CLI::App& app, const std::string& mode, bool (*takes)(const std::string&),
                  const std::string& taken) {
    // Walks over the options that were typed, the mode's own among them, so takes must also accept
    // the mode option itself. The text in taken serves the message alone and has to be kept in
    // step with takes by hand.
    for (const CLI::Option* option : app.get_options())
        if (option->count() > 0 && !takes(option->get_name()))
            throw std::invalid_argument(mode + " takes only " + taken + ", not " + option->get_name());
}

// A path given as '' is no path: CLI11 may leave such an option unset.
void refuseEmptyFloppyPaths(const CLI::App& app) {
    // Looks at the raw words CLI11 collected instead of the fields in tool, which may be unset for
    // an empty value. The names must match those in declareOptions, since get_option throws for a
    // name it does not know.
    for (const char* name : {"--make-floppy", "--check-floppy"}) {
        const CLI::Option* option = app.get_option(name);
        if (option->count() == 0) continue;
        for (const std::string& value : option->results())
            if (value.empty()) throw std::invalid_argument(std::string(name) + ": missing value");
    }
}

// Checks the floppy options against each other and fills in floppyFormat. The raw check for empty
// values has to come first: an option left unset by '' would otherwise look as if it had not been
// given, and its mode would be passed over in silence.
void applyFloppyOptions(const CLI::App& app, const Typed& typed, ToolOptions& tool) {
    refuseEmptyFloppyPaths(app);
    // The else belongs to this test: without --make-floppy, either of its two helper options is an
    // error, not something ignored. Below this point a typed format therefore implies
    // --make-floppy.
    if (tool.makeFloppy)
        refuseOthers(app, "--make-floppy", makeFloppyTakes,
                     "--boot-floppy, --format, --flash, --exe and --report");
    else if (tool.bootFloppy || typed.format)
        throw std::invalid_argument("--boot-floppy and --format go with --make-floppy");
    if (tool.makeFloppy)
        for (const std::filesystem::path& path : *tool.makeFloppy)
            if (path.empty()) throw std::invalid_argument("--make-floppy: missing value");
    if (tool.checkFloppy) {
        // Works like the check for --make-floppy, with its own set of accepted options.
        refuseOthers(app, "--check-floppy", checkFloppyTakes, "--flash, --exe and --report");
        for (const std::filesystem::path& path : *tool.checkFloppy)
            if (path.empty()) throw std::invalid_argument("--check-floppy: missing value");
    }
    // Without --format, floppyFormat keeps the value it came with. A copied boot floppy already
    // has a size, so the two options contradict each other and the pair is refused before the
    // number is read.
    if (typed.format) {
        if (tool.bootFloppy)
            throw std::invalid_argument("--format is for a fresh floppy; a copy of --boot-floppy "
                                        "keeps the boot floppy's own");
        // The bound gives large numbers the out of range message; the list after it does the real
        // choosing. So 3000 is out of range, while 1000 and even 2880 are in range and are refused
        // with the four sizes named.
        const uint64_t kilobytes = parseNumber(*typed.format, 2880, "--format");
        if (kilobytes != 1440 && kilobytes != 1200 && kilobytes != 720 && kilobytes != 360)
            throw std::invalid_argument("--format: 1440, 1200, 720 or 360, not '" + *typed.format + "'");
        tool.floppyFormat = static_cast<int>(kilobytes);
    }
    std::error_code error;
    // Follows a link to its target, so a link to an image file is accepted, while a folder or a
    // device is refused. The error code keeps a path that cannot be examined from throwing a
    // different kind of exception.
    if (tool.floppy && !std::filesystem::is_regular_file(*tool.floppy, error))
        throw std::invalid_argument("--floppy " + tool.floppy->string() + " names no file");
}

}  // namespace

// Parses in two stages: CLI11 fills tool and typed, then the functions above check the text and
// move it into tool.run. Any fault leaves by std::invalid_argument, so a caller never gets a
// half-filled result.
ToolOptions parseCommandLine(int argc, char** argv) {
    ToolOptions tool;
    Typed typed;
    // Declared after tool and typed so that it is destroyed before them; its options hold
    // references into both.
    CLI::App app{"flashsim: runs the flash loader utility on a virtual 430FX board."};
    declareOptions(app, tool, typed);
    // Shown by app.help() below the option list. It is plain text that repeats limits, defaults
    // and the options each mode takes, so a change to those in code needs the same change here.
    app.footer(R"(
Without --keys or --keys-file, on a terminal, the run is interactive: the
80x25 screen is drawn in the terminal (at least 80x25) and its keys are the
board's keyboard, live while the program works; a 26th row shows the work
under way (reading for Backup or Verify, erasing a block, as in: erasing
0x1E000 (boot block), programming, the restoration and its pass) with the
bytes done, and the modelled time (modelled 3.5 s). Typical timing is paced
to the wall clock (--timing instant takes that away); F12 leaves the
simulator. The ending says what the part holds when the run leaves it
changed: a part that is neither image is said so (the bytes that differ from
each, the blanks) and never called startable; the way back names a backup on
the run's drives, taken out of the floppy image first with mcopy. With a
script the run is headless and ends as soon as the program waits for a key
the script no longer has.

Faults (OFFSET 0 to 0x1FFFF; ",once" strikes only the first time):
  erase-error@OFFSET  erase-error@nth:N  erase-timeout@OFFSET
  erase-broken@OFFSET (the erase fails after it began: the block reads 0x00)
  erase-half@OFFSET (as erase-broken, stopped half way: 0xFF, then 0x00)
  program-error@OFFSET  program-timeout@OFFSET  program-wrong@OFFSET
  stuck0@OFFSET:BIT  stuck1@OFFSET:BIT  weak0@OFFSET:BIT  vpp-low  boot-locked
  flaky@OFFSET:BIT (that bit reads wrong at the first read and every other one)
  disk-full:N  short-read:NAME  critical:NAME  delete-error:NAME  rename-error:NAME
  write-error:NAME@N  close-error:NAME  (NAME: a DOS name, * for any file;
  delete-error:nth:N and rename-error:nth:N strike the Nth such call)
A busy part (an erase or program under way, a timed-out one for good)
answers Read Status and ignores every other command; a timed-out erase leaves
its block at 0x00, a timed-out program its byte as it was. Status bits 3, 4
and 5 stay set until Clear Status Register (0x50).

Keys: printable characters, "text", Enter KpEnter Esc Bksp Tab Space, Up Down
Left Right Home End Ins Del (keypad), GUp ... GDel (grey), C-Home C-End C-Bksp,
C-A ... C-Z, F1 ... F10, Kp0 ... Kp9, 0xHHHH, CtrlDown CtrlUp; a leading + types
a key ahead, while the program is busy.

Numbers take no sign, blank or second 0x. --keys-file and --exe are read
only up to 1 MiB, --flash only when it holds exactly 131,072 bytes; an input
that is no regular file (a pipe, a device) is refused.
DOS names on the disk: each part read in its 8.3 form (upper case, 8 and 3
characters: longname1.bin is LONGNAME.BIN), a second dot or a character DOS
refuses an error; a host file with no 8.3 name is not on the disk. NUL CON
AUX PRN COM1-COM4 LPT1-LPT3 CLOCK$, in any folder and with any extension, are
devices: NUL reads nothing and takes every write; none becomes a host file.
A --board folder serves one run at a time; its flash.bin and cmos.bin (links
through DIR/current to a state folder) change together, by one rename.

Exit status: 0 for exit, reset, halt and waiting-key; 1 for violation and
limit; 2 for a bad command line, an unreadable input file, a board folder in
use, or an output that could not be written in full.

flashsim --preflight FILE [--flash BACKUP] [--report FILE] [--exe FLASHLDR.EXE]
tells what uploading FILE would do to a part holding BACKUP (else the demo
image) and rehearses the upload, natively and as FLASHLDR.EXE (the one beside
flashsim, or installed with it in ../share/flashldr/, unless --exe names one)
on the emulated 386. Exit status: 0 it fits and nothing warns; 3 it fits with
warnings; 1 the program would refuse it, it would not start the machine (a
jump at the top leads nowhere), or a rehearsal did not pass (or could not
run); 2 a bad command line, an unreadable file or a report that could not be
written. The verdict line states that status. --report -
writes the JSON to standard output and the text to standard error.

flashsim --make-floppy OUT.IMG IMAGE [--boot-floppy DOSBOOT.IMG]
         [--format 1440|1200|720|360] [--flash BACKUP] [--exe FLASHLDR.EXE]
         [--report FILE]
writes OUT.IMG, a FAT12 floppy image (made with mtools, nothing mounted)
holding FLASHLDR.EXE, IMAGE under a DOS name and README.TXT (the steps at the
machine as keys to type): a fresh one of the format, or a copy of DOSBOOT.IMG
(never changed), with a serial number of its own and the label FLASHLDR.
IMAGE's floppy name must be one DOS opens as a file: a device name (NUL CON
AUX PRN COM1-4 LPT1-3 CLOCK$, any extension), BACKUP.BIN, README.TXT and
FLASHLDR.EXE are refused (exit 2: rename the file); a name with no 8.3 form is
cut as DOS cuts it, and said. It tells, warnings first, whether the floppy
boots DOS (DOS's own boot code, one that names and reads the system files, and
IO.SYS + MSDOS.SYS or IBMBIO.COM + IBMDOS.COM as the first two root entries),
each CONFIG.SYS and AUTOEXEC.BAT line that loads a memory manager or leaves a
program resident, the room left in whole clusters for a backup and for
replacing one, the SHA-256 of IMAGE and of the part the upload leaves (as
sha256sum prints them), and with --flash the preflight of IMAGE. An existing
OUT.IMG is refused; with exit 1 nothing is written. --report writes it as
JSON (imageSha256, partSha256). Exit status as --preflight's: 0, 3
(warnings), 1 (it does not fit, or preflight refuses), 2.

flashsim --check-floppy FLOPPY [IMAGE] [--flash BACKUP] [--exe FLASHLDR.EXE]
         [--report FILE]
judges a floppy that exists, an image file or a floppy device after dd
(opened for reading only, never written; only the sectors its boot sector
gives are read, so a larger file or device is judged by the floppy's own):
the same checks and exit status as --make-floppy, plus whether its
FLASHLDR.EXE is this flashsim's own (or --exe's), and with IMAGE whether the
floppy's image (named by its README.TXT, else IMAGE's DOS name) equals IMAGE
byte for byte (a difference is exit 1). With --flash the preflight rehearses
the floppy's own FLASHLDR.EXE.

flashsim --floppy FLOPPY.IMG [OPTIONS] runs the board with FLOPPY.IMG as
drive A:, the drive the machine booted from and the current drive (--disk
DIR is then C:; without --disk there is no C:). DOS sees the FAT's 8.3
entries as MS-DOS 5 and 6 do: a long-named file by its short name
(LONGNA~1.BIN), its long name kept where DOS keeps the entry. Free space is
the image's free clusters, the root directory its fixed number of entries
(224, or 112 on 720 KB and 360 KB), read-only the image's attribute. An
image that is not a sound FAT12 floppy (its size not its boot sector's, or
fsck.fat -n finding fault) is refused, exit 2. One whose mode denies
writing (for root: no write bit at all), or whose folder or disk cannot
take its new copy, is a write-protected floppy from the first call. The
image is replaced whole, keeping its owner and mode, and only after a run
that changed it; one run at a time; SIGINT, SIGTERM and SIGHUP leave no
temporary file.
)");
    try {
        // Rejects unknown options and wrong numbers of values. CLI11's error is turned into the
        // exception type the other checks throw, which leaves the caller one type to catch;
        // CLI11's own exit code is dropped.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        throw std::invalid_argument(error.what());
    }
    // Copied out as a string because app ends with this function.
    tool.helpText = app.help();
    // Returns ahead of the checks below, so --help together with a bad --kbc word still shows the
    // help. An option CLI11 does not know has already been refused by then.
    if (tool.help || tool.version) return tool;
    // The modes are checked before any value is converted, so an option that does not belong to
    // the mode is reported as such and not for what is wrong with its value.
    if (tool.preflight)
        refuseOthers(app, "--preflight", preflightTakes, "--flash, --report and --exe");
    applyFloppyOptions(app, typed, tool);

    refuseEmptyPaths(tool, typed);
    applyBoard(typed, tool.run.board);
    applyFaults(typed.faults, tool.run);
    // The board's timing alone cannot tell a typed choice from the default. This flag keeps the
    // difference, which matters because interactive runs have a default of their own.
    tool.timingGiven = typed.timing.has_value();
    // UINT64_MAX sets no bound beyond the type, so the range test in checked cannot fail here and
    // a number too big is caught by the parser's own fault.
    if (typed.maxSteps)
        tool.run.maxSteps = parseNumber(*typed.maxSteps, UINT64_MAX, "--max-steps");
    applyDisk(typed.disk, tool.run);
    // Records that the folder was typed, since run.disk does not show whether it was chosen or
    // left as it was. With --floppy that decides whether there is a drive C: at all.
    tool.diskGiven = typed.disk.has_value();
    // Known to be non-empty here, because refuseEmptyPaths has already run.
    if (typed.exe) tool.run.exe = *typed.exe;
    // The test is on presence, not content: giving both is refused even if one of them holds no
    // keys, so no order of preference between them is needed.
    if (tool.keys && tool.keysFile)
        throw std::invalid_argument("--keys and --keys-file exclude each other");
    // This flag and --replace only modify another option. Given alone they would do nothing, so
    // they are refused rather than ignored.
    if (tool.screenshotStatus && !tool.screenshot)
        throw std::invalid_argument("--status-line goes with --screenshot");
    if (tool.replaceDemoFiles && !tool.demoDisk)
        throw std::invalid_argument("--replace goes with --demo-disk");
    return tool;
}

}  // namespace flashsim
