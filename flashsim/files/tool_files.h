// SPDX-License-Identifier: GPL-2.0-or-later
// The board tool's own files: inputs read with a bound, outputs written in full
// or reported. Every error is a std::runtime_error whose message names the file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flashsim {

// The whole file, refused without reading it whole when it holds more than
// maxBytes, and refused unopened when it is no regular file (a folder, a pipe,
// a device). `what` starts the message: "flash file", "keystroke script".
std::vector<uint8_t> readBounded(const std::filesystem::path& path, size_t maxBytes,
                                 const std::string& what);

// The size of a regular file, which is not opened; anything else is refused
// as readBounded refuses it.
uint64_t regularFileSize(const std::filesystem::path& path, const std::string& what);

// The file, which must hold exactly `size` bytes.
std::vector<uint8_t> readExactly(const std::filesystem::path& path, size_t size,
                                 const std::string& what);

// Creates or truncates path ("-": standard output) and writes bytes to it;
// a short write, or an error at the flush, fsync or close, throws.
void writeOutput(const std::filesystem::path& path, std::string_view bytes);
void writeOutput(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A stream written while the run goes on (the trace): opened at once, checked
// for every error it met when finished.
class OutputStream {
public:
    explicit OutputStream(const std::filesystem::path& path);
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    std::FILE* file() const { return file_; }
    void finish();  // flushes, syncs and closes; throws if anything was lost

private:
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
};

// Writes bytes to fd in full, then syncs a regular file; throws naming `name`.
void writeAllAndSync(int fd, std::string_view bytes, const std::string& name);

// "1 byte", "9 bytes".
std::string byteCount(uint64_t count);

// A file or folder that lives only while the tool works on it. Its owner
// removes it; should SIGINT, SIGTERM or SIGHUP end the tool first, the
// signal's handler removes it (a folder with all it holds), then the tool
// ends as the signal would have ended it. The first one watched puts the
// handlers in, for each of the signals that is not ignored.
class TemporaryName {
public:
    explicit TemporaryName(const std::filesystem::path& path);
    ~TemporaryName();  // stops watching; removes nothing
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

private:
    int slot_ = -1;
};

// A child process the tool waits for (an mtools command) while it is
// watched: a signal that ends the tool kills it and waits for its end before
// the temporaries go, so that it writes nothing into them after. One at a time.
class WatchedChild {
public:
    explicit WatchedChild(int pid);
    ~WatchedChild();
    WatchedChild(const WatchedChild&) = delete;
    WatchedChild& operator=(const WatchedChild&) = delete;
};

// The signals' handlers: given back to what was there before them (for a
// library that puts in its own only over a default, as curses does), and put
// in again in front of what is there now, which they then call after the
// removal. Only SIGINT, SIGTERM and SIGHUP are meant.
void releaseSignals();
void catchSignals(const std::vector<int>& signals);

// A folder of its own in the temporary folder ("PREFIX-XXXXXX"), removed with
// all it holds, read-only files and folders too.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<TemporaryName> watched_;
};

// A file made beside where it is to stand (same folder, so one file system)
// and put there whole once written: renamed over the old one, or linked to a
// name that must not exist yet. Removed if never put in place, also by a
// signal (see TemporaryName).
class StagedFile {
public:
    explicit StagedFile(const std::filesystem::path& target);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    // Gives the file that owner and group at once; throws when it cannot.
    void setOwner(unsigned owner, unsigned group);
    // Synced, given mode, then renamed over the target.
    void replaceTarget(unsigned mode);
    // Synced, given the umask's mode, then linked to the target; an existing
    // target is an error and stays as it was.
    void createTarget();

private:
    void finish(unsigned mode);
    std::filesystem::path target_, path_;
    int fd_ = -1;
    bool placed_ = false;
    std::optional<TemporaryName> watched_;
};

// The FLASHLDR.EXE that came with this flashsim: beside it in a build folder,
// else where the installation puts it (FLASHLDR_EXE_FROM_BIN, from the folder
// flashsim lies in); none when neither holds one. Only flashsim's own place
// decides, nothing in its environment.
std::optional<std::filesystem::path> bundledExecutable();

// "cannot write NAME: REASON" for errno.
[[noreturn]] void throwWriteError(const std::string& name, int error);

}  // namespace flashsim
