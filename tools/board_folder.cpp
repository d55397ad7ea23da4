#include "tools/board_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "sim/board/cmos.h"
#include "sim/board/flash_part.h"
#include "tools/tool_files.h"

namespace flashsim {

namespace {

const char* const flashName = "flash.bin";
const char* const cmosName = "cmos.bin";
const char* const newSuffix = ".new";  // a save in progress, never read

std::optional<std::vector<uint8_t>> readIfPresent(const std::filesystem::path& path,
                                                  size_t size, const char* what) {
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error)
        return std::nullopt;
    return readExactly(path, size, what);
}

// The new contents of one file, complete and synced, beside the old one.
void writeBeside(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::path fresh = path.string() + newSuffix;
    ::unlink(fresh.c_str());  // what an interrupted save left
    int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throwWriteError(path.string(), errno);
    try {
        writeAllAndSync(fd, {reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                        path.string());
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) throwWriteError(path.string(), errno);
}

void moveInPlace(const std::filesystem::path& path) {
    std::filesystem::path fresh = path.string() + newSuffix;
    if (::rename(fresh.c_str(), path.c_str()) != 0) throwWriteError(path.string(), errno);
}

}  // namespace

BoardFolder::BoardFolder(std::filesystem::path dir) : dir_(std::move(dir)) {
    const std::string name = "board folder " + dir_.string();
    std::error_code error;
    std::filesystem::create_directories(dir_, error);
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

std::optional<std::vector<uint8_t>> BoardFolder::flash() const {
    return readIfPresent(dir_ / flashName, sim::flash::partBytes, "board flash");
}

std::optional<std::vector<uint8_t>> BoardFolder::cmos() const {
    return readIfPresent(dir_ / cmosName, sim::cmos::cmosBytes, "board CMOS");
}

void BoardFolder::save(const std::vector<uint8_t>& flash, const std::vector<uint8_t>& cmos) const {
    const std::filesystem::path flashPath = dir_ / flashName, cmosPath = dir_ / cmosName;
    try {
        writeBeside(flashPath, flash);
        writeBeside(cmosPath, cmos);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(flashPath.string() + newSuffix, ignored);
        std::filesystem::remove(cmosPath.string() + newSuffix, ignored);
        throw;
    }
    moveInPlace(flashPath);
    moveInPlace(cmosPath);
    // The renames themselves reach the disk with the folder.
    if (::fsync(lock_) != 0) throwWriteError(dir_.string(), errno);
}

}  // namespace flashsim
