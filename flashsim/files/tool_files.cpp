// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/files/tool_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace flashsim {

namespace {

// Reads input files under a size limit, writes outputs with their late errors reported, and clears
// up temporaries even when a signal ends the program. Both bounded readers share one capped read
// and differ in how they judge its result. Temporaries are entered in a fixed table: registering
// threads take a mutex, while the signal handler reads the table through atomics alone. The first
// registration installs the handlers. On a signal the watched child is ended first, then the
// temporaries are removed, then the earlier handler is called and the signal raised again.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// What reading with a cap found: at most cap + 1 bytes, or only the size of a
// file that is already known to be too large.
struct Capped {
    std::vector<uint8_t> bytes;
    bool over = false;
    // Set only when the size was over the cap before reading, and then bytes is empty. A file that
    // grew past the cap during the read has over set but no size here.
    std::optional<uint64_t> fileSize;
};

[[noreturn]] void throwReadError(const std::string& what, const std::filesystem::path& path,
                                 int error) {
    throw std::runtime_error("cannot read " + what + " " + path.string() + ": " +
                             (error == ENOENT ? std::string("no such file") : std::strerror(error)));
}

// Only a regular file is an input: a pipe with no writer, a terminal or a
// device could hold the run for ever or never end.
void refuseIrregular(const struct stat& info, const std::string& what,
                     const std::filesystem::path& path) {
    if (S_ISDIR(info.st_mode))
        throw std::runtime_error(what + " " + path.string() + " is a folder, not a file");
    if (!S_ISREG(info.st_mode))
        throw std::runtime_error(what + " " + path.string() + " is not a regular file");
}

struct stat regularFile(const std::filesystem::path& path, const std::string& what) {
    struct stat info {};
    // stat follows links, so a link to a regular file is accepted and a link to a folder is
    // refused.
    if (::stat(path.c_str(), &info) != 0) throwReadError(what, path, errno);
    refuseIrregular(info, what, path);
    return info;
}

Capped readCapped(const std::filesystem::path& path, size_t cap, const std::string& what) {
    // Looked at before it is opened, since opening a pipe waits for a writer;
    // opened without waiting, should it have been swapped meanwhile.
    struct stat info = regularFile(path, what);
    Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (in.fd < 0) throwReadError(what, path, errno);
    // Asked of the open descriptor, so the type and size belong to the file that will be read,
    // whatever the path names by now.
    if (::fstat(in.fd, &info) != 0) throwReadError(what, path, errno);
    refuseIrregular(info, what, path);
    Capped found;
    if (static_cast<uint64_t>(info.st_size) > cap) {
        found.over = true;
        found.fileSize = static_cast<uint64_t>(info.st_size);
        return found;
    }
    // One byte past the cap shows a file that grew while it was read.
    found.bytes.resize(cap + 1);
    size_t have = 0;
    while (have < found.bytes.size()) {
        ssize_t got = ::read(in.fd, found.bytes.data() + have, found.bytes.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throwReadError(what, path, errno);
        // End of file may come before the size fstat gave, if the file shrank; the buffer is then
        // cut to what arrived.
        if (got == 0) break;
        have += static_cast<size_t>(got);
    }
    found.bytes.resize(have);
    // With a cap of 4, a 4-byte file gives have = 4 and passes; a fifth byte gives have = 5 and
    // sets over.
    found.over = have > cap;
    return found;
}

// Callers ask this before fsync, which fails on a pipe or a terminal. A failed fstat counts as not
// regular, so the sync is skipped.
bool isRegular(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string byteCount(uint64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

uint64_t regularFileSize(const std::filesystem::path& path, const std::string& what) {
    return static_cast<uint64_t>(regularFile(path, what).st_size);
}

std::vector<uint8_t> readBounded(const std::filesystem::path& path, size_t maxBytes,
                                 const std::string& what) {
    Capped found = readCapped(path, maxBytes, what);
    if (!found.over) return std::move(found.bytes);
    std::string name = what + " " + path.string();
    if (found.fileSize)
        throw std::runtime_error(name + " is " + byteCount(*found.fileSize) + ", more than " +
                                 std::to_string(maxBytes));
    throw std::runtime_error(name + " holds more than " + std::to_string(maxBytes) + " bytes");
}

std::vector<uint8_t> readExactly(const std::filesystem::path& path, size_t size,
                                 const std::string& what) {
    Capped found = readCapped(path, size, what);
    std::string name = what + " " + path.string();
    // The full length of a file that grew is unknown, so only the bound is named. Otherwise the
    // length is exact: for size 1024, a 2000-byte file is reported from fileSize and a 10-byte one
    // from bytes.
    if (found.over && !found.fileSize)
        throw std::runtime_error(name + " holds more than " + std::to_string(size) + " bytes");
    uint64_t have = found.fileSize ? *found.fileSize : found.bytes.size();
    if (have != size)
        throw std::runtime_error(name + " is " + byteCount(have) + ", not " +
                                 std::to_string(size));
    // The move is needed: a member of a local is not moved from by itself on return, and the
    // buffer would be copied.
    return std::move(found.bytes);
}

void throwWriteError(const std::string& name, int error) {
    throw std::runtime_error("cannot write " + name + ": " + std::strerror(error));
}

void writeAllAndSync(int fd, std::string_view bytes, const std::string& name) {
    while (!bytes.empty()) {
        ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) throwWriteError(name, errno);
        // A write that takes nothing sets no errno and would repeat for ever, so it is reported as
        // an I/O error.
        if (put == 0) throwWriteError(name, EIO);
        bytes.remove_prefix(static_cast<size_t>(put));
    }
    // A regular file's delayed errors (a full disk, a network folder) show here.
    if (isRegular(fd) && ::fsync(fd) != 0) throwWriteError(name, errno);
}

void writeOutput(const std::filesystem::path& path, std::string_view bytes) {
    if (path == "-") {
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::cout.flush();
        if (!std::cout) throw std::runtime_error("cannot write standard output");
        return;
    }
    Fd out{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (out.fd < 0) throwWriteError(path.string(), errno);
    writeAllAndSync(out.fd, bytes, path.string());
    // Taken out of the guard before closing, so that close's own error can be reported and the
    // descriptor is not closed twice. If the write throws earlier, the guard still closes it.
    int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) throwWriteError(path.string(), errno);
}

void writeOutput(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    writeOutput(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

OutputStream::OutputStream(const std::filesystem::path& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) throwWriteError(path.string(), errno);
}

OutputStream::~OutputStream() {
    if (file_) std::fclose(file_);
}

void OutputStream::finish() {
    // Cleared first, so a second call does nothing and the destructor does not close the stream
    // again after a throw.
    std::FILE* file = file_;
    file_ = nullptr;
    if (!file) return;
    // Read before fclose, after which the stream may not be touched. The errno of that earlier
    // write is gone, so it gets a message without a reason, and only when no later step gave one.
    bool lost = std::ferror(file) != 0;  // a write during the run failed
    int error = 0;
    if (std::fflush(file) != 0) error = errno;
    else if (isRegular(fileno(file)) && ::fsync(fileno(file)) != 0) error = errno;
    if (std::fclose(file) != 0 && !error) error = errno;
    if (error) throwWriteError(path_.string(), error);
    if (lost) throw std::runtime_error("cannot write " + path_.string() + ": part of it was lost");
}

std::optional<std::filesystem::path> bundledExecutable() {
    namespace fs = std::filesystem;
    // With an error_code a failed lookup gives none instead of an exception.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    for (const fs::path& folder : {self.parent_path(), self.parent_path() / FLASHLDR_EXE_FROM_BIN}) {
        const fs::path exe = folder / "FLASHLDR.EXE";
        if (fs::is_regular_file(exe, error)) return exe.lexically_normal();
    }
    return std::nullopt;
}

namespace {

// Room for the temporaries of one run at a time (a floppy's folder, its
// staged image, the staged outputs), kept where a signal handler can read
// them without taking a lock or memory.
constexpr int temporarySlots = 32;
constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Linux numbers its signals 1 to 64, so a signal's number can index signalStates directly.
constexpr int signalLimit = 65;
// A folder's removal in the handler goes no deeper, and rereads it at most
// so often (each pass removes what one read found).
constexpr int treeDepthLimit = 16;
constexpr int folderPassLimit = 64;

// path has meaning only while used is true. It is filled before used is set, so the handler does
// not see a half-written name.
struct Temporary {
    std::atomic<bool> used{false};
    char path[PATH_MAX];
};
Temporary temporaries[temporarySlots];
std::mutex temporariesTaken;

// Zero means no child. The handler must test for this, as kill with pid 0 would signal the whole
// process group.
std::atomic<int> watchedChild{0};

struct SignalState {
    bool caught = false;
    struct sigaction before {};
};
SignalState signalStates[signalLimit];
// Stays true after releaseSignals, so a temporary registered later does not put the handlers back
// over those of a library.
bool signalsCaughtOnce = false;

// Everything inside the open folder, with the calls a signal handler may make.
void removeInside(int folder, int depth) {
    if (depth > treeDepthLimit) return;
    // The kernel's records are read in place through a struct with 64-bit fields, hence the
    // alignment.
    alignas(8) char buffer[4096];
    for (int pass = 0; pass < folderPassLimit; ++pass) {
        // Each pass starts again from the beginning, since one buffer may hold only part of the
        // folder and removals change what is left to read.
        if (::lseek(folder, 0, SEEK_SET) != 0) return;
        const ssize_t got = ::getdents64(folder, buffer, sizeof buffer);
        if (got <= 0) return;
        bool removed = false;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            if (::unlinkat(folder, name, 0) == 0) {
                removed = true;
                continue;
            }
            // Reached when the entry could not be unlinked, as for a folder. O_NOFOLLOW keeps the
            // removal from leaving the tree through a link.
            const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0) {
                removeInside(inner, depth + 1);
                ::close(inner);
            }
            removed |= ::unlinkat(folder, name, AT_REMOVEDIR) == 0;
        }
        // An emptied folder still lists "." and "..", so this is where the loop normally ends; it
        // also stops when nothing left can be removed.
        if (!removed) return;
    }
}

void removeTemporary(const char* path) {
    // Tried as a file first. A name already gone counts as done; a folder fails here and is
    // emptied below.
    if (::unlink(path) == 0 || errno == ENOENT) return;
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    removeInside(folder, 0);
    ::close(folder);
    ::rmdir(path);
}

void onSignal(int signal, siginfo_t* info, void* context) {
    const int child = watchedChild.load();
    // Waiting after the kill matters: until the child has ended it could still create files in a
    // folder being removed.
    if (child > 0 && ::kill(child, SIGKILL) == 0) ::waitpid(child, nullptr, 0);
    for (Temporary& temporary : temporaries)
        if (temporary.used.load()) removeTemporary(temporary.path);
    const struct sigaction& before = signalStates[signal].before;
    // The flag tells which of the two handler forms was stored. A default or ignored action is no
    // function and must not be called.
    if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr)
        before.sa_sigaction(signal, info, context);
    else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN)
        before.sa_handler(signal);
    // Ended as the signal ends a program: it is delivered again once this returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

void catchSignal(int signal) {
    SignalState& state = signalStates[signal];
    // Installing twice would record onSignal as its own predecessor, and it would then call itself
    // without end.
    if (state.caught) return;
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    if (now.sa_handler == SIG_IGN) return;  // ignored on purpose (nohup, a background job)
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    // All the handled signals are blocked while the handler runs, so a SIGTERM arriving during the
    // removal for SIGINT waits instead of starting a second one.
    for (int other : handledSignals) sigaddset(&action.sa_mask, other);
    // Stored before the handler goes in, as a signal may arrive as soon as sigaction returns.
    state.before = now;
    if (::sigaction(signal, &action, nullptr) == 0) state.caught = true;
}

}  // namespace

