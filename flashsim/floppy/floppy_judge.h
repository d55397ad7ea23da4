// SPDX-License-Identifier: GPL-2.0-or-later
// What a floppy for the machine is judged by, whether it is being made
// (--make-floppy) or read back (--check-floppy): whether it boots DOS, what
// its CONFIG.SYS and AUTOEXEC.BAT load, the room for a backup, the image's
// size and sums, and with a backup the preflight of the image.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "flashsim/files/tool_files.h"
#include "flashsim/floppy/mtools.h"
#include "flashsim/preflight/preflight.h"

namespace flashsim {

constexpr const char* programName = "FLASHLDR.EXE";
constexpr const char* readmeName = "README.TXT";
constexpr size_t floppyReadLimit = 2880 * 1024;  // the largest FAT12 floppy, 2.88 MB

// A folder for the files on their way onto or off the floppy, removed at the
// end, and by a signal that ends the tool first.
struct StagingFolder {
    std::filesystem::path dir;
    std::optional<TemporaryName> watched;
    StagingFolder();
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
};

// An error about a temporary copy, told of the user's file.
[[noreturn]] void rethrowNaming(const std::runtime_error& error, const std::filesystem::path& temp,
                                const std::string& shown);

struct FloppyFindings {
    std::vector<std::string> errors, warnings, facts, preflight;
    std::string refusal;  // the first error, for the verdict
    nlohmann::json report = nlohmann::json::object();  // what scripts read beside the lines

    void refuse(const std::string& error, const std::string& why);
};

const FatEntry* entryNamed(const std::vector<FatEntry>& entries, const std::string& path);

// floppy: the whole image, as it will be (or is) on the disk.
void judgeBoot(const std::vector<uint8_t>& floppy, FloppyFindings& f);
// staging: a folder for the files read out of the image.
void judgeStartUpFiles(const std::filesystem::path& image, const std::vector<FatEntry>& entries,
                       const std::filesystem::path& staging, FloppyFindings& f);
void judgeRoom(const FatGeometry& geometry, FloppyFindings& f);
// The image's sums, shownName naming it; the program's size rule.
void addSums(const std::vector<uint8_t>& image, const std::string& shownName, FloppyFindings& f);
void judgeImageSize(const std::vector<uint8_t>& image, FloppyFindings& f);
// The preflight of the image onto a part holding backup, rehearsed with exe.
void addPreflight(const std::filesystem::path& image, const std::string& shownName,
                  const std::filesystem::path& backup, const std::optional<std::filesystem::path>& exe,
                  FloppyFindings& f);

PreflightStatus statusOf(const FloppyFindings& f);
// Errors, warnings, facts, the preflight's lines, then the verdict.
std::string textOf(const FloppyFindings& f, const std::string& verdictLine);
// The report of the findings, the verdict line last.
struct FloppyReport;
FloppyReport reportOf(const FloppyFindings& f, PreflightStatus status, const std::string& verdictLine);

// "with 2 warnings", "and nothing warns".
std::string warningCount(const FloppyFindings& f);

}  // namespace flashsim
