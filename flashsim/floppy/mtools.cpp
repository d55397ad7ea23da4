// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/floppy/mtools.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "flashsim/files/tool_files.h"

namespace flashsim {

namespace fs = std::filesystem;

namespace {

// Where Debian puts the programs (fsck.fat in sbin); the user's PATH is not asked.
const char* const programFolders[] = {"/usr/bin", "/bin", "/usr/sbin", "/sbin", "/usr/local/bin"};

// The whole environment of every mtools command: an empty configuration file
// instead of the user's, the C locale for the figures that are parsed.
const char* const environment[] = {"MTOOLSRC=/dev/null", "LC_ALL=C", "TZ=UTC",
                                   "PATH=/usr/bin:/bin", nullptr};

std::string found(const std::string& program) {
    for (const char* folder : programFolders) {
        const fs::path path = fs::path(folder) / program;
        if (::access(path.c_str(), X_OK) == 0) return path.string();
    }
    return {};
}

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        if (::pipe2(fd, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for mtools");
    }
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    void closeEnd(int end) {
        ::close(fd[end]);
        fd[end] = -1;
    }
};

// Reads both outputs to their ends, whichever the command fills first.
void drain(Pipe& out, Pipe& err, MtoolsRun& run) {
    struct pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
    std::string* into[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                fds[i].fd = -1;
                --open;
            } else {
                into[i]->append(chunk, static_cast<size_t>(got));
            }
        }
    }
}

MtoolsRun spawn(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string name = fs::path(path).filename().string();
    argv.push_back(name.data());
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    Pipe out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    // The command starts with no signal blocked, whatever the caller blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    MtoolsRun run;
    int failed = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(),
                             const_cast<char* const*>(environment));
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        run.err = "cannot run " + path + ": " + std::strerror(failed);
        return run;
    }
    const WatchedChild watched(pid);
    out.closeEnd(1);
    err.closeEnd(1);
    drain(out, err, run);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string imageArg(const fs::path& image) { return image.string(); }
std::string onImage(const std::string& dosPath) { return "::/" + dosPath; }

// The first line of what mtools said, for a message of one line.
std::string firstLine(const MtoolsRun& run) {
    std::string text = run.err.empty() ? run.out : run.err;
    const size_t end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    return text.empty() ? "exit status " + std::to_string(run.status) : text;
}

void mustRun(const std::string& program, const std::vector<std::string>& args,
             const std::string& doing) {
    MtoolsRun run = runMtools(program, args);
    if (run.status != 0) throw std::runtime_error(doing + ": " + firstLine(run));
}

// mattrib's letters stand in a column before the path.
FatAttributes attributesFrom(const std::string& letters) {
    FatAttributes a;
    a.archive = letters.find('A') != std::string::npos;
    a.system = letters.find('S') != std::string::npos;
    a.hidden = letters.find('H') != std::string::npos;
    a.readOnly = letters.find('R') != std::string::npos;
    return a;
}

uint64_t figureBefore(const std::string& text, const std::string& unit) {
    const size_t at = text.find(unit);
    if (at == std::string::npos) return 0;
    size_t start = at;
    while (start > 0 && (std::isdigit(static_cast<unsigned char>(text[start - 1])) ||
                         text[start - 1] == ' '))
        --start;
    uint64_t value = 0;
    for (size_t i = start; i < at; ++i)
        if (std::isdigit(static_cast<unsigned char>(text[i]))) value = value * 10 + (text[i] - '0');
    return value;
}

}  // namespace

MtoolsRun runMtools(const std::string& program, const std::vector<std::string>& args) {
    const std::string path = found(program);
    if (path.empty()) {
        MtoolsRun run;
        run.err = program + " not found (Debian package mtools)";
        return run;
    }
    return spawn(path, args);
}

std::string mtoolsMissing() {
    for (const char* program : {"mformat", "mcopy", "mdir", "minfo", "mattrib", "mmd", "mdel", "mrd",
                                "mlabel", "mshowfat"})
        if (found(program).empty())
            return std::string(program) + " not found: install the Debian package mtools";
    if (found("fsck.fat").empty()) return "fsck.fat not found: install the Debian package dosfstools";
    return {};
}

