// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/floppy/floppy_judge.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "ops/upload.h"
#include "sim/board/flash_part.h"
#include "flashsim/files/tool_files.h"
#include "flashsim/floppy/boot_sector.h"
#include "flashsim/floppy/dos_config.h"
#include "flashsim/floppy/make_floppy.h"
#include "flashsim/options/tool_options.h"
#include "flashsim/report/text_figures.h"

namespace flashsim {

namespace fs = std::filesystem;

namespace {

// Judges a floppy in separate steps that append to one shared FloppyFindings: lines sorted into
// errors, warnings and facts, and the JSON object scripts read. The steps return nothing, so the
// findings gather in call order, and the first refusal given is the one that stays. addPreflight
// looks at the errors and refusal already there, so what the floppy itself is refused for has to
// be judged before it. Once the findings are complete, statusOf reduces them to a status and
// reportOf lays them out as text and JSON around the caller's verdict line.
constexpr uint64_t backupBytes = sim::flash::partBytes;  // what a Backup writes

std::string upper(std::string text) {
    // toupper is undefined for a negative char, so bytes above 0x7F in a name go through unsigned
    // char first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string clusters(uint64_t count, uint32_t bytes) {
    return withCommas(count) + (count == 1 ? " cluster" : " clusters") + " of " +
           withCommas(bytes) + " bytes";
}

bool sumLine(const std::string& line) {
    // rfind from position 0 can match only at the start of the line, so a sum mentioned further on
    // does not count.
    return line.rfind("image SHA-256: ", 0) == 0 || line.rfind("part SHA-256: ", 0) == 0;
}

}  // namespace

StagingFolder::StagingFolder() {
    // mkdtemp writes the real name over the X's in this very string, so it must be a writable
    // buffer, and it is copied into dir only after the call.
    std::string name = (fs::temp_directory_path() / "flashsim-floppy-XXXXXX").string();
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("cannot make a temporary folder: " + std::string(std::strerror(errno)));
    dir = name;
    try {
        // If this throws, the constructor has not finished and ~StagingFolder will not run, so the
        // folder just made has to be removed here.
        watched.emplace(dir);
    } catch (...) {
        fs::remove_all(dir);
        throw;
    }
}

StagingFolder::~StagingFolder() {
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do. The member watched is destroyed after this body, so the folder is still watched
    // while it is being removed.
    std::error_code error;
    fs::remove_all(dir, error);
}

void rethrowNaming(const std::runtime_error& error, const fs::path& temp, const std::string& shown) {
    std::string message = error.what();
    const std::string tempName = temp.string();
    // The search goes on after the inserted text, so a shown name that itself contains the
    // temporary one is not replaced again without end.
    for (size_t at = 0; (at = message.find(tempName, at)) != std::string::npos; at += shown.size())
        message.replace(at, tempName.size(), shown);
    throw std::runtime_error(message);
}

// Every call adds an error line, but only the first sets the verdict's reason. Either of the two
// is enough for statusOf to report failure.
void FloppyFindings::refuse(const std::string& error, const std::string& why) {
    errors.push_back(error);
    if (refusal.empty()) refusal = why;
}

// Compares whole paths without regard to case, so a plain file name finds only an entry in the
// root folder. The result points into entries and holds only while that vector lives unchanged;
// nullptr means no match.
const FatEntry* entryNamed(const std::vector<FatEntry>& entries, const std::string& path) {
    for (const FatEntry& entry : entries)
        if (upper(entry.path) == upper(path)) return &entry;
    return nullptr;
}

// A floppy that does not boot gets a warning and no refusal, since DOS can be booted from another
// one first.
void judgeBoot(const std::vector<uint8_t>& floppy, FloppyFindings& f) {
    const BootVerdict verdict = judgeBootCode(floppy);
    f.report["bootsDos"] = verdict.bootsDos;
    if (!verdict.bootsDos) f.report["bootReason"] = verdict.reason;
    if (verdict.bootsDos) {
        f.facts.push_back("boots: DOS, from its boot sector and " + verdict.systemFiles);
        return;
    }
    f.warnings.push_back("the floppy does not boot DOS: " + verdict.reason +
                         ": boot DOS from another floppy first, then put this one in drive A:");
}

void judgeStartUpFiles(const fs::path& image, const std::vector<FatEntry>& entries,
                       const fs::path& staging, FloppyFindings& f) {
    for (const char* file : {"CONFIG.SYS", "AUTOEXEC.BAT"}) {
        // A missing start-up file is no finding: neither a warning nor a fact is written for it.
        if (!entryNamed(entries, file)) continue;
        const fs::path host = staging / ("read-" + std::string(file));
        copyOut(image, file, host);
        const std::vector<uint8_t> bytes = readBounded(host, floppyReadLimit, file);
        const std::vector<std::string> loads =
            startUpLoads(file, std::string(bytes.begin(), bytes.end()));
        f.warnings.insert(f.warnings.end(), loads.begin(), loads.end());
        f.facts.push_back(std::string("start-up: ") + file +
                          (loads.empty() ? " loads nothing resident" : " loads what the warnings name"));
    }
}

// A first backup takes whole clusters; replacing it needs a second complete
// copy beside the first while the old one is moved aside.
void judgeRoom(const FatGeometry& g, FloppyFindings& f) {
    // Rounds up, since a file's last cluster is taken whole. With 1,024-byte clusters a backup of
    // 131,072 bytes needs 128: fewer than 128 free is refused, 128 to 255 brings the warning
    // below, and from 256 on only the fact is given.
    const uint64_t backup = (backupBytes + g.clusterBytes - 1) / g.clusterBytes;
    const std::string free = withCommas(g.freeClusters * g.clusterBytes) + " bytes free (" +
                             clusters(g.freeClusters, g.clusterBytes) + ")";
    f.facts.push_back("room: " + free + "; a backup takes " + withCommas(backup) +
                      " clusters, replacing it " + withCommas(backup) + " more");
    if (g.freeClusters < backup) {
        f.refuse("no room for a backup: it takes " + withCommas(backupBytes) + " bytes (" +
                     clusters(backup, g.clusterBytes) + "), the floppy has " + free,
                 "no room for a backup");
    } else if (g.freeClusters < 2 * backup) {
        f.warnings.push_back(
            "room for one backup only: replacing it needs a second complete copy (" +
            withCommas(backup) + " more clusters) while the old one is moved aside, "
            "and the floppy has " + free + ": back up a second time onto another floppy");
    }
}

// The part's sum goes into the JSON only when imageSums gives one, so scripts must expect
// partSha256 to be absent.
void addSums(const std::vector<uint8_t>& image, const std::string& shownName, FloppyFindings& f) {
    const ImageSums sums = imageSums(image);
    for (const std::string& line : sumLines(sums, shownName)) f.facts.push_back(line);
    f.report["imageSha256"] = sums.image;
    if (!sums.part.empty()) f.report["partSha256"] = sums.part;
}

void judgeImageSize(const std::vector<uint8_t>& image, FloppyFindings& f) {
    const uint64_t size = image.size();
    // The size is compared in 64 bits before it is narrowed. Without that first test an image of
    // 4,294,968,320 bytes would be cut to 1,024 by the cast and could pass.
    if (size <= backupBytes && imageSizeAcceptable(static_cast<uint32_t>(size))) return;
    f.refuse("the program refuses an image of " + withCommas(size) +
                 " bytes (it takes 1,024 to 131,072 bytes, a multiple of 1,024)",
             "the program would refuse the image");
}

// The preflight's warnings join the floppy's; its other lines follow the
// facts, but for the sums, which the floppy's own lines already give.
void addPreflight(const fs::path& image, const std::string& shownName, const fs::path& backup,
                  const std::optional<fs::path>& exe, FloppyFindings& f) {
    ToolOptions pre;
    pre.preflight = image;
    pre.flashFile = backup;
    // The backup becomes the contents of the simulated part, so it is read as exactly one part's
    // worth of bytes.
    pre.run.board.flash = readExactly(backup, sim::flash::partBytes, "flash file");
    pre.run.exe = exe;
    const PreflightReport report = preflight(pre, shownName);
    f.report["preflight"] = report.json;
    size_t start = 0;
    const std::string& text = report.text;
    // Takes the text apart line by line. A last line without a newline still counts, and a newline
    // at the very end adds no empty line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // The prefix, 9 characters here and 7 for an error, is cut off because textOf puts it back
        // in front of every line of these lists.
        if (line.rfind("warning: ", 0) == 0) f.warnings.push_back("image: " + line.substr(9));
        else if (line.rfind("error: ", 0) == 0) f.errors.push_back("image: " + line.substr(7));
        else if (!sumLine(line)) f.preflight.push_back("preflight: " + line);
    }
    if (report.status == preflightFailed) {
        // A reason the floppy itself gave earlier stays in the verdict; preflight supplies one
        // only when there is none.
        if (f.refusal.empty()) f.refusal = "preflight says not to upload the image";
        // Makes sure a failed preflight leaves at least one error line to read, even when its own
        // text held none.
        if (f.errors.empty()) f.errors.push_back("image: preflight did not pass");
    }
}

