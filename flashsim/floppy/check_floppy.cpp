// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/floppy/check_floppy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "sim/run/run.h"
#include "flashsim/files/tool_files.h"
#include "flashsim/floppy/boot_sector.h"
#include "flashsim/floppy/floppy_judge.h"
#include "flashsim/floppy/floppy_readme.h"
#include "flashsim/options/tool_options.h"
#include "flashsim/report/text_figures.h"

namespace flashsim {

namespace fs = std::filesystem;

namespace {

// Judges an existing floppy without writing to it. The boot sector's own figures decide how many
// bytes are read, and these go into a staging copy on which the later file checks work. Findings
// gather in one FloppyFindings: facts, warnings, a refusal and JSON fields, from which the status
// and the verdict line are made at the end. A floppy that cannot be read throws, while one that
// reads but is unsound or lacks a needed file is refused in the report. The order matters: boot
// sector and soundness come first, and the files are looked at only if neither refused.
constexpr size_t imageReadLimit = 4 << 20;  // far past any image the program takes
constexpr uint8_t extendedBootSignature = 0x29;

// Closes the descriptor on every way out of the scope, including the exceptions thrown by
// cannotRead. It must not be copied, since both copies would close the same number.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

[[noreturn]] void cannotRead(const fs::path& path, const std::string& why) {
    throw std::runtime_error("cannot read the floppy " + path.string() + ": " + why);
}

// pread may return less than asked, so it is repeated until the count is reached. A result below
// `count` therefore means that the data ended, and the callers compare it with what they need.
size_t readAt(int fd, uint8_t* into, size_t count, off_t at, const fs::path& path) {
    size_t have = 0;
    while (have < count) {
        const ssize_t got = ::pread(fd, into + have, count - have, at + static_cast<off_t>(have));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) cannotRead(path, std::strerror(errno));
        if (got == 0) break;
        have += static_cast<size_t>(got);
    }
    return have;
}

struct ReadFloppy {
    std::vector<uint8_t> bytes;  // the floppy's own sectors
    uint64_t held = 0;           // what the file or device holds in all, when known
    bool device = false;
};

// The boot sector says how many bytes are the floppy's; only those are read,
// from a regular file or a block device, opened for reading alone.
ReadFloppy readOwnSectors(const fs::path& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe, so that
    // the type check below can turn it down.
    Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (in.fd < 0) cannotRead(path, errno == ENOENT ? "no such file" : std::strerror(errno));
    struct stat info {};
    if (::fstat(in.fd, &info) != 0) cannotRead(path, std::strerror(errno));
    ReadFloppy floppy;
    floppy.device = S_ISBLK(info.st_mode);
    if (!floppy.device && !S_ISREG(info.st_mode))
        cannotRead(path, "it is neither a file nor a block device");
    // st_size gives no capacity for a block device, so `held` stays 0 there.
    if (!floppy.device) floppy.held = static_cast<uint64_t>(info.st_size);
    std::vector<uint8_t> sector(bootSectorBytes);
    if (readAt(in.fd, sector.data(), sector.size(), 0, path) < sector.size())
        cannotRead(path, "it is shorter than a boot sector");
    std::string reason;
    const std::optional<BootGeometry> g = bootGeometry(sector, reason);
    if (!g) cannotRead(path, reason);
    // bootGeometry has already limited this size to 2880 KB, so a wild boot sector cannot ask for
    // a huge buffer.
    floppy.bytes.resize(g->floppyBytes());
    // Reads from offset 0 again, so the boot sector is part of the bytes.
    const size_t got = readAt(in.fd, floppy.bytes.data(), floppy.bytes.size(), 0, path);
    if (got < floppy.bytes.size())
        cannotRead(path, "its boot sector gives " + withCommas(floppy.bytes.size()) +
                             " bytes, it holds " + withCommas(got));
    return floppy;
}

std::string labelAndSerial(const std::vector<uint8_t>& b) {
    // Without this mark at 0x26 the serial number and label fields after it are not there to read.
    if (b[0x26] != extendedBootSignature) return "no serial number";
    char serial[10];
    // The number is stored low byte first and shown high byte first: the bytes 78 56 34 12 from
    // 0x27 on print as 1234-5678, nine characters and the closing zero.
    std::snprintf(serial, sizeof serial, "%02X%02X-%02X%02X", b[0x2A], b[0x29], b[0x28], b[0x27]);
    // The label field is 11 bytes wide and padded with blanks, which are cut off below. An
    // all-blank label is told as "none".
    std::string label(b.begin() + 0x2B, b.begin() + 0x36);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    return "label " + (label.empty() ? std::string("none") : label) + ", serial number " + serial;
}

std::string floppyFact(const fs::path& path, const ReadFloppy& floppy) {
    std::string fact = "floppy: " + path.string() + ", " + withCommas(floppy.bytes.size()) +
                       " bytes of FAT12";
    if (floppy.device) fact += " read from the device";
    else if (floppy.held > floppy.bytes.size())
        fact += " at the start of a file of " + withCommas(floppy.held) + " bytes (the rest not judged)";
    return fact + ", " + labelAndSerial(floppy.bytes);
}

// Leaves the extracted file in the staging folder as "read-" and its name. judgeFiles builds the
// same path again for the rehearsal, so the two must change together.
std::vector<uint8_t> fileOf(const fs::path& copy, const std::string& name, const fs::path& staging,
                            size_t limit) {
    const fs::path host = staging / ("read-" + name);
    copyOut(copy, name, host);
    return readBounded(host, limit, name);
}

// The program on the floppy, told against this flashsim's own.
void judgeProgram(const std::vector<uint8_t>& program, const std::optional<fs::path>& own,
                  FloppyFindings& f) {
    const std::string size = withCommas(program.size()) + " bytes";
    if (!own) {
        f.warnings.push_back(std::string(programName) + " (" + size + ") is not known to be this "
                             "flashsim's own: no FLASHLDR.EXE beside flashsim (name one with --exe)");
        return;
    }
    // A different program is only warned about, so it does not by itself make the floppy unready.
    const bool same = readBounded(*own, sim::executableLimit, "executable") == program;
    f.report["programIsOwn"] = same;
    if (same) {
        f.facts.push_back(std::string("program: ") + programName + " " + size + ", this flashsim's own (" +
                          own->string() + ")");
        return;
    }
    f.warnings.push_back(std::string(programName) + " (" + size + ") is not this flashsim's own (" +
                         own->string() + "): the rehearsals run the floppy's, but know which "
                         "program it is before you use it");
}

// The first offset where two files differ, told for people.
std::string difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Returning here also keeps b[i] in range in the loop below.
    if (a.size() != b.size())
        return "it holds " + withCommas(a.size()) + " bytes, the file " + withCommas(b.size());
    size_t count = 0, first = 0;
    // The count is 0 only at the first difference, so `first` is set once: ABCD against AXCY gives
    // 2 bytes, the first at offset 1.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && count++ == 0) first = i;
    return withCommas(count) + (count == 1 ? " byte differs" : " bytes differ") +
           ", the first at offset " + hexFigure(static_cast<uint32_t>(first), 5);
}

