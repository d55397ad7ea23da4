// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/interactive/run_summary.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "sim/board/cmos.h"
#include "sim/board/flash_part.h"
#include "sim/run/report.h"
#include "flashsim/files/tool_files.h"
#include "flashsim/floppy/mtools.h"

namespace flashsim {

namespace fs = std::filesystem;

namespace {

// The disk folder is searched this deep (its root and the folders in it), and
// at most this many entries: a folder such as a home directory is not read whole.
enum : int { searchDepth = 1, searchEntryLimit = 10000 };

// The type and size are compared first, so a file of another length is turned down without being
// read. On a failed file_size the result is the largest uintmax_t, which matches no part size, so
// errors end in false rather than an exception.
bool holds(const fs::path& file, const std::vector<uint8_t>& part) {
    std::error_code error;
    if (!fs::is_regular_file(file, error) || fs::file_size(file, error) != part.size()) return false;
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    return bytes == part;
}

// Gives the first match in directory order, which the file system chooses, so of two identical
// copies either may be named. A folder that cannot be opened sets error and the loop does not
// start.
std::optional<fs::path> inDiskFolder(const fs::path& disk, const std::vector<uint8_t>& part) {
    std::error_code error;
    fs::recursive_directory_iterator entry(disk, fs::directory_options::skip_permission_denied,
                                           error);
    // The limit counts folders and files alike, whether or not they could match. Incrementing with
    // an error code keeps a failure from throwing; the loop condition then ends the search as if
    // nothing had matched.
    for (int seen = 0; !error && entry != fs::recursive_directory_iterator() &&
                       seen < searchEntryLimit;
         entry.increment(error), ++seen) {
        // Entries directly in the disk folder have depth 0, those in its folders depth 1. So
        // disk/OLD/B.BIN is compared, while a folder disk/OLD/MORE is seen but not entered.
        if (entry.depth() >= searchDepth) entry.disable_recursion_pending();
        if (holds(entry->path(), part)) return entry->path();
    }
    return std::nullopt;
}

// A file of the image, copied out one at a time into a folder of our own.
std::optional<std::string> inFloppy(const fs::path& image, const std::vector<uint8_t>& part) {
    // Stays empty when anything in the try block throws before a match, so a failed copy reads the
    // same as no backup.
    std::optional<std::string> found;
    try {
        const TemporaryFolder folder("flashsim-backup");  // a signal removes it too
        for (const FatEntry& entry : listImage(image)) {
            if (entry.directory) continue;
            const fs::path copy = folder.path() / "file";
            copyOut(image, entry.path, copy);
            const bool same = holds(copy, part);
            // The host name "file" is used again for the next entry, so the copy goes before the
            // next copyOut, and also before the break on a match.
            fs::remove(copy);
            if (same) {
                found = entry.path;
                break;
            }
        }
    } catch (const std::exception&) {
        // An image mtools cannot read offers no backup.
    }
    return found;
}

// The host name mcopy gives a file copied out to ".".
std::string lastPart(const std::string& dosPath) {
    // "OLD/BACKUP.BIN" gives "BACKUP.BIN"; a name in the root has no slash and comes back whole.
    const size_t slash = dosPath.rfind('/');
    return slash == std::string::npos ? dosPath : dosPath.substr(slash + 1);
}

// One nonzero byte among those an upload clears is enough for "not cleared"; bytes outside that
// set may hold anything.
std::string cmosWords(const sim::RunResult& result) {
    for (size_t i = 0; i < result.cmos.size(); ++i)
        if (sim::cmos::clearedByUpload(i) && result.cmos[i] != 0) return "not cleared";
    return "cleared";
}

}  // namespace

// An empty word is quoted too, as '' , or the shell would drop the argument. Within single quotes
// nothing is special but the quote itself, so each one closes the quoting, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::string shellWord(const std::string& word) {
    const std::string plain =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./:=@%+-,";
    if (!word.empty() && word.find_first_not_of(plain) == std::string::npos) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The disk folder comes before the floppy, as its file can be given to --flash without being
// copied out. With a floppy in use, the folder is searched only if it was given explicitly.
std::optional<BackupCopy> findBackup(const ToolOptions& tool, const std::vector<uint8_t>& part) {
    if (!tool.floppy || tool.diskGiven)
        if (std::optional<fs::path> file = inDiskFolder(tool.run.disk, part))
            return BackupCopy{*file, {}};
    if (tool.floppy)
        if (std::optional<std::string> file = inFloppy(*tool.floppy, part))
            return BackupCopy{*tool.floppy, *file};
    return std::nullopt;
}

std::string putBackHint(const std::optional<BackupCopy>& copy, const std::string& board) {
    const std::string start = "flashsim --board " + shellWord(board) + " --flash ";
    if (!copy)
        return "To put a backup back: " + start +
               "FILE, FILE being a backup of this part (131,072 bytes); no file on the run's "
               "drives holds the part as it was at the start.";
    // The :: prefix means the image named by -i. The && keeps flashsim from starting when mcopy
    // fails, and since mcopy writes to the current folder, --flash gets the bare file name.
    if (!copy->floppyFile.empty())
        return "To put the backup back, take it out of the floppy image first: mcopy -i " +
               shellWord(copy->hostFile.string()) + " " + shellWord("::" + copy->floppyFile) +
               " . && " + start + shellWord(lastPart(copy->floppyFile)) +
               " (the part then holds it from the start, and the folder keeps it).";
    // Normalising works on the text alone, so "disk/./B.BIN" is shown as "disk/B.BIN" without
    // looking at the file system.
    return "To put a backup back: " + start + shellWord(copy->hostFile.lexically_normal().string()) +
           " (the part then holds it from the start, and the folder keeps it).";
}

// Pass boardSaved as true only when tool.boardDir is set: the reset lines at the end dereference
// it on that flag alone.
std::vector<std::string> runSummary(const sim::RunResult& result, const Leaving& leaving,
                                    const ToolOptions& tool, const std::vector<uint8_t>& before,
                                    bool boardSaved) {
    std::vector<std::string> lines{"flashsim: " + endingWords(result, leaving) + "."};
    for (const std::string& what : result.violations) lines.push_back("  violation: " + what);
    const std::vector<std::string> part = partLines(result, leaving, before);
    for (const std::string& line : part) lines.push_back("  " + line);
    if (!part.empty()) {
        const std::string board = tool.boardDir ? tool.boardDir->string() : "DIR";
        if (boardSaved)
            lines.push_back("  The board in " + board +
                            " keeps the part so, as a machine switched off now would.");
        else if (!tool.boardDir)
            lines.push_back(
                "  No board folder keeps it: the next run starts from --flash or the demo image.");
        // The hint needs a part that differs both from its start and from the new image, and a
        // board folder for the command to name. Testing this first also spares the search of the
        // drives when no hint is due.
        if (result.flash != before && result.flash != newImageOf(result) && tool.boardDir) {
            lines.push_back("  " + putBackHint(findBackup(tool, before), board));
        }
    }
    if (result.end == sim::RunEnd::reset) {
        lines.push_back("  Flash SHA-256 " + sim::sha256Hex(result.flash) + "; CMOS " +
                        cmosWords(result) + ".");
        if (boardSaved)
            lines.push_back("  The board in " + tool.boardDir->string() +
                            " keeps the new contents for the next run.");
    }
    return lines;
}

}  // namespace flashsim