void catchSignals(const std::vector<int>& signals) {
    signalsCaughtOnce = true;  // from now on, only what is asked for
    for (int signal : signals)
        if (signal > 0 && signal < signalLimit) catchSignal(signal);
}

namespace {

// The first watch puts the handlers in; after releaseSignals and
// catchSignals only what those asked for holds.
void catchSignalsOnce() {
    if (!signalsCaughtOnce) catchSignals({std::begin(handledSignals), std::end(handledSignals)});
}

}  // namespace

void releaseSignals() {
    for (int signal : handledSignals) {
        SignalState& state = signalStates[signal];
        if (!state.caught) continue;
        ::sigaction(signal, &state.before, nullptr);
        // Lets catchSignal install again later, and record whatever handler stands there by then.
        state.caught = false;
    }
}

WatchedChild::WatchedChild(int pid) {
    std::lock_guard<std::mutex> held(temporariesTaken);
    catchSignalsOnce();
    watchedChild.store(pid);
}

// Once the child has been waited for, its pid may be given to another process, which the handler
// must not kill.
WatchedChild::~WatchedChild() { watchedChild.store(0); }

TemporaryName::TemporaryName(const std::filesystem::path& path) {
    // Made absolute so that the handler finds it even if the working directory changes.
    const std::string text = std::filesystem::absolute(path).string();
    // Leaves room for the ending null: with a PATH_MAX of 4096 the longest name accepted has 4095
    // characters.
    if (text.size() >= PATH_MAX) throw std::runtime_error("the name " + text + " is too long");
    std::lock_guard<std::mutex> held(temporariesTaken);
    catchSignalsOnce();
    for (int slot = 0; slot < temporarySlots; ++slot) {
        Temporary& temporary = temporaries[slot];
        if (temporary.used.load()) continue;
        std::memcpy(temporary.path, text.c_str(), text.size() + 1);
        temporary.used.store(true);
        slot_ = slot;
        return;
    }
    throw std::runtime_error("too many temporary files at once, " + text + " among them");
}