std::string verdict(const FloppyFindings& f, PreflightStatus status, const fs::path& floppy) {
    const std::string code = " (exit " + std::to_string(status) + ")";
    if (status == preflightFailed)
        return "verdict: " + floppy.string() + " is not ready: " + f.refusal + code;
    return "verdict: " + floppy.string() + " is ready, " + warningCount(f) + code;
}

// What the floppy carries, judged on the copy of its own sectors.
void judgeFiles(const ToolOptions& tool, const fs::path& copy, const StagingFolder& staging,
                FloppyFindings& f) {
    const std::vector<FatEntry> entries = listImage(copy);
    judgeStartUpFiles(copy, entries, staging.dir, f);
    // Room is judged only while nothing has been refused. The checks after it run either way.
    if (f.refusal.empty()) judgeRoom(geometryOf(copy), f);

    std::optional<fs::path> program;
    if (entryNamed(entries, programName)) {
        // The file that fileOf extracts on the next line. `program` stays empty when the floppy
        // has none, and the rehearsal then falls back to --exe.
        program = staging.dir / ("read-" + std::string(programName));
        judgeProgram(fileOf(copy, programName, staging.dir, sim::executableLimit),
                     tool.run.exe ? tool.run.exe : bundledExecutable(), f);
    } else {
        f.refuse(std::string("no ") + programName + " on the floppy", std::string("no ") + programName);
    }

    const std::optional<fs::path> image =
        tool.checkFloppy->size() > 1 ? std::optional<fs::path>(tool.checkFloppy->at(1)) : std::nullopt;
    std::optional<std::string> name;
    if (entryNamed(entries, readmeName)) {
        const std::vector<uint8_t> readme = fileOf(copy, readmeName, staging.dir, floppyReadLimit);
        // The name in the readme wins. The image path from the command line gives the name only
        // when the readme is absent or not recognised.
        name = readmeImageName(std::string(readme.begin(), readme.end()));
        if (!name) f.warnings.push_back(std::string(readmeName) + " is not the one this flashsim writes");
    } else {
        f.warnings.push_back(std::string("no ") + readmeName + " on the floppy (the steps at the machine)");
    }
    if (!name && image) name = dosNameFor(image->filename().string());
    if (!name) {
        f.refuse("no image named: name the image the floppy should carry (IMAGE)", "no image named");
        return;
    }
    if (!entryNamed(entries, *name)) {
        f.refuse("no " + *name + " on the floppy", "no " + *name + " on the floppy");
        return;
    }
    const std::vector<uint8_t> bytes = fileOf(copy, *name, staging.dir, imageReadLimit);
    f.report["imageName"] = *name;
    f.facts.push_back("image: " + *name + " " + withCommas(bytes.size()) + " bytes");
    addSums(bytes, *name, f);
    if (image) {
        // This is the user's own file, compared byte for byte. Without a second path the content
        // is not compared, only its size and sums are told.
        const std::vector<uint8_t> wanted = readBounded(*image, imageReadLimit, "image file");
        f.report["imageEqualsFile"] = wanted == bytes;
        if (wanted == bytes)
            f.facts.push_back("image: " + *name + " equals " + image->string() + " byte for byte");
        else
            f.refuse(*name + " on the floppy is not " + image->string() + ": " + difference(bytes, wanted),
                     *name + " is not " + image->string());
    }
    if (tool.flashFile) {
        // The rehearsal reads the extracted copies, but the label given with them names the
        // floppy, as the staging path would mean nothing to the user.
        addPreflight(staging.dir / ("read-" + *name), *name + " on " + tool.checkFloppy->at(0).string(),
                     *tool.flashFile, program ? program : tool.run.exe, f);
        // The rehearsal ran the floppy's program from a copy that is gone.
        if (program)
            for (auto& rehearsal : f.report["preflight"]["rehearsals"])
                if (rehearsal.contains("exe"))
                    rehearsal["exe"] = std::string(programName) + " on " + tool.checkFloppy->at(0).string();
    } else
        judgeImageSize(bytes, f);
}

}  // namespace