namespace {

// The largest floppy, 2.88 MB; a FAT12 image beyond it is no floppy.
constexpr uint64_t largestFloppyBytes = 2880 * 1024;
// A long name takes one directory entry for each 13 of its characters.
constexpr size_t longNameCharactersPerSlot = 13;

std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmedEnd(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// Characters, not bytes: mtools writes a long name in UTF-8 or, in the C
// locale, a character for each.
size_t charactersIn(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

// One entry line of mdir's listing: the short name in its columns (8 and 3
// characters), size or <DIR>, date and time, then the long name if any.
struct ListedEntry {
    std::string shortName;  // as shown: lower case where the entry says so
    std::string longName;
    bool directory = false;
};

std::optional<ListedEntry> listedEntry(const std::string& line) {
    static const std::regex form(R"(^(.{8}) (.{3}) +(<DIR>|[0-9][0-9 ]*) +[0-9]{4}-[0-9]{2}-[0-9]{2} +[0-9]{1,2}:[0-9]{2} (.*)$)");
    std::smatch m;
    if (!std::regex_match(line, m, form)) return std::nullopt;
    ListedEntry entry;
    const std::string base = trimmedEnd(m[1]), extension = trimmedEnd(m[2]);
    entry.shortName = extension.empty() ? base : base + "." + extension;
    entry.directory = m[3] == "<DIR>";
    std::string rest = m[4];
    if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    entry.longName = rest;
    return entry;
}

uint32_t slotsOf(const ListedEntry& entry) {
    const size_t characters = charactersIn(entry.longName);
    return 1 + static_cast<uint32_t>((characters + longNameCharactersPerSlot - 1) / longNameCharactersPerSlot);
}

const std::string directoryHeader = "Directory for ::/";

// Reads a listing of `mdir -a` (with -/ every folder in turn): the entries
// by both their paths, in the listing's order.
std::vector<FatEntry> entriesOf(const std::string& listing) {
    std::vector<FatEntry> entries;
    std::map<std::string, std::string> shortOf{{"", ""}};  // own path of a folder -> short path
    std::string ownFolder, shortFolder;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(directoryHeader, 0) == 0) {
            ownFolder = line.substr(directoryHeader.size());
            shortFolder = shortOf.count(ownFolder) ? shortOf[ownFolder] : upperCase(ownFolder);
            continue;
        }
        const std::optional<ListedEntry> listed = listedEntry(line);
        if (!listed || listed->shortName == "." || listed->shortName == "..") continue;
        FatEntry entry;
        entry.path = joined(shortFolder, upperCase(listed->shortName));
        entry.ownPath = joined(ownFolder, listed->longName.empty() ? listed->shortName : listed->longName);
        entry.directory = listed->directory;
        entry.slots = listed->longName.empty() ? 1 : slotsOf(*listed);
        if (entry.directory) shortOf[entry.ownPath] = entry.path;
        entries.push_back(entry);
    }
    return entries;
}

[[noreturn]] void unreadable(const fs::path& image, const std::string& why) {
    throw std::runtime_error("cannot read the floppy image " + image.string() + ": " + why);
}

// A figure of minfo's: the number after "label:" on its line; 0 when none.
uint64_t infoFigure(const std::string& info, const std::string& label) {
    const size_t at = info.find("\n" + label);
    if (at == std::string::npos) return 0;
    uint64_t value = 0;
    for (size_t i = at + 1 + label.size(); i < info.size() && info[i] != '\n'; ++i) {
        if (std::isdigit(static_cast<unsigned char>(info[i]))) value = value * 10 + uint64_t(info[i] - '0');
        else if (value > 0) break;
    }
    return value;
}

MtoolsRun imageInfo(const fs::path& image) { return runMtools("minfo", {"-i", imageArg(image), "::"}); }

// What fsck.fat found, each finding as one line: its report's lines that
// frame it left out, a finding that names a file before it says what is
// wrong ("/A.BIN  and" "/B.BIN" "  share clusters.") run on to its sentence's end.
std::vector<std::string> fsckFindings(const std::string& report) {
    std::vector<std::string> findings;
    std::istringstream lines(report);
    bool open = false;
    for (std::string line; std::getline(lines, line);) {
        const bool framing = line.empty() || line.rfind("fsck.fat ", 0) == 0 ||
                             line == "Leaving filesystem unchanged." ||
                             line.find(" files, ") != std::string::npos;
        if (framing || (!open && line[0] == ' ')) {
            open = false;
            continue;
        }
        std::string words;
        for (char c : line)
            if (c != ' ' || (!words.empty() && words.back() != ' ')) words += c;
        if (words.empty()) continue;
        if (open) findings.back() += " " + words;
        else findings.push_back(words);
        open = words.back() != '.';
    }
    return findings;
}

// fsck.fat's words for a label the boot sector and the root directory do not share.
bool aboutTheLabel(const std::string& finding) {
    return finding.rfind("Volume label '", 0) == 0 || finding.rfind("Label in boot sector is '", 0) == 0;
}

// Each folder's chain as mshowfat gives it, a line a folder in their order:
// "::/SUB <2> <35-36>" is three clusters.
void countFolderClusters(const fs::path& image, std::vector<FatEntry>& entries) {
    std::vector<std::string> args{"-i", imageArg(image)};
    std::vector<FatEntry*> folders;
    for (FatEntry& entry : entries)
        if (entry.directory) {
            folders.push_back(&entry);
            args.push_back(onImage(entry.path));
        }
    if (folders.empty()) return;
    MtoolsRun chains = runMtools("mshowfat", args);
    if (chains.status != 0) unreadable(image, firstLine(chains));
    static const std::regex run(R"(<([0-9]+)(-([0-9]+))?>)");
    std::istringstream lines(chains.out);
    std::string line;
    for (FatEntry* folder : folders) {
        if (!std::getline(lines, line)) unreadable(image, "mshowfat gave no chain for " + folder->path);
        for (std::sregex_iterator it(line.begin(), line.end(), run), end; it != end; ++it) {
            const unsigned long first = std::stoul((*it)[1]);
            const unsigned long last = (*it)[3].matched ? std::stoul((*it)[3]) : first;
            folder->clusters += static_cast<uint32_t>(last >= first ? last - first + 1 : 0);
        }
    }
}

}  // namespace

