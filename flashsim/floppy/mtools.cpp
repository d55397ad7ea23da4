#include "flashsim/floppy/mtools.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace flashsim {

namespace fs = std::filesystem;

namespace {

// Where Debian puts the programs; the user's PATH is not asked.
const char* const programFolders[] = {"/usr/bin", "/bin", "/usr/local/bin"};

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
    pid_t pid = 0;
    MtoolsRun run;
    int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(),
                             const_cast<char* const*>(environment));
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        run.err = "cannot run " + path + ": " + std::strerror(failed);
        return run;
    }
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
                                "mlabel"})
        if (found(program).empty())
            return std::string(program) + " not found: install the Debian package mtools";
    return {};
}

std::vector<FatEntry> listImage(const fs::path& image) {
    MtoolsRun listing = runMtools("mdir", {"-/", "-a", "-b", "-i", imageArg(image), "::/"});
    // An empty disk lists nothing and fails; minfo tells it from one mtools cannot read.
    if (listing.status != 0) {
        MtoolsRun info = runMtools("minfo", {"-i", imageArg(image), "::"});
        if (info.status != 0)
            throw std::runtime_error("cannot read the floppy image " + image.string() + ": " +
                                     firstLine(info));
        return {};
    }
    MtoolsRun attributes = runMtools("mattrib", {"-/", "-i", imageArg(image), "::/"});
    if (attributes.status != 0)
        throw std::runtime_error("cannot read the floppy image " + image.string() + ": " +
                                 firstLine(attributes));

    std::vector<FatEntry> entries;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("::/", 0) != 0 || line.size() <= 3) continue;
        FatEntry entry;
        entry.path = line.substr(3);
        entry.directory = entry.path.back() == '/';
        if (entry.directory) entry.path.pop_back();
        entries.push_back(entry);
    }
    std::istringstream marks(attributes.out);
    for (std::string line; std::getline(marks, line);) {
        const size_t at = line.find("::/");
        if (at == std::string::npos) continue;
        const std::string path = line.substr(at + 3);
        for (FatEntry& entry : entries)
            if (entry.path == path) entry.attributes = attributesFrom(line.substr(0, at));
    }
    return entries;
}

FatGeometry geometryOf(const fs::path& image) {
    MtoolsRun info = runMtools("minfo", {"-i", imageArg(image), "::"});
    if (info.status != 0)
        throw std::runtime_error("cannot read the floppy image " + image.string() + ": " +
                                 firstLine(info));
    const size_t sectorLine = info.out.find("sector size:");
    const size_t clusterLine = info.out.find("cluster size:");
    if (sectorLine == std::string::npos || clusterLine == std::string::npos)
        throw std::runtime_error("cannot read the floppy image " + image.string() +
                                 ": no cluster size in its boot sector");
    const uint64_t sectorBytes = figureBefore(info.out.substr(sectorLine), " bytes");
    const uint64_t sectorsPerCluster = figureBefore(info.out.substr(clusterLine), " sectors");
    FatGeometry geometry;
    geometry.clusterBytes = static_cast<uint32_t>(sectorBytes * sectorsPerCluster);
    if (geometry.clusterBytes == 0)
        throw std::runtime_error("cannot read the floppy image " + image.string() +
                                 ": no cluster size in its boot sector");
    MtoolsRun listing = runMtools("mdir", {"-a", "-i", imageArg(image), "::/"});
    geometry.freeClusters = figureBefore(listing.out, " bytes free") / geometry.clusterBytes;
    return geometry;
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

void copyIn(const fs::path& image, const fs::path& host, const std::string& dosPath) {
    MtoolsRun run = runMtools(
        "mcopy", {"-D", "o", "-m", "-i", imageArg(image), host.string(), onImage(dosPath)});
    if (run.status == 0) return;
    if ((run.err + run.out).find("Disk full") != std::string::npos)
        throw std::runtime_error("disk full");
    throw std::runtime_error("cannot write " + dosPath + " into " + image.string() + ": " +
                             firstLine(run));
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
