// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/files/board_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "sim/board/cmos.h"
#include "sim/board/flash_part.h"
#include "flashsim/files/tool_files.h"

namespace flashsim {

namespace {

namespace fs = std::filesystem;

const char* const flashName = "flash.bin";
const char* const cmosName = "cmos.bin";
const char* const currentName = "current";
const char* const stateNames[] = {"state-a", "state-b"};
const char* const newSuffix = ".new";  // a link being made, never read

std::optional<std::vector<uint8_t>> readIfPresent(const fs::path& path, size_t size,
                                                  const char* what) {
    std::error_code error;
    if (!fs::exists(path, error) && !error)
        return std::nullopt;
    return readExactly(path, size, what);
}

bool isLink(const fs::path& path) {
    std::error_code error;
    return fs::is_symlink(path, error);
}

// The file, complete and synced; it names `shownAs` in a message.
void writeSynced(const fs::path& path, const std::vector<uint8_t>& bytes,
                 const std::string& shownAs) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throwWriteError(shownAs, errno);
    try {
        writeAllAndSync(fd, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, shownAs);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) throwWriteError(shownAs, errno);
}

void syncFolder(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int why = errno;
        if (fd >= 0) ::close(fd);
        throwWriteError(dir.string(), why);
    }
    ::close(fd);
}

// A link at path to target, made beside it and renamed over whatever is there.
void placeLink(const fs::path& path, const std::string& target, const FolderCalls& calls) {
    const fs::path fresh = path.string() + newSuffix;
    std::error_code ignored;
    fs::remove(fresh, ignored);
    if (::symlink(target.c_str(), fresh.c_str()) != 0) throwWriteError(path.string(), errno);
    if (calls.rename(fresh.c_str(), path.c_str()) != 0) {
        const int why = errno;
        fs::remove(fresh, ignored);
        throwWriteError(path.string(), why);
    }
}

std::string failedSave(const std::runtime_error& error, const std::string& holds) {
    return std::string(error.what()) + "; " + holds;
}

}  // namespace

BoardFolder::BoardFolder(fs::path dir, FolderCalls calls)
    : dir_(std::move(dir)), calls_(std::move(calls)) {
    const std::string name = "board folder " + dir_.string();
    std::error_code error;
    fs::create_directories(dir_, error);
    if (error) throw std::invalid_argument("cannot create the " + name + ": " + error.message());
    lock_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_ < 0)
        throw std::invalid_argument("cannot use the " + name + ": " + std::strerror(errno));
    if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        int why = errno;
        ::close(lock_);
        lock_ = -1;
        if (why == EWOULDBLOCK)
            throw std::invalid_argument("the " + name +
                                        " is in use by another run; one run at a time");
        throw std::invalid_argument("cannot lock the " + name + ": " + std::strerror(why));
    }
}

BoardFolder::~BoardFolder() {
    if (lock_ >= 0) ::close(lock_);  // frees the lock
}

// Through the current link; without one, a folder of the older kind, whose
// two files stand at its top.
fs::path BoardFolder::stateDir() const {
    return isLink(dir_ / currentName) ? dir_ / currentName : dir_;
}

std::optional<std::vector<uint8_t>> BoardFolder::flash() const {
    return readIfPresent(stateDir() / flashName, sim::flash::partBytes, "board flash");
}

std::optional<std::vector<uint8_t>> BoardFolder::cmos() const {
    return readIfPresent(stateDir() / cmosName, sim::cmos::cmosBytes, "board CMOS");
}

void BoardFolder::save(const std::vector<uint8_t>& flash, const std::vector<uint8_t>& cmos) const {
    std::error_code error;
    const fs::path inUse = fs::read_symlink(dir_ / currentName, error);
    const fs::path spare = dir_ / (!error && inUse == stateNames[0] ? stateNames[1] : stateNames[0]);
    const bool hadState = !error || fs::exists(dir_ / flashName, error);
    const std::string before = "the board folder " + dir_.string() +
                               (hadState ? " still holds the board as it was before this run"
                                         : " holds no board yet");
    try {
        fs::remove_all(spare, error);  // what an interrupted save left
        fs::create_directory(spare, error);
        if (error) throwWriteError(spare.string(), error.value());
        writeSynced(spare / flashName, flash, (dir_ / flashName).string());
        writeSynced(spare / cmosName, cmos, (dir_ / cmosName).string());
        syncFolder(spare);
    } catch (const std::runtime_error& failed) {
        fs::remove_all(spare, error);
        throw std::runtime_error(failedSave(failed, before));
    }
    switchTo(spare, before);
    // No longer read. Only a state folder of its own names goes, whatever
    // the link was made to name by hand.
    for (const char* state : stateNames)
        if (inUse == state) fs::remove_all(dir_ / state, error);
    showThroughCurrent();
}

// The one rename that replaces both files; synced, so that the switch
// reaches the disk before the old state goes.
void BoardFolder::switchTo(const fs::path& spare, const std::string& before) const {
    try {
        placeLink(dir_ / currentName, spare.filename().string(), calls_);
    } catch (const std::runtime_error& failed) {
        std::error_code ignored;
        fs::remove_all(spare, ignored);
        throw std::runtime_error(failedSave(failed, before));
    }
    try {
        syncFolder(dir_);
    } catch (const std::runtime_error& failed) {
        throw std::runtime_error(failedSave(failed, "the board folder " + dir_.string() +
                                                        " holds this run's board, which may not "
                                                        "have reached the disk"));
    }
}

// flash.bin and cmos.bin at the top as links through current; in a folder of
// the older kind they replace its own two files, and what a save of that
// kind left half done goes.
void BoardFolder::showThroughCurrent() const {
    try {
        for (const char* name : {flashName, cmosName}) {
            const fs::path view = dir_ / name;
            const std::string target = std::string(currentName) + "/" + name;
            std::error_code error;
            if (!isLink(view) || fs::read_symlink(view, error) != target)
                placeLink(view, target, calls_);
            fs::remove(view.string() + newSuffix, error);
        }
    } catch (const std::runtime_error& failed) {
        throw std::runtime_error(failedSave(
            failed, "the board folder " + dir_.string() + " holds this run's board in " +
                        (dir_ / currentName).string() + ", which the next run reads"));
    }
}

}  // namespace flashsim