// Anything thrown before the first try block reaches the caller as an error. From there on, a
// runtime_error from the boot and soundness checks becomes a refusal in the report.
FloppyReport checkFloppy(const ToolOptions& tool) {
    const fs::path path = tool.checkFloppy->at(0);
    // Asked before the floppy is opened, so that a missing tool is not mistaken for a bad floppy.
    const std::string missing = mtoolsMissing();
    if (!missing.empty()) throw std::runtime_error(missing);
    const ReadFloppy floppy = readOwnSectors(path);
    StagingFolder staging;
    const fs::path copy = staging.dir / "floppy.img";
    // The copy holds the floppy's own sectors alone, so data after them in a larger file or device
    // plays no part in the checks.
    writeOutput(copy, floppy.bytes);

    FloppyFindings f;
    f.facts.push_back(floppyFact(path, floppy));
    try {
        judgeBoot(floppy.bytes, f);
        checkSoundFloppy(copy, path.string());
    } catch (const std::runtime_error& error) {
        // A floppy damaged on its way to the disk is what the check is for.
        f.refuse(error.what(), "it is no sound FAT12 floppy");
    }
    try {
        if (f.refusal.empty()) judgeFiles(tool, copy, staging, f);
    } catch (const std::runtime_error& error) {
        // The failure arose on the staging copy, so both paths are handed over for the message to
        // name the floppy the user gave.
        rethrowNaming(error, copy, path.string());
    }
    // Taken after the last finding, because the report and the exit number in the verdict line
    // both use it.
    const PreflightStatus status = statusOf(f);
    f.report["floppy"] = path.string();
    return reportOf(f, status, verdict(f, status, path));
}

// Compares whole strings, so the option must come without a value attached.
bool checkFloppyTakes(const std::string& option) {
    for (const char* taken : {"--check-floppy", "--flash", "--exe", "--report"})
        if (option == taken) return true;
    return false;
}

}  // namespace flashsim
