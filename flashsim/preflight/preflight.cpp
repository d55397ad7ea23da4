// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/preflight/preflight.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "ops/upload.h"
#include "sim/board/board_config.h"
#include "sim/board/demo_image.h"
#include "sim/board/flash_part.h"
#include "sim/run/report.h"
#include "flashsim/options/tool_options.h"
#include "flashsim/preflight/rehearsal.h"
#include "flashsim/report/part_blocks.h"
#include "flashsim/report/start_up.h"
#include "flashsim/report/text_figures.h"
#include "flashsim/files/tool_files.h"

namespace flashsim {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Offsets in this file count from the part's first byte. partAddress moves them into the board's
// address space, and is taken off again where a rehearsal reports full addresses.
enum : uint32_t {
    partSize = sim::flash::partBytes,
    partAddress = sim::flash::windowBase,
};

// Both ends are inclusive, so callers pass the last byte's offset, such as partSize - 1, and not
// the one past it.
std::string addressRange(uint32_t first, uint32_t last) {
    return hexFigure(partAddress + first, 8) + "-" + hexFigure(partAddress + last, 8);
}

struct Image {
    uint64_t size = 0;
    // Empty with a size above zero marks a file too large to read. An empty file has zero in both
    // places and still counts as read.
    std::vector<uint8_t> bytes;  // read only when the part could hold it
};

// A file larger than the part is refused by its size alone and not read.
Image readImage(const fs::path& path) {
    Image image;
    image.size = regularFileSize(path, "image file");
    // The comparison is made on the 64-bit size. Later casts to uint32_t lose nothing because they
    // come after a check against partSize.
    if (image.size > partSize) return image;
    image.bytes = readBounded(path, partSize, "image file");
    // Size and contents are fetched in two steps. A file that grew or shrank between them would be
    // judged by a size that does not belong to its bytes.
    if (image.bytes.size() != image.size)
        throw std::runtime_error("image file " + path.string() + " changed while it was read");
    return image;
}

// What the findings of one preflight add up to, as lines and as JSON.
struct Findings {
    // Errors make the preflight fail and warnings lower a clean result to preflightWarns. Notes,
    // facts and rehearsal lines are told but do not touch the status.
    std::vector<std::string> errors, warnings, notes, facts, rehearsals;
    json report = json::object();
    bool refused = false;          // by the program's size rule
    bool rehearsalFailed = false;  // a rehearsal ran and went otherwise
    bool rehearsalMissing = false; // a rehearsal could not run
    bool wouldNotStart = false;    // the start-up check failed
};

// Places the file at the top of the part. For 65,536 bytes first is 0x10000, so the file fills
// 0x10000-0x1FFFF and 0x00000-0x0FFFF is left blank. A refused file gets an error and no ranges,
// since the upload would write nothing.
void judgeSize(const Image& image, bool accepted, Findings& f) {
    json size = {{"bytes", image.size}, {"accepted", accepted}};
    if (!accepted) {
        f.refused = true;
        f.errors.push_back("the program refuses a file of " + withCommas(image.size) +
                           (image.size == 1 ? " byte" : " bytes") + " (it takes 1,024 to 131,072 in steps of 1,024) and leaves "
                           "the part as it is");
        f.report["size"] = size;
        return;
    }
    // Holds only for an accepted size: the caller has made sure it is at most partSize, so the
    // subtraction cannot wrap.
    const uint32_t first = partSize - static_cast<uint32_t>(image.size);
    size["image"] = {{"offsets", offsetRange(first, partSize - 1)},
                     {"addresses", addressRange(first, partSize - 1)}};
    std::string line = "size: " + withCommas(image.size) +
                       " bytes, accepted; the part will hold the file at " +
                       offsetRange(first, partSize - 1) + " (" + addressRange(first, partSize - 1) +
                       ")";
    // A file of the full part size gives first 0. There is no blank range then, and first - 1
    // would wrap round to the largest uint32_t.
    if (first > 0) {
        size["blank"] = {{"offsets", offsetRange(0, first - 1)},
                         {"addresses", addressRange(0, first - 1)}};
        line += " and 0xFF at " + offsetRange(0, first - 1);
    }
    f.facts.push_back(line);
    f.report["size"] = size;
}

// part is the planned contents after the upload, not the backup. A fault is listed among the
// warnings, yet wouldNotStart makes statusOf return preflightFailed, so it weighs more than the
// other warnings.
void judgeStartUp(const std::vector<uint8_t>& part, uint32_t imageFirst, Findings& f) {
    const StartUpCheck check = checkStartUp(part, imageFirst);
    const StartUpReport told = reportStartUp(check, part);
    f.facts.insert(f.facts.end(), told.facts.begin(), told.facts.end());
    f.report["startUp"] = told.report;
    if (!check.fault) return;
    f.wouldNotStart = true;
    f.warnings.push_back("this image would not start the machine: " + *check.fault);
}

bool sameRange(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t first,
               uint32_t size) {
    // std::equal gets no end for b, so both vectors must hold at least first + size bytes.
    return std::equal(a.begin() + first, a.begin() + first + size, b.begin() + first);
}

// A block that the native rehearsal's upload erased, by its start.
bool erasedBlock(const sim::flash::Block& block, const std::vector<uint32_t>& eraseAddresses) {
    return std::any_of(eraseAddresses.begin(), eraseAddresses.end(), [&](uint32_t address) {
        // The rehearsal gives full addresses while blocks are kept as part offsets, so the base
        // comes off first. An address anywhere inside the block counts as an erase of it.
        const uint32_t offset = address - partAddress;
        return offset >= block.start && offset < block.start + block.size;
    });
}

std::string joinedNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
    return out.empty() ? std::string("none") : out;
}

