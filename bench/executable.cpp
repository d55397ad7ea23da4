// SPDX-License-Identifier: GPL-2.0-or-later
// What FLASHLDR.EXE needs: its file and load image, the conventional memory
// that passes its memory check (from the MZ header), and the deepest its
// stack goes on the emulated 386.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/figures.h"
#include "bench/uploads.h"
#include "sim/scenario/upload_cases.h"

namespace bench {

namespace {

using uploadcases::Bytes;

constexpr uint32_t pspBytes = 256;
constexpr uint32_t spareParagraphs = 0x4001;  // above the image, for the two image buffers
constexpr uint32_t stackBytes = 512;

uint16_t le16(const Bytes& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

// The deepest the stack went, all emulated: the 128 KiB upload run, one that
// fails and restores, a Backup and Verify, whose name field and file work go
// deepest, and a Backup that replaces an older one.
std::optional<uint32_t> lowestStack() {
    std::optional<uint32_t> low;
    auto keep = [&low](const sim::RunResult& r) {
        if (r.stackLow) low = std::min(low.value_or(*r.stackLow), *r.stackLow);
    };
    for (const char* fault : {"", "program-error@0x10000,once"}) {
        UploadRun run;
        run.target = scenario::Target::emulated;
        if (*fault) run.faults = {fault};
        keep(runUpload(run));
    }
    scenario::Scenario fileWork;
    fileWork.keys = std::string(scenario::acceptRiskKeys) +
                    " Enter \"BACKUP.BIN\" Left Bksp Enter y Enter 2 Enter Enter y";
    keep(scenario::runScenario(fileWork, scenario::Target::emulated).result);
    scenario::Scenario replacement;
    replacement.keys = std::string(scenario::acceptRiskKeys) + R"( Enter "OLD.BIN" Enter y y Enter)";
    replacement.files = {{"OLD.BIN", Bytes(16, 0)}};
    keep(scenario::runScenario(replacement, scenario::Target::emulated).result);
    return low;
}

}  // namespace

std::optional<ExeFigures> exeFigures(const std::filesystem::path& exe) {
    std::ifstream in(exe, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes b{std::istreambuf_iterator<char>(in), {}};
    if (b.size() < 28 || le16(b, 0) != 0x5A4D) return std::nullopt;
    const uint32_t lastPage = le16(b, 2), pages = le16(b, 4), headerParas = le16(b, 8);
    const uint32_t minExtraParas = le16(b, 10);
    const uint32_t fileFromHeader = pages * 512 - (lastPage ? 512 - lastPage : 0);
    ExeFigures f;
    f.fileBytes = b.size();
    f.loadImageBytes = fileFromHeader - headerParas * 16;
    f.memoryNeeded = pspBytes + f.loadImageBytes + minExtraParas * 16 + spareParagraphs * 16;
    f.sp = le16(b, 16);
    return f;
}

void executableFigures(Figures& f, const std::optional<ExeFigures>& exe) {
    if (!exe) {
        f.unavailable("FLASHLDR.EXE sizes and memory");
        f.out["executable"]["unavailable"] =
            scenario::flashldrExe().string() + " has not been built";
        return;
    }
    f.table.add("FLASHLDR.EXE file size", count(exe->fileBytes) + " B", "", "");
    f.table.add("FLASHLDR.EXE load image", count(exe->loadImageBytes) + " B", "", "");
    f.table.add("conventional memory to pass the memory check (PSP + image + 0x4001 paragraphs)",
                count(exe->memoryNeeded) + " B", "", "");
    f.out["executable"] = {{"fileBytes", exe->fileBytes},
                           {"loadImageBytes", exe->loadImageBytes},
                           {"memoryNeededBytes", exe->memoryNeeded}};
}

void stackFigure(Figures& f, const std::optional<ExeFigures>& exe, bool emulated) {
    if (!exe || !emulated) {
        f.unavailable("stack high-water mark");
        return;
    }
    const std::optional<uint32_t> low = lowestStack();
    if (!low) return;
    const uint32_t used = exe->sp - *low;
    f.table.add("stack high-water mark: backup, replacing backup, verify, upload, restoring upload",
                count(used) + " B", count(stackBytes) + " B", fixed(double(used) / stackBytes, 3));
    f.out["executable"]["stackUsedBytes"] = used;
    f.out["executable"]["stackBytes"] = stackBytes;
}

}  // namespace bench
