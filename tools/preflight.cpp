#include "tools/preflight.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "ops/upload.h"
#include "sim/board/board_config.h"
#include "sim/board/demo_image.h"
#include "sim/board/flash_part.h"
#include "sim/services/hex.h"
#include "tools/board_options.h"
#include "tools/rehearsal.h"
#include "tools/tool_files.h"

namespace flashsim {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

enum : uint32_t {
    partSize = sim::flash::partBytes,
    partAddress = sim::flash::windowBase,
    // The processor's first instruction after reset, 0xFFFFFFF0, is this
    // byte of the part; CS:IP is then F000:FFF0 with CS based at 0xFFFF0000,
    // so a near jump stays in the part's top 64 KiB.
    startUpOffset = 0x1FFF0,
    startUpBytes = 16,
    resetIp = 0xFFF0,
    resetSegmentOffset = 0x10000,  // part offset of CS:0000 at reset
};

std::string hexFigure(uint32_t value, int digits) { return "0x" + sim::hex(value, digits); }

std::string offsetRange(uint32_t first, uint32_t last) {
    return hexFigure(first, 5) + "-" + hexFigure(last, 5);
}

std::string addressRange(uint32_t first, uint32_t last) {
    return hexFigure(partAddress + first, 8) + "-" + hexFigure(partAddress + last, 8);
}

std::string withCommas(uint64_t value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return digits;
}

std::string hexBytes(const uint8_t* bytes, size_t count) {
    std::string out;
    char text[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, i ? " %02X" : "%02X", bytes[i]);
        out += text;
    }
    return out;
}

const char* blockKindName(sim::flash::BlockKind kind) {
    switch (kind) {
    case sim::flash::BlockKind::main: return "main";
    case sim::flash::BlockKind::parameter: return "parameter";
    case sim::flash::BlockKind::boot: return "boot";
    }
    return "?";
}

// The blocks of the part that the rehearsals' board carries.
const std::vector<sim::flash::Block>& partBlocks() {
    return sim::flash::blockLayout(static_cast<uint8_t>(sim::BoardConfig{}.partId >> 8));
}

std::string blockName(const sim::flash::Block& block) {
    return std::string(blockKindName(block.kind)) + " " +
           offsetRange(block.start, block.start + block.size - 1);
}

struct Image {
    uint64_t size = 0;
    std::vector<uint8_t> bytes;  // read only when the part could hold it
};

// A file larger than the part is refused by its size alone and not read.
Image readImage(const fs::path& path) {
    Image image;
    image.size = regularFileSize(path, "image file");
    if (image.size > partSize) return image;
    image.bytes = readBounded(path, partSize, "image file");
    if (image.bytes.size() != image.size)
        throw std::runtime_error("image file " + path.string() + " changed while it was read");
    return image;
}

// The part after a successful upload: the file at the top, 0xFF below.
std::vector<uint8_t> plannedPart(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> part(partSize, 0xFF);
    std::copy(file.begin(), file.end(), part.end() - static_cast<std::ptrdiff_t>(file.size()));
    return part;
}

// What the findings of one preflight add up to, as lines and as JSON.
struct Findings {
    std::vector<std::string> errors, warnings, notes, facts, rehearsals;
    json report = json::object();
    bool refused = false;          // by the program's size rule
    bool rehearsalFailed = false;  // a rehearsal ran and went otherwise
    bool rehearsalMissing = false; // a rehearsal could not run
};

void judgeSize(const Image& image, bool accepted, Findings& f) {
    json size = {{"bytes", image.size}, {"accepted", accepted}};
    if (!accepted) {
        f.refused = true;
        f.errors.push_back("the program refuses a file of " + withCommas(image.size) +
                           " bytes (it takes 1,024 to 131,072 in steps of 1,024) and leaves "
                           "the part as it is");
        f.report["size"] = size;
        return;
    }
    const uint32_t first = partSize - static_cast<uint32_t>(image.size);
    size["image"] = {{"offsets", offsetRange(first, partSize - 1)},
                     {"addresses", addressRange(first, partSize - 1)}};
    std::string line = "size: " + withCommas(image.size) +
                       " bytes, accepted; the part will hold the file at " +
                       offsetRange(first, partSize - 1) + " (" + addressRange(first, partSize - 1) +
                       ")";
    if (first > 0) {
        size["blank"] = {{"offsets", offsetRange(0, first - 1)},
                         {"addresses", addressRange(0, first - 1)}};
        line += " and 0xFF at " + offsetRange(0, first - 1);
    }
    f.facts.push_back(line);
    f.report["size"] = size;
}