// eraseAddresses: the erases of the native rehearsal's upload, so that a block
// that keeps its bytes but is erased all the same is told so.
void judgeBlocks(const std::vector<uint8_t>& part, const std::vector<uint8_t>& backup,
                 const std::vector<uint32_t>& eraseAddresses, Findings& f) {
    // A block goes into either changed or unchanged. erasedAnyway repeats some of the unchanged
    // ones, so its size never exceeds theirs.
    std::vector<std::string> changed, unchanged, erasedAnyway;
    json blocks = json::array();
    for (const sim::flash::Block& block : partBlocks()) {
        // The two questions are separate: changes compares contents before and after, while erased
        // asks what the rehearsed program did. A block can be erased and end up with the same
        // bytes.
        const bool changes = !sameRange(part, backup, block.start, block.size);
        const bool erased = erasedBlock(block, eraseAddresses);
        (changes ? changed : unchanged).push_back(blockName(block));
        if (!changes && erased) erasedAnyway.push_back(blockName(block));
        blocks.push_back({{"name", blockKindName(block.kind)},
                          {"offsets", offsetRange(block.start, block.start + block.size - 1)},
                          {"changes", changes},
                          {"erased", erased}});
        if (changes && block.kind == sim::flash::BlockKind::boot)
            f.warnings.push_back("the boot block " + offsetRange(block.start, block.start + block.size - 1) +
                                 " changes: it holds the code that starts the machine, and the "
                                 "board has no recovery code");
    }
    std::string line = "blocks that change: " + joinedNames(changed) + "; unchanged: " +
                       joinedNames(unchanged);
    // Equal counts mean that all unchanged blocks are erased, so "it" or "them" is enough; with
    // one of two erased, that one is named. The temporary string behind c_str() lives until this
    // statement ends, so the pointer must not be stored in a variable for later use.
    if (!erasedAnyway.empty())
        line += std::string(" (the program erases ") +
                (erasedAnyway.size() == unchanged.size()
                     ? (unchanged.size() == 1 ? "it" : "them")
                     : joinedNames(erasedAnyway).c_str()) +
                " all the same and programs the same bytes back: it erases the lowest block and "
                "every block that is not blank)";
    f.facts.push_back(line);
    f.report["blocks"] = blocks;
}

