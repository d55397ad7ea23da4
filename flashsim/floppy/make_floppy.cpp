// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/floppy/make_floppy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "sim/board/flash_part.h"
#include "sim/run/run.h"
#include "sim/services/dos.h"
#include "flashsim/files/tool_files.h"
#include "flashsim/floppy/boot_sector.h"
#include "flashsim/floppy/floppy_judge.h"
#include "flashsim/floppy/floppy_readme.h"
#include "flashsim/floppy/mtools.h"
#include "flashsim/options/tool_options.h"
#include "flashsim/report/text_figures.h"

namespace flashsim {

namespace fs = std::filesystem;

namespace {

constexpr size_t imageReadLimit = 4 << 20;  // far past any image the program takes
constexpr const char* backupName = "BACKUP.BIN";  // the name README.TXT's steps give the backup
constexpr const char* volumeLabel = "FLASHLDR";

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A character a DOS name may hold; others become '_'.
char dosCharacter(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) return static_cast<char>(std::toupper(u));
    if (std::strchr("!#$%&'()-@^_`{}~", c) && c != '\0') return c;
    return '_';
}

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::string formatName(int kilobytes) {
    switch (kilobytes) {
    case 1440: return "1.44 MB";
    case 1200: return "1.2 MB";
    case 720: return "720 KB";
    default: return std::to_string(kilobytes) + " KB";
    }
}

// A serial number of the floppy's own, so that DOS's disk-change check and
// the owner tell two floppies apart.
uint32_t newSerial() {
    std::random_device random;
    uint32_t serial = 0;
    while (serial == 0) serial = random();
    return serial;
}

std::string serialText(uint32_t serial) {
    char text[10];
    std::snprintf(text, sizeof text, "%04X-%04X", serial >> 16, serial & 0xFFFF);
    return text;
}

void copyFiles(const fs::path& image, const std::vector<std::pair<fs::path, std::string>>& files,
               FloppyFindings& f) {
    for (const auto& [host, dosName] : files) {
        try {
            copyIn(image, host, dosName);
        } catch (const std::runtime_error& error) {
            if (std::string(error.what()) != "disk full") throw;
            f.refuse("the files do not fit on the floppy: " + dosName + " finds the disk full",
                     "the files do not fit");
            return;
        }
    }
}

std::string verdict(const FloppyFindings& f, PreflightStatus status, const fs::path& out) {
    const std::string code = " (exit " + std::to_string(status) + ")";
    if (status == preflightFailed) return "verdict: " + out.string() + " not written: " + f.refusal + code;
    return "verdict: " + out.string() + " written, " + warningCount(f) + code;
}

struct Inputs {
    fs::path out, image;
    std::string imageName;            // on the floppy
    std::vector<uint8_t> imageBytes;
    fs::path exe;
    std::vector<uint8_t> exeBytes;
    std::optional<std::vector<uint8_t>> bootFloppy;  // none: a fresh floppy
    int kilobytes = 1440;
};

// A name that cannot be looked at (too long, a folder without search
// permission) is no name that is "there already".
void refuseExisting(const fs::path& out) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(out, error);
    if (error && error != std::errc::no_such_file_or_directory)
        throw std::runtime_error("cannot write " + out.string() + ": " + error.message());
    if (status.type() != fs::file_type::not_found)
        throw std::invalid_argument(out.string() + " is there already: name a new file");
}

// The image's floppy name must be one DOS opens as that file and no other.
void refuseName(const Inputs& in, const fs::path& anyFolder) {
    const std::string start = in.image.string() + " would be " + in.imageName + " on the floppy, ";
    const std::string advice = ": rename the file (NEWBIOS.BIN, say) and make the floppy again";
    const sim::MappedName mapped = sim::mapDosName(anyFolder, in.imageName);
    if (mapped.isDevice())
        throw std::invalid_argument(start + "which DOS opens as its device " + mapped.device +
                                    ", not as a file" + advice);
    if (in.imageName == backupName)
        throw std::invalid_argument(start + "the name the steps give the backup, which would be "
                                    "written over the image" + advice);
    if (in.imageName == programName || in.imageName == readmeName)
        throw std::invalid_argument(start + "the name of a file of the floppy's own" + advice);
}

std::vector<uint8_t> readBootFloppy(const fs::path& path) {
    const std::string shown = "--boot-floppy " + path.string();
    std::vector<uint8_t> bytes = readBounded(path, floppyReadLimit, "boot floppy");
    std::string reason;
    if (bytes.empty()) throw std::runtime_error(shown + " is empty: no floppy image");
    const std::optional<BootGeometry> g = bootGeometry(bytes, reason);
    if (!g) throw std::runtime_error(shown + " is no floppy image: " + reason);
    if (g->floppyBytes() != bytes.size())
        throw std::runtime_error(shown + " is no whole floppy image: its boot sector gives " +
                                 withCommas(g->floppyBytes()) + " bytes, the file holds " +
                                 withCommas(bytes.size()));
    return bytes;
}