struct Jump {
    std::string kind;  // "far", "near", "short", or empty: none
    std::string target;
    json report = json::object();
    std::optional<uint32_t> partOffset;  // where a near or short jump lands
};

Jump nearJump(const char* kind, uint32_t instructionBytes, int32_t displacement) {
    const uint32_t ip = (resetIp + instructionBytes + static_cast<uint32_t>(displacement)) & 0xFFFF;
    const uint32_t offset = resetSegmentOffset + ip;
    const std::string address = hexFigure(partAddress + offset, 8);
    return {kind, "offset " + hexFigure(offset, 5) + " of the part (" + address + ")",
            {{"partOffset", hexFigure(offset, 5)}, {"address", address}}, offset};
}

Jump farJump(const uint8_t* code) {
    const uint32_t ip = code[1] | code[2] << 8;
    const uint32_t segment = code[3] | code[4] << 8;
    char pointer[16];
    std::snprintf(pointer, sizeof pointer, "%04X:%04X", segment, ip);
    const std::string linear = hexFigure(segment * 16 + ip, 5);
    return {"far", std::string(pointer) + " (linear " + linear + ")",
            {{"target", pointer}, {"linear", linear}}, std::nullopt};
}

Jump decodeStartUp(const uint8_t* code) {
    switch (code[0]) {
    case 0xEA: return farJump(code);
    case 0xE9: return nearJump("near", 3, static_cast<int16_t>(code[1] | code[2] << 8));
    case 0xEB: return nearJump("short", 2, static_cast<int8_t>(code[1]));
    default: return {};
    }
}

void judgeStartUp(const std::vector<uint8_t>& part, uint32_t imageFirst, Findings& f) {
    const uint8_t* code = part.data() + startUpOffset;
    const std::string bytes = hexBytes(code, startUpBytes);
    const Jump jump = decodeStartUp(code);
    f.report["startUp"] = {{"bytes", bytes}, {"instruction", jump.kind.empty() ? "none" : jump.kind}};
    if (jump.kind.empty()) {
        f.warnings.push_back("this image would not start the machine: its first instruction "
                             "(part offset 0x1FFF0, address 0xFFFFFFF0) is no jump: " + bytes);
        f.facts.push_back("start-up: no jump at 0x1FFF0: " + bytes);
        return;
    }
    f.report["startUp"].update(jump.report);
    f.facts.push_back("start-up: " + jump.kind + " jump (" + hexBytes(code, 1) + ") to " + jump.target);
    if (jump.partOffset && *jump.partOffset < imageFirst)
        f.warnings.push_back("this image would not start the machine: its first instruction "
                             "jumps to " + hexFigure(*jump.partOffset, 5) +
                             ", below the image, where the part will be blank");
}

bool sameRange(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t first,
               uint32_t size) {
    return std::equal(a.begin() + first, a.begin() + first + size, b.begin() + first);
}

void judgeBlocks(const std::vector<uint8_t>& part, const std::vector<uint8_t>& backup, Findings& f) {
    std::vector<std::string> changed, unchanged;
    json blocks = json::array();
    for (const sim::flash::Block& block : partBlocks()) {
        const bool changes = !sameRange(part, backup, block.start, block.size);
        (changes ? changed : unchanged).push_back(blockName(block));
        blocks.push_back({{"name", blockKindName(block.kind)},
                          {"offsets", offsetRange(block.start, block.start + block.size - 1)},
                          {"changes", changes}});
        if (changes && block.kind == sim::flash::BlockKind::boot)
            f.warnings.push_back("the boot block " + offsetRange(block.start, block.start + block.size - 1) +
                                 " changes: it holds the code that starts the machine, and the "
                                 "board has no recovery code");
    }
    auto join = [](const std::vector<std::string>& names) {
        std::string out;
        for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
        return out.empty() ? std::string("none") : out;
    };
    f.facts.push_back("blocks that change: " + join(changed) + "; unchanged: " + join(unchanged));
    f.report["blocks"] = blocks;
}