// A smaller image blanks the part below it, whatever the backup holds there.
void judgeBlanking(const std::vector<uint8_t>& backup, uint32_t imageFirst, Findings& f) {
    // imageFirst is 0 for a full-size image. The range is then empty, the search returns end, and
    // nothing is reported.
    const auto begin = backup.begin(), end = backup.begin() + imageFirst;
    // 0xFF is what the upload leaves below the image, so such bytes lose nothing by the blanking.
    auto isData = [](uint8_t byte) { return byte != 0xFF; };
    const auto firstData = std::find_if(begin, end, isData);
    if (firstData == end) return;
    // Searches backwards from end. It always finds a byte, because the forward search has already
    // found one.
    const auto lastData = std::find_if(std::make_reverse_iterator(end),
                                       std::make_reverse_iterator(begin), isData);
    const uint32_t first = static_cast<uint32_t>(firstData - begin);
    // base() of a reverse iterator points one past the byte found, hence the - 1. If the last data
    // byte is at 0x00FFF, base() - begin is 0x1000 and last is 0xFFF. The range from first to last
    // may have 0xFF bytes in between.
    const uint32_t last = static_cast<uint32_t>(lastData.base() - begin) - 1;
    f.warnings.push_back("the upload blanks " + offsetRange(0, imageFirst - 1) +
                         ", where the backup holds data (" + offsetRange(first, last) +
                         "): it would be lost");
    f.report["blanksData"] = offsetRange(first, last);
}

void judgeSameness(const std::vector<uint8_t>& part, const std::vector<uint8_t>& backup,
                   const std::vector<uint8_t>& file, Findings& f) {
    // The whole part is compared first, because an unchanged part would also pass the second test
    // and be told that the blanking changes it. The second test needs a file no larger than the
    // backup.
    if (part == backup)
        f.notes.push_back("nothing would change: the part already holds what the upload leaves "
                          "(the program still erases and programs it)");
    else if (std::equal(file.begin(), file.end(), backup.end() - static_cast<std::ptrdiff_t>(file.size())))
        f.notes.push_back("the image equals the backup's top " + withCommas(file.size()) +
                          " bytes: only the blanking below it changes the part");
}

// Erases and the modelled time come from the native rehearsal's own run.
void reportUpload(const Rehearsal& native, Findings& f) {
    // uploadMicroseconds is set only when the run reached the restart's key wait. A run that
    // failed or never got there says nothing reliable about the upload, so no erases or time are
    // reported.
    if (!native.passed || !native.uploadMicroseconds) return;
    json erases = json::array();
    std::string line;
    for (uint32_t address : native.eraseAddresses) {
        // blockHolding returns null for an offset outside the blocks; the erase is still listed,
        // with "?" for its name.
        const sim::flash::Block* block = blockHolding(address - partAddress);
        const std::string name = block ? blockName(*block) : "?";
        erases.push_back({{"block", name}, {"address", hexFigure(address, 8)}});
        line += (line.empty() ? "" : ", ") + std::string(block ? blockKindName(block->kind) : "?") +
                " at " + hexFigure(address, 8);
    }
    f.report["erases"] = erases;
    f.report["uploadMicroseconds"] = *native.uploadMicroseconds;
    char seconds[32];
    // Dividing by 1e6 makes this floating point: 4,260,000 microseconds read as "4.3". The JSON
    // keeps the exact figure.
    std::snprintf(seconds, sizeof seconds, "%.1f", *native.uploadMicroseconds / 1e6);
    f.facts.push_back("the program will erase: " + (line.empty() ? std::string("nothing") : line));
    f.facts.push_back(std::string("upload time: ") + seconds +
                      " s, modelled with the part's typical busy times");
}

struct Target {
    const char* name;   // in the report
    const char* label;  // for people
    bool emulated;
    // Unused for the native target. For the emulated one, none means there is no executable to
    // run.
    std::optional<fs::path> exe;
};