TemporaryName::~TemporaryName() {
    if (slot_ >= 0) temporaries[slot_].used.store(false);
}

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
    // mkdtemp replaces the six X's in place, so path_ can be set only after it returns.
    std::string name = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("cannot make a temporary folder: " + std::string(std::strerror(errno)));
    path_ = name;
    try {
        // Registering can throw when the table is full. The destructor does not run for a
        // half-built object, so the folder is removed by hand.
        watched_.emplace(path_);
    } catch (...) {
        ::rmdir(path_.c_str());
        throw;
    }
}

TemporaryFolder::~TemporaryFolder() {
    namespace fs = std::filesystem;
    std::error_code error;
    // Read-only files and folders come out with the rest.
    for (fs::recursive_directory_iterator it(path_, error), end; !error && it != end; it.increment(error))
        if (!it->is_symlink(error)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
    // Kept until the removal is over, so a signal in the middle of it still finds the folder in
    // the table.
    watched_.reset();
}

StagedFile::StagedFile(const std::filesystem::path& target) : target_(target) {
    // A bare name such as disk.img has no parent path; it is staged in "." as .disk.img.XXXXXX.
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    std::string hidden = ".";  // appended, not "." + name: GCC's -O3 warns falsely on that
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    std::string name = (folder / hidden).string();
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) throwWriteError(target.string(), errno);
    path_ = name;
    try {
        watched_.emplace(path_);
    } catch (...) {
        ::close(fd_);
        ::unlink(path_.c_str());
        throw;
    }
}

