#include "flashsim/floppy/make_floppy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "ops/upload.h"
#include "sim/board/flash_part.h"
#include "sim/run/run.h"
#include "flashsim/options/tool_options.h"
#include "flashsim/floppy/dos_config.h"
#include "flashsim/floppy/mtools.h"
#include "flashsim/report/text_figures.h"
#include "flashsim/files/tool_files.h"

namespace flashsim {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t backupBytes = sim::flash::partBytes;  // what a Backup writes
constexpr size_t imageReadLimit = 4 << 20;           // far past any image the program takes
constexpr size_t floppyReadLimit = 2880 * 1024;      // the largest FAT12 floppy, 2.88 MB
constexpr uint8_t bootSignature[2] = {0x55, 0xAA};   // the last two bytes of a boot sector
constexpr size_t bootSectorBytes = 512;
constexpr const char* programName = "FLASHLDR.EXE";
constexpr const char* readmeName = "README.TXT";

// The kernel file pairs a DOS boot sector loads.
const std::pair<const char*, const char*> systemFiles[] = {{"IO.SYS", "MSDOS.SYS"},
                                                           {"IBMBIO.COM", "IBMDOS.COM"}};

struct Findings {
    std::vector<std::string> errors, warnings, facts, preflight;
    std::string refusal;  // why nothing is written, for the verdict
};

// A folder for the files on their way onto the floppy, removed at the end.
struct Staging {
    fs::path dir;
    Staging() {
        std::string name = (fs::temp_directory_path() / "flashsim-floppy-XXXXXX").string();
        if (!::mkdtemp(name.data()))
            throw std::runtime_error("cannot make a temporary folder: " +
                                     std::string(std::strerror(errno)));
        dir = name;
    }
    ~Staging() {
        std::error_code error;
        fs::remove_all(dir, error);
    }
};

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

std::string readmeText(const std::string& image) {
    const std::string lines[] = {
        "FLASHLDR: backing up and rewriting the BIOS of the Zurari \"Zirozuvo-2\"",
        "",
        "On this floppy: FLASHLDR.EXE (the program), " + image + " (the new BIOS",
        "image) and this file. The program is for that board and no other.",
        "",
        "1. Boot DOS with nothing loaded by CONFIG.SYS or AUTOEXEC.BAT: no memory",
        "   manager (EMM386 and the like), no resident programs. If this floppy does",
        "   not boot, boot DOS from another floppy first, then put this one in A:.",
        "2. Type A:\\FLASHLDR and Enter. Read the warning; type o, k and Enter.",
        "3. Backup first: choose 1. Backup, type A:\\BACKUP.BIN and Enter, answer Y.",
        "   Copy BACKUP.BIN to another disk and keep it: it is the only way back to",
        "   the board's own BIOS.",
        "4. Verify: choose 2. Verify, type A:\\BACKUP.BIN: \"Flash compared OK with",
        "   backup file.\" says the backup and the part agree.",
        "5. Upload: choose 3. Upload, type A:\\" + image + ", answer Y, and do not touch",
        "   the machine until a result appears. On success press a key: the machine",
        "   restarts. Enter the BIOS set-up and set it again.",
        "",
        "If an upload ends in \"Flash NOT restored - do not reboot!\": do not switch",
        "off or restart. Upload A:\\BACKUP.BIN, then Verify it.",
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

const FatEntry* entryNamed(const std::vector<FatEntry>& entries, const std::string& path) {
    for (const FatEntry& entry : entries)
        if (upper(entry.path) == upper(path)) return &entry;
    return nullptr;
}

std::string formatName(int kilobytes) {
    switch (kilobytes) {
    case 1440: return "1.44 MB";
    case 1200: return "1.2 MB";
    case 720: return "720 KB";
    default: return std::to_string(kilobytes) + " KB";
    }
}

void copyFiles(const fs::path& image, const std::vector<std::pair<fs::path, std::string>>& files,
               Findings& f) {
    for (const auto& [host, dosName] : files) {
        try {
            copyIn(image, host, dosName);
        } catch (const std::runtime_error& error) {
            if (std::string(error.what()) != "disk full") throw;
            f.errors.push_back("the files do not fit on the floppy: " + dosName +
                               " finds the disk full");
            f.refusal = "the files do not fit";
            return;
        }
    }
}

void judgeBoot(const std::vector<uint8_t>& bootSector, const std::vector<FatEntry>& entries,
               Findings& f) {
    const bool signed_ = bootSector.size() >= bootSectorBytes &&
                         bootSector[510] == bootSignature[0] && bootSector[511] == bootSignature[1];
    for (const auto& [io, dos] : systemFiles)
        if (signed_ && entryNamed(entries, io) && entryNamed(entries, dos)) {
            f.facts.push_back(std::string("boots: DOS, from its boot sector and ") + io + ", " + dos);
            return;
        }
    f.warnings.push_back(
        std::string("the floppy does not boot DOS (") +
        (signed_ ? "no system files IO.SYS and MSDOS.SYS, or IBMBIO.COM and IBMDOS.COM"
                 : "no boot sector") +
        "): boot DOS from another floppy first, then put this one in drive A:");
}

void judgeStartUpFiles(const fs::path& image, const std::vector<FatEntry>& entries,
                       const fs::path& staging, Findings& f) {
    for (const char* file : {"CONFIG.SYS", "AUTOEXEC.BAT"}) {
        if (!entryNamed(entries, file)) continue;
        const fs::path host = staging / ("read-" + std::string(file));
        copyOut(image, file, host);
        const std::vector<uint8_t> bytes = readBounded(host, floppyReadLimit, file);
        const std::vector<std::string> loads =
            startUpLoads(file, std::string(bytes.begin(), bytes.end()));
        f.warnings.insert(f.warnings.end(), loads.begin(), loads.end());
        f.facts.push_back(std::string("start-up: ") + file + (loads.empty() ? " loads nothing resident"
                                                                           : " loads what the warnings name"));
    }
}

std::string clusters(uint64_t count, uint32_t bytes) {
    return withCommas(count) + (count == 1 ? " cluster" : " clusters") + " of " +
           withCommas(bytes) + " bytes";
}

// A first backup takes whole clusters; replacing it needs a second complete
// copy beside the first while the old one is moved aside.
void judgeRoom(const FatGeometry& g, Findings& f) {
    const uint64_t backup = (backupBytes + g.clusterBytes - 1) / g.clusterBytes;
    const std::string free = withCommas(g.freeClusters * g.clusterBytes) + " bytes free (" +
                             clusters(g.freeClusters, g.clusterBytes) + ")";
    f.facts.push_back("room: " + free + "; a backup takes " + withCommas(backup) +
                      " clusters, replacing it " + withCommas(backup) + " more");
    if (g.freeClusters < backup) {
        f.errors.push_back("no room for a backup: it takes " + withCommas(backupBytes) + " bytes (" +
                           clusters(backup, g.clusterBytes) + "), the floppy has " + free);
        f.refusal = "no room for a backup";
    } else if (g.freeClusters < 2 * backup) {
        f.warnings.push_back(
            "room for one backup only: replacing it needs a second complete copy (" +
            withCommas(backup) + " more clusters) while the old one is moved aside, "
            "and the floppy has " + free + ": back up a second time onto another floppy");
    }
}

// The preflight's warnings join the floppy's; its other lines follow the facts.
void addPreflight(const fs::path& image, const fs::path& backup,
                  const std::optional<fs::path>& exe, Findings& f) {
    ToolOptions pre;
    pre.preflight = image;
    pre.flashFile = backup;
    pre.run.board.flash = readExactly(backup, sim::flash::partBytes, "flash file");
    pre.run.exe = exe;
    const PreflightReport report = preflight(pre);
    size_t start = 0;
    const std::string& text = report.text;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.rfind("warning: ", 0) == 0) f.warnings.push_back("image: " + line.substr(9));
        else if (line.rfind("error: ", 0) == 0) f.errors.push_back("image: " + line.substr(7));
        else f.preflight.push_back("preflight: " + line);
    }
    if (report.status == preflightFailed) {
        if (f.refusal.empty()) f.refusal = "preflight says not to upload the image";
        if (f.errors.empty()) f.errors.push_back("image: preflight did not pass");
    }
}

PreflightStatus statusOf(const Findings& f) {
    if (!f.errors.empty()) return preflightFailed;
    return f.warnings.empty() ? preflightFits : preflightWarns;
}

std::string verdict(const Findings& f, PreflightStatus status, const fs::path& out) {
    const std::string code = " (exit " + std::to_string(status) + ")";
    if (status == preflightFailed) return "verdict: " + out.string() + " not written: " + f.refusal + code;
    if (status == preflightWarns)
        return "verdict: " + out.string() + " written, with " + std::to_string(f.warnings.size()) +
               (f.warnings.size() == 1 ? " warning" : " warnings") + code;
    return "verdict: " + out.string() + " written, and nothing warns" + code;
}

std::string textOf(const Findings& f, const std::string& verdictLine) {
    std::string text;
    for (const std::string& line : f.errors) text += "error: " + line + "\n";
    for (const std::string& line : f.warnings) text += "warning: " + line + "\n";
    for (const std::string& line : f.facts) text += line + "\n";
    for (const std::string& line : f.preflight) text += line + "\n";
    return text + verdictLine + "\n";
}

struct Inputs {
    fs::path out, image;
    std::string imageName;            // on the floppy
    std::vector<uint8_t> imageBytes;
    fs::path exe;
    std::vector<uint8_t> exeBytes;
    std::vector<uint8_t> bootFloppy;  // empty: a fresh floppy
    int kilobytes = 1440;
};

Inputs inputsOf(const ToolOptions& tool) {
    Inputs in;
    in.out = tool.makeFloppy->at(0);
    in.image = tool.makeFloppy->at(1);
    std::error_code error;
    if (fs::symlink_status(in.out, error).type() != fs::file_type::not_found)
        throw std::invalid_argument(in.out.string() + " is there already: name a new file");
    const std::string missing = mtoolsMissing();
    if (!missing.empty()) throw std::runtime_error(missing);
    in.imageName = dosNameFor(in.image.filename().string());
    if (in.imageName == programName || in.imageName == readmeName)
        throw std::invalid_argument("the image would be " + in.imageName +
                                    " on the floppy, the name of a file of its own: rename it");
    in.imageBytes = readBounded(in.image, imageReadLimit, "image file");
    std::optional<fs::path> exe = tool.run.exe ? tool.run.exe : bundledExecutable();
    if (!exe) throw std::runtime_error("no FLASHLDR.EXE beside flashsim (name one with --exe)");
    in.exe = *exe;
    in.exeBytes = readBounded(*exe, sim::executableLimit, "executable");
    if (tool.bootFloppy) in.bootFloppy = readBounded(*tool.bootFloppy, floppyReadLimit, "boot floppy");
    if (tool.floppyFormat) in.kilobytes = *tool.floppyFormat;
    return in;
}

void judgeImageSize(const Inputs& in, Findings& f) {
    const uint64_t size = in.imageBytes.size();
    if (size <= backupBytes && imageSizeAcceptable(static_cast<uint32_t>(size))) return;
    f.errors.push_back("the program refuses an image of " + withCommas(size) +
                       " bytes (it takes 1,024 to 131,072 bytes, a multiple of 1,024)");
    f.refusal = "the program would refuse the image";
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
    const Inputs in = inputsOf(tool);
    Staging staging;
    writeOutput(staging.dir / "program", in.exeBytes);
    writeOutput(staging.dir / "image", in.imageBytes);
    writeOutput(staging.dir / "readme", bytesOf(readmeText(in.imageName)));

    StagedFile temp(in.out);
    if (!in.bootFloppy.empty()) {
        writeAllAndSync(temp.fd(), std::string_view(reinterpret_cast<const char*>(in.bootFloppy.data()),
                                                  in.bootFloppy.size()),
                        in.out.string());
    } else if (::ftruncate(temp.fd(), off_t{in.kilobytes} * 1024) != 0) {
        throwWriteError(in.out.string(), errno);
    } else {
        formatImage(temp.path(), in.kilobytes);
    }
    const std::vector<FatEntry> before = listImage(temp.path());
    geometryOf(temp.path());  // a file mtools cannot read as FAT stops here

    Findings f;
    f.facts.push_back("floppy: " + in.out.string() + ", " +
                      (in.bootFloppy.empty() ? "a fresh " + formatName(in.kilobytes) + " FAT12 image"
                                             : "a copy of " + tool.bootFloppy->string()));
    for (const char* name : {programName, readmeName, in.imageName.c_str()})
        if (entryNamed(before, name))
            f.facts.push_back(std::string("replaced: the boot floppy's ") + name + " (in the copy)");
    copyFiles(temp.path(),
              {{staging.dir / "program", programName},
               {staging.dir / "image", in.imageName},
               {staging.dir / "readme", readmeName}},
              f);
    f.facts.push_back("files: " + std::string(programName) + " " + withCommas(in.exeBytes.size()) +
                      " bytes, " + in.imageName + " " + withCommas(in.imageBytes.size()) +
                      " bytes (from " + in.image.string() + "), " + readmeName +
                      " (the steps at the machine)");

    const std::vector<FatEntry> after = listImage(temp.path());
    std::vector<uint8_t> bootSector(bootSectorBytes);
    if (::pread(temp.fd(), bootSector.data(), bootSector.size(), 0) != ssize_t(bootSector.size()))
        bootSector.clear();
    judgeBoot(bootSector, after, f);
    judgeStartUpFiles(temp.path(), after, staging.dir, f);
    if (f.refusal.empty()) judgeRoom(geometryOf(temp.path()), f);
    if (tool.flashFile) addPreflight(in.image, *tool.flashFile, in.exe, f);
    else judgeImageSize(in, f);

    FloppyReport report;
    report.status = statusOf(f);
    if (report.status != preflightFailed) temp.createTarget();
    report.text = textOf(f, verdict(f, report.status, in.out));
    return report;
}

bool makeFloppyTakes(const std::string& option) {
    for (const char* taken : {"--make-floppy", "--boot-floppy", "--format", "--flash", "--exe"})
        if (option == taken) return true;
    return false;
}

}  // namespace flashsim