// Runs one rehearsal and files its result in f as a text line and a JSON entry. A missing
// executable and a std::runtime_error are treated alike: the line says "not run", an error is
// added and nullopt is returned. Other exceptions pass through to the caller.
std::optional<Rehearsal> runRehearsal(const RehearsalPlan& plan, const Target& target, Findings& f) {
    const bool emulated = target.emulated;
    json entry = {{"target", target.name}};
    std::string line = std::string("rehearsal, ") + target.label + ": ";
    std::optional<Rehearsal> rehearsal;
    // rehearse takes a missing exe to mean the native program. Without this check the native
    // program would run a second time and be reported as the emulated one.
    if (emulated && !target.exe) {
        line += "not run: no FLASHLDR.EXE beside flashsim (name one with --exe)";
    } else {
        try {
            rehearsal = rehearse(plan, emulated ? target.exe : std::nullopt);
            line += rehearsal->outcome;
        } catch (const std::runtime_error& error) {
            line += std::string("not run: ") + error.what();
        }
    }
    if (target.exe && emulated) entry["exe"] = target.exe->string();
    entry["ran"] = rehearsal.has_value();
    // False both for a failed run and for one that never ran; "ran" tells the two apart.
    entry["passed"] = rehearsal && rehearsal->passed;
    entry["line"] = line;
    if (rehearsal) {
        entry["end"] = sim::runEndName(rehearsal->end);
        json erases = json::array();
        for (uint32_t address : rehearsal->eraseAddresses) erases.push_back(hexFigure(address, 8));
        entry["eraseAddresses"] = erases;
        if (rehearsal->uploadMicroseconds) entry["uploadMicroseconds"] = *rehearsal->uploadMicroseconds;
    }
    // The flags gather over both rehearsals, so a good second run must not clear what the first
    // one set.
    f.rehearsalFailed |= rehearsal && !rehearsal->passed;
    f.rehearsalMissing |= !rehearsal;
    if (!rehearsal || !rehearsal->passed)
        f.errors.push_back(std::string("the rehearsal on the ") + target.label +
                           (rehearsal ? " did not pass" : " was not run"));
    f.rehearsals.push_back(line);
    f.report["rehearsals"].push_back(entry);
    return rehearsal;
}

PreflightStatus statusOf(const Findings& f) {
    // wouldNotStart is tested by itself because judgeStartUp records its fault as a warning, which
    // alone would give preflightWarns.
    if (!f.errors.empty() || f.wouldNotStart) return preflightFailed;
    return f.warnings.empty() ? preflightFits : preflightWarns;
}

// The verdict without the exit status, which the caller adds once it knows it.
std::string verdictWords(const Findings& f, PreflightStatus status) {
    if (f.refused) return "verdict: the program would refuse this file";
    if (f.rehearsalFailed) return "verdict: a rehearsal went wrong: do not upload this image";
    if (f.wouldNotStart)
        return "verdict: this image would not start the machine: do not upload it";
    if (f.rehearsalMissing) return "verdict: unproven, a rehearsal could not run";
    if (status == preflightWarns)
        return "verdict: it fits, with " + std::to_string(f.warnings.size()) +
               (f.warnings.size() == 1 ? " warning" : " warnings");
    return "verdict: it fits, and nothing warns";
}

std::string findingsText(const Findings& f) {
    std::string text;
    for (const std::string& line : f.errors) text += "error: " + line + "\n";
    for (const std::string& line : f.warnings) text += "warning: " + line + "\n";
    for (const std::string& line : f.notes) text += "note: " + line + "\n";
    for (const std::string& line : f.facts) text += line + "\n";
    for (const std::string& line : f.rehearsals) text += line + "\n";
    return text;
}

struct PreflightInput {
    fs::path image;
    std::vector<uint8_t> backup;  // the part: 131,072 bytes
    std::string backupName;       // as the report names it
    // The executable for the emulated rehearsal; none: there is none.
    std::optional<fs::path> exe;
};

// tool.preflight must be set. The backup's name comes from flashFile but its bytes from
// run.board.flash, so the caller must have loaded the one into the other.
PreflightInput inputOf(const ToolOptions& tool) {
    PreflightInput input{*tool.preflight, tool.run.board.flash,
                         tool.flashFile ? tool.flashFile->string() : "the demo image",
                         tool.run.exe ? tool.run.exe : bundledExecutable()};
    if (input.backup.empty()) input.backup = sim::demoFlashImage();
    return input;
}

}  // namespace

PreflightReport preflight(const ToolOptions& tool) {
    return preflight(tool, tool.preflight->string());
}

ImageSums imageSums(const std::vector<uint8_t>& file) {
    ImageSums sums{sim::sha256Hex(file), {}};
    // The size is tested before the cast: a file of 4 GiB and 1,024 bytes would otherwise shrink
    // to 1,024 and seem acceptable. partAfterUpload also relies on a file no larger than the part.
    if (file.size() <= partSize && imageSizeAcceptable(static_cast<uint32_t>(file.size())))
        sums.part = sim::sha256Hex(partAfterUpload(file));
    return sums;
}

