// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/floppy/dos_config.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace flashsim {

namespace {

// Memory managers that run DOS as a virtual-8086 task.
const char* const virtual8086Managers[] = {"EMM386", "QEMM", "QEMM386", "386MAX", "BLUEMAX",
                                           "JEMM386", "JEMMEX", "CEMM", "NETROOM", "RM386"};
// Memory managers that leave the processor in real mode but stay resident.
const char* const realModeManagers[] = {"HIMEM", "HIMEMX", "UMBPCI", "XMSDSK"};
// Programs an AUTOEXEC.BAT commonly leaves resident.
const char* const residentPrograms[] = {
    "SMARTDRV", "MOUSE", "DOSKEY", "MSCDEX", "SHARE", "KEYB", "NLSFUNC", "GRAPHICS", "PRINT",
    "APPEND", "FASTOPEN", "VSAFE", "SHCDX33", "CTMOUSE", "DISPLAY"};

// The cast matters for bytes above 0x7F, as in accented DOS text: toupper is undefined for
// negative values other than EOF.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    // Lines end in CR LF and getline removes only the LF, so the CR goes here, as does 0x1A, the
    // DOS end-of-file mark.
    const size_t last = text.find_last_not_of(" \t\r\x1A");
    return text.substr(first, last - first + 1);
}

std::string firstWord(const std::string& text) {
    const std::string t = trimmed(text);
    // A slash ends the word as well, because DOS lets a switch follow at once: "MOUSE/Y" gives
    // "MOUSE".
    const size_t end = t.find_first_of(" \t/");
    return t.substr(0, end);
}

std::string afterFirstWord(const std::string& text) {
    const std::string t = trimmed(text);
    // Splits at blanks only, unlike firstWord, so a switch goes as a whole: "/L:1 C:\X.SYS" leaves
    // "C:\X.SYS".
    const size_t end = t.find_first_of(" \t");
    return end == std::string::npos ? std::string() : trimmed(t.substr(end));
}

// "C:\DOS\EMM386.EXE" -> "EMM386".
std::string programName(const std::string& path) {
    std::string name = upper(path);
    // The folders go before the extension is looked for, so that a dot in a folder name does no
    // harm: "C:\A.B\MOUSE.COM" gives "MOUSE".
    const size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The match is exact and the tables are in capitals, so the name must be in capitals too.
bool listed(const std::string& name, const char* const* list, size_t count) {
    return std::any_of(list, list + count, [&](const char* entry) { return name == entry; });
}

template <size_t N>
bool in(const std::string& name, const char* const (&list)[N]) {
    return listed(name, list, N);
}

// What loading program does; empty when nothing stays resident. resident: the
// line's own form keeps it in memory (DEVICE=, INSTALL=, LH).
std::string effectOf(const std::string& program, bool resident) {
    // The managers are tested before `resident`. DEVICE=EMM386.EXE comes with `resident` true and
    // would otherwise get only the milder message about memory.
    if (in(program, virtual8086Managers))
        return "loads the memory manager " + program +
               ", which switches DOS to virtual-8086 mode: the program refuses to start "
               "(\"This program cannot be run from Protected-Mode.\")";
    if (in(program, realModeManagers))
        return "loads the memory manager " + program +
               ", which stays resident and takes conventional memory";
    if (resident || in(program, residentPrograms))
        return "leaves " + program + " resident, taking conventional memory the program needs";
    return {};
}

// A CONFIG.SYS line: DEVICE, DEVICEHIGH, INSTALL, INSTALLHIGH, then '=' or a
// blank (a '?' before the '=' asks first, and still loads).
std::string configEffect(const std::string& line) {
    const size_t keyEnd = line.find_first_of("=? \t/");
    std::string key = upper(line.substr(0, keyEnd));
    // The whole key is compared, so other settings such as DOS=HIGH load nothing and give no
    // warning.
    if (key != "DEVICE" && key != "DEVICEHIGH" && key != "INSTALL" && key != "INSTALLHIGH") return {};
    std::string value = keyEnd == std::string::npos ? std::string() : line.substr(keyEnd);
    // DEVICEHIGH may carry its own switches (SIZE=, /L:) before the path.
    for (bool more = true; more;) {
        // Each round takes something off the front, so the loop ends. "=SIZE=20 C:\DOS\HIMEM.SYS"
        // loses "=", then "SIZE=20", and the path is left.
        value = trimmed(value);
        more = !value.empty() && (value[0] == '?' || value[0] == '=');
        if (more) value = value.substr(1);
        else if (!value.empty() && (value[0] == '/' || upper(value).rfind("SIZE=", 0) == 0)) {
            value = afterFirstWord(value);
            more = true;
        }
    }
    return effectOf(programName(firstWord(value)), true);
}

// An AUTOEXEC.BAT line: LH or LOADHIGH keeps what follows resident.
std::string batchEffect(const std::string& line) {
    std::string command = upper(firstWord(line));
    if (command == "LH" || command == "LOADHIGH") {
        std::string rest = afterFirstWord(line);
        while (!rest.empty() && rest[0] == '/') rest = afterFirstWord(rest);
        // With `resident` true even a program in none of the tables is warned about.
        return effectOf(programName(firstWord(rest)), true);
    }
    // Without LH only names in the tables count, so commands such as CLS or PROMPT pass silently.
    return effectOf(programName(command), false);
}

bool comment(const std::string& line) {
    const std::string head = upper(firstWord(line));
    // The test for an empty line must come before line[0] is looked at. '[' opens a CONFIG.SYS
    // menu block and ':' a batch label.
    return line.empty() || line[0] == ';' || line[0] == '[' || line[0] == ':' || head == "REM";
}

}  // namespace

// Gives one warning for each line that loads something, in file order. `file` must be exactly
// "CONFIG.SYS" to be read as such; with another name the text is read as a batch file.
std::vector<std::string> startUpLoads(const std::string& file, const std::string& text) {
    std::vector<std::string> warnings;
    const bool config = file == "CONFIG.SYS";
    std::istringstream lines(text);
    int number = 0;
    for (std::string raw; std::getline(lines, raw);) {
        // Counted before any line is skipped, so the number is the one an editor shows.
        ++number;
        std::string line = trimmed(raw);
        // '@' only hides a batch command's echo. It goes before the comment test, so that "@REM"
        // is still a comment.
        if (!line.empty() && line[0] == '@') line = trimmed(line.substr(1));
        if (comment(line)) continue;
        const std::string effect = config ? configEffect(line) : batchEffect(line);
        if (effect.empty()) continue;
        warnings.push_back(file + " line " + std::to_string(number) + " \"" + line + "\" " +
                           effect + ": take it out of this floppy");
    }
    return warnings;
}

}  // namespace flashsim