// A smaller image blanks the part below it, whatever the backup holds there.
void judgeBlanking(const std::vector<uint8_t>& backup, uint32_t imageFirst, Findings& f) {
    const auto begin = backup.begin(), end = backup.begin() + imageFirst;
    auto isData = [](uint8_t byte) { return byte != 0xFF; };
    const auto firstData = std::find_if(begin, end, isData);
    if (firstData == end) return;
    const auto lastData = std::find_if(std::make_reverse_iterator(end),
                                       std::make_reverse_iterator(begin), isData);
    const uint32_t first = static_cast<uint32_t>(firstData - begin);
    const uint32_t last = static_cast<uint32_t>(lastData.base() - begin) - 1;
    f.warnings.push_back("the upload blanks " + offsetRange(0, imageFirst - 1) +
                         ", where the backup holds data (" + offsetRange(first, last) +
                         "): it would be lost");
    f.report["blanksData"] = offsetRange(first, last);
}

void judgeSameness(const std::vector<uint8_t>& part, const std::vector<uint8_t>& backup,
                   const std::vector<uint8_t>& file, Findings& f) {
    if (part == backup)
        f.notes.push_back("nothing would change: the part already holds what the upload leaves "
                          "(the program still erases and programs it)");
    else if (std::equal(file.begin(), file.end(), backup.end() - static_cast<std::ptrdiff_t>(file.size())))
        f.notes.push_back("the image equals the backup's top " + withCommas(file.size()) +
                          " bytes: only the blanking below it changes the part");
}

const sim::flash::Block* blockHolding(uint32_t offset) {
    for (const sim::flash::Block& block : partBlocks())
        if (offset >= block.start && offset < block.start + block.size) return &block;
    return nullptr;
}

// Erases and the modelled time come from the native rehearsal's own run.
void reportUpload(const Rehearsal& native, Findings& f) {
    if (!native.passed || !native.uploadMicroseconds) return;
    json erases = json::array();
    std::string line;
    for (uint32_t address : native.eraseAddresses) {
        const sim::flash::Block* block = blockHolding(address - partAddress);
        const std::string name = block ? blockName(*block) : "?";
        erases.push_back({{"block", name}, {"address", hexFigure(address, 8)}});
        line += (line.empty() ? "" : ", ") + std::string(block ? blockKindName(block->kind) : "?") +
                " at " + hexFigure(address, 8);
    }
    f.report["erases"] = erases;
    f.report["uploadMicroseconds"] = *native.uploadMicroseconds;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", *native.uploadMicroseconds / 1e6);
    f.facts.push_back("the program will erase: " + (line.empty() ? std::string("nothing") : line));
    f.facts.push_back(std::string("upload time: ") + seconds +
                      " s, modelled with the part's typical busy times");
}

struct Target {
    const char* name;   // in the report
    const char* label;  // for people
    bool emulated;
    std::optional<fs::path> exe;
};

std::optional<Rehearsal> runRehearsal(const RehearsalPlan& plan, const Target& target, Findings& f) {
    const bool emulated = target.emulated;
    json entry = {{"target", target.name}};
    std::string line = std::string("rehearsal, ") + target.label + ": ";
    std::optional<Rehearsal> rehearsal;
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
    entry["passed"] = rehearsal && rehearsal->passed;
    entry["line"] = line;
    if (rehearsal) {
        entry["end"] = sim::runEndName(rehearsal->end);
        json erases = json::array();
        for (uint32_t address : rehearsal->eraseAddresses) erases.push_back(hexFigure(address, 8));
        entry["eraseAddresses"] = erases;
        if (rehearsal->uploadMicroseconds) entry["uploadMicroseconds"] = *rehearsal->uploadMicroseconds;
    }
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
    if (!f.errors.empty()) return preflightFailed;
    return f.warnings.empty() ? preflightFits : preflightWarns;
}