std::vector<FatEntry> listImage(const fs::path& image) {
    MtoolsRun listing = runMtools("mdir", {"-/", "-a", "-i", imageArg(image), "::/"});
    // An empty disk lists nothing and fails; minfo tells it from one mtools cannot read.
    if (listing.status != 0) {
        MtoolsRun info = imageInfo(image);
        if (info.status != 0) unreadable(image, firstLine(info));
        MtoolsRun root = runMtools("mdir", {"-a", "-i", imageArg(image), "::/"});
        if (root.status != 0 || root.out.find("No files") == std::string::npos)
            unreadable(image, firstLine(listing));
        return {};
    }
    MtoolsRun attributes = runMtools("mattrib", {"-/", "-i", imageArg(image), "::/"});
    if (attributes.status != 0) unreadable(image, firstLine(attributes));

    std::vector<FatEntry> entries = entriesOf(listing.out);
    countFolderClusters(image, entries);
    std::map<std::string, FatEntry*> byOwnPath;
    for (FatEntry& entry : entries) byOwnPath[entry.ownPath] = &entry;
    std::istringstream marks(attributes.out);
    for (std::string line; std::getline(marks, line);) {
        const size_t at = line.find("::/");
        if (at == std::string::npos) continue;
        auto entry = byOwnPath.find(line.substr(at + 3));
        if (entry != byOwnPath.end()) entry->second->attributes = attributesFrom(line.substr(0, at));
    }
    return entries;
}

FatGeometry geometryOf(const fs::path& image) {
    MtoolsRun info = imageInfo(image);
    if (info.status != 0) unreadable(image, firstLine(info));
    const uint64_t sectorBytes = infoFigure(info.out, "sector size:");
    const uint64_t sectorsPerCluster = infoFigure(info.out, "cluster size:");
    FatGeometry geometry;
    geometry.clusterBytes = static_cast<uint32_t>(sectorBytes * sectorsPerCluster);
    if (geometry.clusterBytes == 0) unreadable(image, "no cluster size in its boot sector");
    geometry.rootSlots = static_cast<uint32_t>(infoFigure(info.out, "max available root directory slots:"));
    MtoolsRun listing = runMtools("mdir", {"-a", "-i", imageArg(image), "::/"});
    if (listing.status != 0) unreadable(image, firstLine(listing));
    geometry.freeClusters = figureBefore(listing.out, " bytes free") / geometry.clusterBytes;
    for (const FatEntry& entry : entriesOf(listing.out)) geometry.rootSlotsTaken += entry.slots;
    if (listing.out.find(" Volume in drive : is ") != std::string::npos) ++geometry.rootSlotsTaken;
    return geometry;
}