std::vector<std::string> sumLines(const ImageSums& sums, const std::string& imageName) {
    std::vector<std::string> lines = {"image SHA-256: " + sums.image + "  " + imageName};
    if (!sums.part.empty())
        lines.push_back("part SHA-256: " + sums.part +
                        "  (the 131,072 bytes the part holds after the upload)");
    return lines;
}

// Judges size and sums first, then start-up on the planned part. The native rehearsal must come
// before judgeBlocks and reportUpload, which use its erases, and the emulated one follows. The
// judges all add to f, from which status, verdict and text are drawn at the end.
PreflightReport preflight(const ToolOptions& tool, const std::string& shownName) {
    const PreflightInput input = inputOf(tool);
    const Image image = readImage(input.image);
    const bool accepted =
        image.size <= partSize && imageSizeAcceptable(static_cast<uint32_t>(image.size));
    Findings f;
    f.report["file"] = shownName;
    f.report["backup"] = input.backupName;
    // Created up front so that the report has an empty array when the file is too large to
    // rehearse.
    f.report["rehearsals"] = json::array();
    f.facts.push_back("checked: " + shownName + " onto a part holding " + input.backupName);
    judgeSize(image, accepted, f);
    // False only for a file larger than the part, whose bytes were not read.
    if (image.bytes.size() == image.size) {
        const ImageSums sums = imageSums(image.bytes);
        for (const std::string& line : sumLines(sums, shownName)) f.facts.push_back(line);
        f.report["imageSha256"] = sums.image;
        if (!sums.part.empty()) f.report["partSha256"] = sums.part;
    }

    // expectedPart stays empty for a refused image; its rehearsal is compared with the backup
    // instead.
    RehearsalPlan plan{input.backup, image.bytes, accepted, {}};
    const uint32_t imageFirst = accepted ? partSize - static_cast<uint32_t>(image.size) : 0;
    if (accepted) {
        plan.expectedPart = partAfterUpload(image.bytes);
        judgeStartUp(plan.expectedPart, imageFirst, f);
    }
    if (image.size > partSize) {
        f.rehearsals.push_back("rehearsals: not run, the file is larger than the part");
    } else {
        // A refused image of readable size is rehearsed as well, to see that the program shows its
        // size panel and leaves the part alone.
        const std::optional<Rehearsal> native =
            runRehearsal(plan, {"native", "native program", false, std::nullopt}, f);
        if (accepted) {
            // Erases from a failed run are not used. The list is then empty and blocks are
            // reported with "erased" false.
            const bool erasesKnown = native && native->passed;
            judgeBlocks(plan.expectedPart, input.backup,
                        erasesKnown ? native->eraseAddresses : std::vector<uint32_t>{}, f);
            judgeBlanking(input.backup, imageFirst, f);
            judgeSameness(plan.expectedPart, input.backup, image.bytes, f);
            if (native) reportUpload(*native, f);
        }
        runRehearsal(plan, {"emulated", "emulated 386", true, input.exe}, f);
    }

    PreflightReport report;
    report.status = statusOf(f);
    // The verdict needs the status, so statusOf runs first, after the last finding has been added.
    report.verdictWords = verdictWords(f, report.status);
    f.report["errors"] = f.errors;
    f.report["warnings"] = f.warnings;
    f.report["notes"] = f.notes;
    f.report["status"] = report.status;
    report.findings = findingsText(f);
    report.json = f.report;
    // Must come last: it builds on findings and verdictWords, and the verdict it writes into json
    // would be lost if json were assigned afterwards.
    report.restate(report.status);
    return report;
}

// Builds text afresh from findings, so a second call replaces the verdict line and does not add
// another. Only the verdict changes: after restate(2) the JSON "status" still holds the
// preflight's own result.
void PreflightReport::restate(int exitStatus) {
    const std::string line = verdictWords + " (exit " + std::to_string(exitStatus) + ")";
    text = findings + line + "\n";
    json["verdict"] = line;
}

bool preflightTakes(const std::string& option) {
    // The whole option must match, so "--exe=NAME" is not taken.
    for (const char* taken : {"--preflight", "--flash", "--report", "--exe"})
        if (option == taken) return true;
    return false;
}

}  // namespace flashsim