std::string verdict(const Findings& f, PreflightStatus status) {
    const std::string code = " (exit " + std::to_string(status) + ")";
    if (f.refused) return "verdict: the program would refuse this file" + code;
    if (f.rehearsalFailed) return "verdict: a rehearsal went wrong: do not upload this image" + code;
    if (f.rehearsalMissing) return "verdict: unproven, a rehearsal could not run" + code;
    if (status == preflightWarns)
        return "verdict: it fits, with " + std::to_string(f.warnings.size()) +
               (f.warnings.size() == 1 ? " warning" : " warnings") + code;
    return "verdict: it fits, and nothing warns" + code;
}

std::string textOf(const Findings& f, const std::string& verdictLine) {
    std::string text;
    for (const std::string& line : f.errors) text += "error: " + line + "\n";
    for (const std::string& line : f.warnings) text += "warning: " + line + "\n";
    for (const std::string& line : f.notes) text += "note: " + line + "\n";
    for (const std::string& line : f.facts) text += line + "\n";
    for (const std::string& line : f.rehearsals) text += line + "\n";
    return text + verdictLine + "\n";
}

struct PreflightInput {
    fs::path image;
    std::vector<uint8_t> backup;  // the part: 131,072 bytes
    std::string backupName;       // as the report names it
    // The executable for the emulated rehearsal; none: there is none.
    std::optional<fs::path> exe;
};

// FLASHLDR.EXE beside the running flashsim, when it is there.
std::optional<fs::path> executableBesideTool() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    const fs::path exe = self.parent_path() / "FLASHLDR.EXE";
    if (!fs::is_regular_file(exe, error)) return std::nullopt;
    return exe;
}

PreflightInput inputOf(const ToolOptions& tool) {
    PreflightInput input{*tool.preflight, tool.run.board.flash,
                         tool.flashFile ? tool.flashFile->string() : "the demo image",
                         tool.run.exe ? tool.run.exe : executableBesideTool()};
    if (input.backup.empty()) input.backup = sim::demoFlashImage();
    return input;
}

}  // namespace

PreflightReport preflight(const ToolOptions& tool) {
    const PreflightInput input = inputOf(tool);
    const Image image = readImage(input.image);
    const bool accepted =
        image.size <= partSize && imageSizeAcceptable(static_cast<uint32_t>(image.size));
    Findings f;
    f.report["file"] = input.image.string();
    f.report["backup"] = input.backupName;
    f.report["rehearsals"] = json::array();
    f.facts.push_back("checked: " + input.image.string() + " onto a part holding " + input.backupName);
    judgeSize(image, accepted, f);

    RehearsalPlan plan{input.backup, image.bytes, accepted, {}};
    if (accepted) {
        plan.expectedPart = plannedPart(image.bytes);
        const uint32_t imageFirst = partSize - static_cast<uint32_t>(image.size);
        judgeStartUp(plan.expectedPart, imageFirst, f);
        judgeBlocks(plan.expectedPart, input.backup, f);
        judgeBlanking(input.backup, imageFirst, f);
        judgeSameness(plan.expectedPart, input.backup, image.bytes, f);
    }
    if (image.size <= partSize) {
        const std::optional<Rehearsal> native =
            runRehearsal(plan, {"native", "native program", false, std::nullopt}, f);
        if (native && accepted) reportUpload(*native, f);
        runRehearsal(plan, {"emulated", "emulated 386", true, input.exe}, f);
    } else {
        f.rehearsals.push_back("rehearsals: not run, the file is larger than the part");
    }

    PreflightReport report;
    report.status = statusOf(f);
    const std::string verdictLine = verdict(f, report.status);
    f.report["errors"] = f.errors;
    f.report["warnings"] = f.warnings;
    f.report["notes"] = f.notes;
    f.report["status"] = report.status;
    f.report["verdict"] = verdictLine;
    report.text = textOf(f, verdictLine);
    report.json = f.report;
    return report;
}

bool preflightTakes(const std::string& option) {
    for (const char* taken : {"--preflight", "--flash", "--report", "--exe"})
        if (option == taken) return true;
    return false;
}

}  // namespace flashsim