void checkSoundFloppy(const fs::path& image, const std::string& shownAs) {
    const std::string name = "the floppy image " + shownAs;
    struct stat st {};
    if (::stat(image.c_str(), &st) != 0)
        throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw std::runtime_error(name + " is not a regular file");
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size > largestFloppyBytes)
        throw std::runtime_error(name + " is " + std::to_string(size) +
                                 " bytes, more than the largest floppy holds (" +
                                 std::to_string(largestFloppyBytes) + ")");
    MtoolsRun info = imageInfo(image);
    if (info.status != 0)
        throw std::runtime_error(name + " is not a FAT floppy: " + firstLine(info));
    uint64_t sectors = infoFigure(info.out, "small size:");
    if (sectors == 0) sectors = infoFigure(info.out, "big size:");
    const uint64_t described = sectors * infoFigure(info.out, "sector size:");
    if (described != size)
        throw std::runtime_error(name + " is " + std::to_string(size) +
                                 " bytes, but its boot sector describes a floppy of " +
                                 std::to_string(described) + " bytes");
    MtoolsRun layout = runMtools("fsck.fat", {"-n", "-v", imageArg(image)});
    if (layout.out.find("FATs, 12 bit entries") == std::string::npos)
        throw std::runtime_error(name + " is not FAT12, as a floppy is");
    MtoolsRun check = runMtools("fsck.fat", {"-n", imageArg(image)});
    if (check.status == 0) return;
    if (check.status != 1)
        throw std::runtime_error("cannot check " + name + " with fsck.fat: " + firstLine(check));
    for (const std::string& finding : fsckFindings(check.out + check.err))
        if (!aboutTheLabel(finding))
            throw std::runtime_error(name + " is not a sound FAT12 floppy: fsck.fat -n finds \"" +
                                     finding + "\"");
}

void formatImage(const fs::path& image, int kilobytes) {
    // A fixed serial number: the same inputs make the same floppy.
    mustRun("mformat", {"-i", imageArg(image), "-f", std::to_string(kilobytes), "-N", "19950000",
                        "::"},
            "cannot format " + image.string());
}

void labelImage(const fs::path& image, const std::string& label, uint32_t serial) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", serial);
    mustRun("mlabel", {"-i", imageArg(image), "-N", hex, "::" + label},
            "cannot label " + image.string());
}

void copyOut(const fs::path& image, const std::string& dosPath, const fs::path& host) {
    mustRun("mcopy", {"-n", "-m", "-i", imageArg(image), onImage(dosPath), host.string()},
            "cannot read " + dosPath + " from " + image.string());
}

void copyOutInto(const fs::path& image, const std::vector<std::string>& dosPaths, const fs::path& hostFolder) {
    if (dosPaths.empty()) return;
    std::vector<std::string> args{"-n", "-m", "-i", imageArg(image)};
    for (const std::string& dosPath : dosPaths) args.push_back(onImage(dosPath));
    args.push_back(hostFolder.string() + "/");
    mustRun("mcopy", args, "cannot read " + dosPaths.front() + " and the files beside it from " + image.string());
}

void copyIn(const fs::path& image, const fs::path& host, const std::string& dosPath) {
    MtoolsRun run = runMtools(
        "mcopy", {"-D", "o", "-m", "-i", imageArg(image), host.string(), onImage(dosPath)});
    if (run.status == 0) return;
    if ((run.err + run.out).find("Disk full") != std::string::npos)
        throw std::runtime_error("disk full");
    throw std::runtime_error("cannot write " + dosPath + " into " + image.string() + ": " +
                             firstLine(run));
}

void copyInNew(const fs::path& image, const fs::path& host, const std::string& dosPath) {
    // Skip on a clash of either name: the command then fails, having written nothing.
    MtoolsRun run = runMtools(
        "mcopy", {"-D", "sS", "-m", "-i", imageArg(image), host.string(), onImage(dosPath)});
    if (run.status == 0) return;
    if ((run.err + run.out).find("Disk full") != std::string::npos)
        throw std::runtime_error("disk full");
    throw std::runtime_error("cannot write " + dosPath + " into " + image.string() + ": " +
                             (run.err.empty() && run.out.empty() ? std::string("the name is taken")
                                                                 : firstLine(run)));
}

void makeFolder(const fs::path& image, const std::string& dosPath) {
    mustRun("mmd", {"-i", imageArg(image), onImage(dosPath)},
            "cannot make the folder " + dosPath + " in " + image.string());
}

void removeFile(const fs::path& image, const std::string& dosPath) {
    mustRun("mdel", {"-i", imageArg(image), onImage(dosPath)},
            "cannot delete " + dosPath + " from " + image.string());
}

void removeFolder(const fs::path& image, const std::string& dosPath) {
    mustRun("mrd", {"-i", imageArg(image), onImage(dosPath)},
            "cannot remove the folder " + dosPath + " from " + image.string());
}

void setAttributes(const fs::path& image, const std::string& dosPath, const FatAttributes& a) {
    mustRun("mattrib", {a.readOnly ? "+r" : "-r", a.hidden ? "+h" : "-h", a.system ? "+s" : "-s",
                        a.archive ? "+a" : "-a", "-i", imageArg(image), onImage(dosPath)},
            "cannot set the attributes of " + dosPath + " in " + image.string());
}

}  // namespace flashsim