StagedFile::~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
    // Anything not put in place is removed here. watched_ is destroyed after this body, so the
    // name stays registered until the file is gone.
    if (!placed_) ::unlink(path_.c_str());
}

void StagedFile::setOwner(unsigned owner, unsigned group) {
    if (::fchown(fd_, owner, group) != 0) throwWriteError(target_.string(), errno);
}

void StagedFile::finish(unsigned mode) {
    int error = 0;
    // fchmod sets the mode exactly, without the umask, replacing the owner-only mode mkostemp
    // gave. The sync comes before the rename or link, so the target's name is not given to
    // contents still unwritten.
    if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) error = errno;
    if (::close(fd_) != 0 && !error) error = errno;
    // Cleared even when close failed, since the number may already belong to another file when the
    // destructor runs.
    fd_ = -1;
    if (error) throwWriteError(target_.string(), error);
}

void StagedFile::replaceTarget(unsigned mode) {
    finish(mode);
    // rename swaps the name in one step. On failure the old target stays and placed_ is still
    // false, so the destructor removes the staged file.
    if (::rename(path_.c_str(), target_.c_str()) != 0) throwWriteError(target_.string(), errno);
    placed_ = true;
    watched_.reset();
}

void StagedFile::createTarget() {
    // The umask can be read only by setting it, so it is put back at once. With 022 the mode
    // becomes 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    finish(0666 & ~mask);
    // link fails if the target exists, where rename would replace it. Afterwards the file has two
    // names, and the staged one is dropped.
    if (::link(path_.c_str(), target_.c_str()) != 0) throwWriteError(target_.string(), errno);
    ::unlink(path_.c_str());
    placed_ = true;
    watched_.reset();
}

}  // namespace flashsim
