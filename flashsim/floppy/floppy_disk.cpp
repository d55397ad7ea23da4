#include "flashsim/floppy/floppy_disk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "flashsim/files/tool_files.h"

namespace flashsim {

namespace fs = std::filesystem;

namespace {

constexpr size_t floppyFileLimit = 2880 * 1024;  // no file outgrows the largest floppy
constexpr mode_t readOnlyMode = 0444;

std::string dosPathOf(const fs::path& relative) { return relative.generic_string(); }

}  // namespace

FloppyDisk::FloppyDisk(const fs::path& image) {
    std::error_code error;
    image_ = fs::canonical(image, error);
    if (error) throw std::runtime_error("cannot read the floppy image " + image.string() + ": " + error.message());
    const std::string missing = mtoolsMissing();
    if (!missing.empty()) throw std::runtime_error(missing);
    // One run at a time: a second would put its changes over the first's.
    lock_.fd = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
    if (lock_.fd < 0)
        throw std::runtime_error("cannot read the floppy image " + image.string() + ": " + std::strerror(errno));
    if (::flock(lock_.fd, LOCK_EX | LOCK_NB) != 0)
        throw std::runtime_error("the floppy image " + image.string() + " is in use by another run");
    geometry_ = geometryOf(image_);
    const std::vector<FatEntry> entries = listImage(image_);

    std::string name = (fs::temp_directory_path() / "flashsim-drive-a-XXXXXX").string();
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("cannot make a temporary folder: " + std::string(std::strerror(errno)));
    folder_ = name;
    try {
        copyOutAll(entries);
    } catch (...) {
        removeCopies();
        throw;
    }
}

void FloppyDisk::copyOutAll(const std::vector<FatEntry>& entries) {
    for (const FatEntry& entry : entries) {
        const fs::path host = folder_ / entry.path;
        if (entry.directory) {
            fs::create_directories(host);
            continue;
        }
        copyOut(image_, entry.path, host);
        if (entry.attributes.readOnly) fs::permissions(host, fs::perms(readOnlyMode));
    }
    atStart_ = filesNow();
    for (const FatEntry& entry : entries)
        if (!entry.directory && atStart_.count(entry.path)) atStart_[entry.path].attributes = entry.attributes;
}

FloppyDisk::~FloppyDisk() { removeCopies(); }

FloppyDisk::Lock::~Lock() {
    if (fd >= 0) ::close(fd);
}

void FloppyDisk::removeCopies() {
    std::error_code error;
    // Read-only files and their folders come out with the rest.
    for (fs::recursive_directory_iterator it(folder_, error), end; !error && it != end; it.increment(error))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(folder_, error);
}

sim::FloppyDrive FloppyDisk::drive(bool hardDisk) const {
    return sim::FloppyDrive{folder_, geometry_.clusterBytes, geometry_.freeClusters, hardDisk};
}

std::map<std::string, FloppyDisk::Held> FloppyDisk::filesNow() const {
    std::map<std::string, Held> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        Held held;
        held.bytes = readBounded(it->path(), floppyFileLimit, "file on drive A:");
        held.attributes.readOnly = (st.st_mode & S_IWUSR) == 0;
        held.inode = st.st_ino;
        files[dosPathOf(it->path().lexically_relative(folder_))] = std::move(held);
    }
    return files;
}

bool FloppyDisk::saveIfChanged() {
    std::map<std::string, Held> now = filesNow();
    auto same = [](const Held& a, const Held& b) {
        return a.bytes == b.bytes && a.attributes.readOnly == b.attributes.readOnly;
    };
    bool changed = now.size() != atStart_.size();
    for (const auto& [path, held] : now) {
        auto was = atStart_.find(path);
        changed |= was == atStart_.end() || !same(was->second, held);
    }
    if (!changed) return false;
    // An image without write permission is a write-protected floppy: the run
    // went on as DOS's copy in memory, but nothing goes back onto it.
    struct stat st {};
    if (::stat(image_.c_str(), &st) != 0) throwWriteError(image_.string(), errno);
    if ((st.st_mode & S_IWUSR) == 0)
        throw std::runtime_error("cannot write the floppy image " + image_.string() +
                                 ": it is read-only, so it keeps what it held before the run");

    // A file keeps its other attributes across a rename; what DOS wrote gets
    // the archive bit, as DOS gives it.
    for (auto& [path, held] : now) {
        const bool readOnly = held.attributes.readOnly;
        for (const auto& [oldPath, old] : atStart_)
            if (old.inode == held.inode && old.bytes == held.bytes) held.attributes = old.attributes;
        auto was = atStart_.find(path);
        if (was == atStart_.end() || was->second.bytes != held.bytes) held.attributes.archive = true;
        held.attributes.readOnly = readOnly;
    }

    StagedFile staged(image_);
    const std::vector<uint8_t> old = readBounded(image_, floppyFileLimit, "floppy image");
    writeAllAndSync(staged.fd(), std::string_view(reinterpret_cast<const char*>(old.data()), old.size()),
                    image_.string());
    for (const auto& [path, held] : atStart_) {
        auto is = now.find(path);
        if (is == now.end() || is->second.bytes != held.bytes) removeFile(staged.path(), path);
    }
    for (const auto& [path, held] : now) {
        auto was = atStart_.find(path);
        const bool write = was == atStart_.end() || was->second.bytes != held.bytes;
        if (write) {
            try {
                copyIn(staged.path(), folder_ / path, path);
            } catch (const std::runtime_error& error) {
                throw std::runtime_error("cannot write " + path + " into the floppy image " +
                                         image_.string() + ": " + error.what());
            }
        }
        if (write || was->second.attributes.readOnly != held.attributes.readOnly)
            setAttributes(staged.path(), path, held.attributes);
    }
    staged.replaceTarget(st.st_mode & 07777);
    atStart_ = std::move(now);
    return true;
}

}  // namespace flashsim