Inputs inputsOf(const ToolOptions& tool, const fs::path& staging) {
    Inputs in;
    in.out = tool.makeFloppy->at(0);
    in.image = tool.makeFloppy->at(1);
    refuseExisting(in.out);
    const std::string missing = mtoolsMissing();
    if (!missing.empty()) throw std::runtime_error(missing);
    in.imageName = dosNameFor(in.image.filename().string());
    refuseName(in, staging);
    in.imageBytes = readBounded(in.image, imageReadLimit, "image file");
    std::optional<fs::path> exe = tool.run.exe ? tool.run.exe : bundledExecutable();
    if (!exe) throw std::runtime_error("no FLASHLDR.EXE beside flashsim (name one with --exe)");
    in.exe = *exe;
    in.exeBytes = readBounded(*exe, sim::executableLimit, "executable");
    if (tool.bootFloppy) {
        in.bootFloppy = readBootFloppy(*tool.bootFloppy);
        checkSoundFloppy(*tool.bootFloppy, tool.bootFloppy->string());
    }
    if (tool.floppyFormat) in.kilobytes = *tool.floppyFormat;
    return in;
}

// The floppy's ground: a fresh image or a copy of the boot floppy, with its
// label and serial number of its own.
void layGround(const Inputs& in, StagedFile& temp) {
    if (in.bootFloppy) {
        const std::vector<uint8_t>& boot = *in.bootFloppy;
        writeAllAndSync(temp.fd(), std::string_view(reinterpret_cast<const char*>(boot.data()), boot.size()),
                        in.out.string());
    } else if (::ftruncate(temp.fd(), off_t{in.kilobytes} * 1024) != 0) {
        throwWriteError(in.out.string(), errno);
    } else {
        formatImage(temp.path(), in.kilobytes);
    }
    listImage(temp.path());   // a file mtools cannot read as FAT stops here
    geometryOf(temp.path());
}

std::string nameFact(const Inputs& in) {
    const std::string host = in.image.filename().string();
    if (upper(host) == in.imageName) return {};
    return "name: " + host + " has no 8.3 form; on the floppy it is " + in.imageName +
           ": type that name at the machine";
}

FloppyReport writeFloppy(const ToolOptions& tool, const Inputs& in, const StagingFolder& staging,
                         StagedFile& temp) {
    FloppyFindings f;
    const uint32_t serial = newSerial();
    layGround(in, temp);
    labelImage(temp.path(), volumeLabel, serial);
    const std::vector<FatEntry> before = listImage(temp.path());
    f.facts.push_back("floppy: " + in.out.string() + ", " +
                      (in.bootFloppy ? "a copy of " + tool.bootFloppy->string()
                                     : "a fresh " + formatName(in.kilobytes) + " FAT12 image") +
                      ", label " + volumeLabel + ", serial number " + serialText(serial));
    for (const char* name : {programName, readmeName, in.imageName.c_str()})
        if (entryNamed(before, name))
            f.facts.push_back(std::string("replaced: the boot floppy's ") + name + " (in the copy)");

    const ImageSums sums = imageSums(in.imageBytes);
    writeOutput(staging.dir / "program", in.exeBytes);
    writeOutput(staging.dir / "image", in.imageBytes);
    writeOutput(staging.dir / "readme",
                bytesOf(readmeText({in.imageName, in.imageBytes.size(), sums.image, sums.part})));
    copyFiles(temp.path(),
              {{staging.dir / "program", programName},
               {staging.dir / "image", in.imageName},
               {staging.dir / "readme", readmeName}},
              f);
    f.facts.push_back("files: " + std::string(programName) + " " + withCommas(in.exeBytes.size()) +
                      " bytes, " + in.imageName + " " + withCommas(in.imageBytes.size()) +
                      " bytes (from " + in.image.string() + "), " + readmeName +
                      " (the steps at the machine)");
    const std::string name = nameFact(in);
    if (!name.empty()) f.facts.push_back(name);
    addSums(in.imageBytes, in.image.string(), f);

    const std::vector<FatEntry> after = listImage(temp.path());
    judgeBoot(readBounded(temp.path(), floppyReadLimit, "floppy image"), f);
    judgeStartUpFiles(temp.path(), after, staging.dir, f);
    if (f.refusal.empty()) judgeRoom(geometryOf(temp.path()), f);
    if (tool.flashFile) addPreflight(in.image, in.image.string(), *tool.flashFile, in.exe, f);
    else judgeImageSize(in.imageBytes, f);

    const PreflightStatus status = statusOf(f);
    if (status != preflightFailed) temp.createTarget();
    f.report["floppy"] = in.out.string();
    f.report["imageName"] = in.imageName;
    return reportOf(f, status, verdict(f, status, in.out));
}

}  // namespace

std::string dosNameFor(const std::string& hostName) {
    const size_t dot = hostName.rfind('.');
    const std::string stem = hostName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : hostName.substr(dot + 1);
    std::string name;
    for (char c : stem)
        if (name.size() < 8 && c != '.' && c != ' ') name += dosCharacter(c);
    if (name.empty()) name = "IMAGE";
    std::string ext;
    for (char c : extension)
        if (ext.size() < 3 && c != ' ') ext += dosCharacter(c);
    return ext.empty() ? name : name + "." + ext;
}

FloppyReport makeFloppy(const ToolOptions& tool) {
    StagingFolder staging;
    const Inputs in = inputsOf(tool, staging.dir);
    StagedFile temp(in.out);
    try {
        return writeFloppy(tool, in, staging, temp);
    } catch (const std::runtime_error& error) {
        rethrowNaming(error, temp.path(),
                      in.bootFloppy ? "the copy of " + tool.bootFloppy->string() : in.out.string());
    }
}

bool makeFloppyTakes(const std::string& option) {
    for (const char* taken : {"--make-floppy", "--boot-floppy", "--format", "--flash", "--exe", "--report"})
        if (option == taken) return true;
    return false;
}

}  // namespace flashsim