PreflightStatus statusOf(const FloppyFindings& f) {
    // A refusal counts even without an error line, and warnings matter only when neither is there.
    if (!f.errors.empty() || !f.refusal.empty()) return preflightFailed;
    return f.warnings.empty() ? preflightFits : preflightWarns;
}

std::string textOf(const FloppyFindings& f, const std::string& verdictLine) {
    std::string text;
    for (const std::string& line : f.errors) text += "error: " + line + "\n";
    for (const std::string& line : f.warnings) text += "warning: " + line + "\n";
    for (const std::string& line : f.facts) text += line + "\n";
    for (const std::string& line : f.preflight) text += line + "\n";
    return text + verdictLine + "\n";
}

FloppyReport reportOf(const FloppyFindings& f, PreflightStatus status, const std::string& verdictLine) {
    FloppyReport report;
    report.status = status;
    report.text = textOf(f, verdictLine);
    // Starts from what the steps stored and adds the lists beside it. The preflight's remaining
    // lines appear only in the text, as the JSON has the whole preflight report under its own key.
    report.json = f.report;
    report.json["errors"] = f.errors;
    report.json["warnings"] = f.warnings;
    report.json["facts"] = f.facts;
    report.json["status"] = status;
    report.json["verdict"] = verdictLine;
    return report;
}

// Rewrites the exit number the verdict states: restate(3) on a report of status 0 turns " (exit
// 0)" at the end into " (exit 3)". The text changes only while it ends in the number of status,
// which is itself left alone, as is the JSON's status.
void FloppyReport::restate(int exitStatus) {
    const std::string stated = " (exit " + std::to_string(status) + ")\n";
    if (text.size() >= stated.size() && text.compare(text.size() - stated.size(), stated.size(), stated) == 0)
        text.replace(text.size() - stated.size(), stated.size(), " (exit " + std::to_string(exitStatus) + ")\n");
    std::string verdict = json["verdict"];
    // Here the last " (exit " is cut off whatever number follows; a verdict without one stays as
    // it is.
    const size_t at = verdict.rfind(" (exit ");
    if (at != std::string::npos) json["verdict"] = verdict.substr(0, at) + " (exit " + std::to_string(exitStatus) + ")";
}

// Counts the preflight's warnings too once addPreflight has merged them, so the verdict line
// should be worded after that step.
std::string warningCount(const FloppyFindings& f) {
    if (f.warnings.empty()) return "and nothing warns";
    return "with " + std::to_string(f.warnings.size()) +
           (f.warnings.size() == 1 ? " warning" : " warnings");
}

}  // namespace flashsim
