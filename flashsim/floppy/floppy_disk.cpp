// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/floppy/floppy_disk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>

namespace flashsim {

namespace fs = std::filesystem;

namespace {

constexpr size_t floppyFileLimit = 2880 * 1024;  // no file outgrows the largest floppy
constexpr mode_t readOnlyMode = 0444;
constexpr uint32_t directoryEntryBytes = 32;

std::string dosPathOf(const fs::path& relative) { return relative.generic_string(); }

// Whether the mode lets this process write the file, judged by the bits
// alone: root, whom the system lets write anything, is kept off an image
// whose mode has no write bit at all (chmod a-w), as anyone else is off one
// whose bits deny them.
bool modeLetsWrite(const struct stat& st) {
    if (::geteuid() == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) != 0;
    if (st.st_gid == ::getegid()) return (st.st_mode & S_IWGRP) != 0;
    gid_t groups[NGROUPS_MAX];
    const int count = ::getgroups(NGROUPS_MAX, groups);
    for (int i = 0; i < count; ++i)
        if (groups[i] == st.st_gid) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

FloppyDisk::FloppyDisk(const fs::path& image)
    : shown_(image.string()), folder_("flashsim-drive-a") {
    std::error_code error;
    image_ = fs::canonical(image, error);
    if (error) throw std::runtime_error("cannot read the floppy image " + shown_ + ": " + error.message());
    const std::string missing = mtoolsMissing();
    if (!missing.empty()) throw std::runtime_error(missing);
    // One run at a time: a second would put its changes over the first's.
    lock_.fd = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
    if (lock_.fd < 0)
        throw std::runtime_error("cannot read the floppy image " + shown_ + ": " + std::strerror(errno));
    if (::flock(lock_.fd, LOCK_EX | LOCK_NB) != 0)
        throw std::runtime_error("the floppy image " + shown_ + " is in use by another run");
    try {
        checkSoundFloppy(image_, shown_);
        geometry_ = geometryOf(image_);
        drive_ = folder_.path() / "A";
        pinned_ = folder_.path() / "pinned";
        fs::create_directory(drive_);
        fs::create_directory(pinned_);
        copyOutAll(listImage(image_));
    } catch (const std::runtime_error& failed) {
        throw named(failed);
    }
    struct stat st {};
    if (::fstat(lock_.fd, &st) != 0) throwWriteError(shown_, errno);
    mode_ = st.st_mode & 07777;
    if (!modeLetsWrite(st)) protection_ = "the floppy image " + shown_ + " is read-only";
    else stageCopy(st);
}

// The copy the changes will go into, made now: a folder that cannot take it
// or a disk without room for it shows before the program writes a byte.
void FloppyDisk::stageCopy(const struct stat& st) {
    try {
        staged_.emplace(image_);
        struct stat made {};
        if (::fstat(staged_->fd(), &made) != 0) throwWriteError(shown_, errno);
        if (made.st_uid != st.st_uid || made.st_gid != st.st_gid) staged_->setOwner(st.st_uid, st.st_gid);
        const std::vector<uint8_t> old = readBounded(image_, floppyFileLimit, "floppy image");
        writeAllAndSync(staged_->fd(), std::string_view(reinterpret_cast<const char*>(old.data()), old.size()),
                        shown_);
    } catch (const std::runtime_error& failed) {
        staged_.reset();
        protection_ = "the new floppy image cannot be made beside " + shown_ + ": " +
                      named(failed).what();
    }
}

// By short names, a folder at a time.
void FloppyDisk::copyOutAll(const std::vector<FatEntry>& entries) {
    std::map<std::string, std::vector<std::string>> byFolder{{"", {}}};
    for (const FatEntry& entry : entries) {
        ownPath_[entry.path] = entry.ownPath;
        if (entry.directory) {
            fs::create_directories(drive_ / entry.path);
            byFolder[entry.path];
        } else {
            byFolder[fs::path(entry.path).parent_path().generic_string()].push_back(entry.path);
        }
    }
    for (const auto& [folder, files] : byFolder) copyOutInto(image_, files, drive_ / folder);
    for (const FatEntry& entry : entries)
        if (!entry.directory && entry.attributes.readOnly)
            fs::permissions(drive_ / entry.path, fs::perms(readOnlyMode));
    // A folder's clusters hold its entries, "." and ".." and long names among them.
    for (const FatEntry& entry : entries)
        if (entry.directory)
            folderEntries_[entry.path] = {entry.clusters * (geometry_.clusterBytes / directoryEntryBytes), 2};
    for (const FatEntry& entry : entries) {
        auto folder = folderEntries_.find(fs::path(entry.path).parent_path().generic_string());
        if (folder != folderEntries_.end()) folder->second.hidden += entry.slots - 1;
    }
    atStart_ = filesNow();
    size_t pin = 0;
    for (auto& [path, held] : atStart_) {
        fs::create_hard_link(drive_ / path, pinned_ / std::to_string(pin++));
        for (const FatEntry& entry : entries)
            if (entry.path == path) held.attributes = entry.attributes;
    }
}

FloppyDisk::~FloppyDisk() = default;

FloppyDisk::Lock::~Lock() {
    if (fd >= 0) ::close(fd);
}

// mtools names the copy it works on; the user knows only the image.
std::runtime_error FloppyDisk::named(const std::runtime_error& error) const {
    std::string text = error.what();
    if (staged_) text = replacedAll(text, staged_->path().string(), shown_);
    if (!drive_.empty()) text = replacedAll(text, drive_.string() + "/", "A:/");
    return std::runtime_error(replacedAll(text, image_.string(), shown_));
}

sim::FloppyDrive FloppyDisk::drive(bool hardDisk) const {
    sim::FloppyDrive drive;
    drive.root = drive_;
    drive.clusterBytes = geometry_.clusterBytes;
    drive.freeClusters = geometry_.freeClusters;
    drive.hardDisk = hardDisk;
    drive.rootEntries = geometry_.rootSlots;
    uint32_t shown = 0;
    for (const auto& [path, own] : ownPath_) shown += path.find('/') == std::string::npos;
    drive.rootEntriesHidden = geometry_.rootSlotsTaken > shown ? geometry_.rootSlotsTaken - shown : 0;
    drive.writeProtected = !protection_.empty();
    for (const auto& [path, entries] : folderEntries_) drive.folders[drive_ / path] = entries;
    return drive;
}

std::map<std::string, FloppyDisk::Held> FloppyDisk::filesNow() const {
    std::map<std::string, Held> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(drive_, error), end; !error && it != end; it.increment(error)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::string path = dosPathOf(it->path().lexically_relative(drive_));
        Held held;
        if (uint64_t(st.st_size) > floppyFileLimit) throw std::runtime_error("A:/" + path + " outgrew the floppy");
        held.bytes = readBounded(it->path(), size_t(st.st_size), "the file");  // a buffer of its size
        held.attributes.readOnly = (st.st_mode & S_IWUSR) == 0;
        held.inode = st.st_ino;
        files[path] = std::move(held);
    }
    return files;
}

bool FloppyDisk::saveIfChanged() {
    try {
        return saveChanges();
    } catch (const std::runtime_error& failed) {
        staged_.reset();
        throw named(failed);
    }
}

bool FloppyDisk::saveChanges() {
    std::map<std::string, Held> now = filesNow();
    auto same = [](const Held& a, const Held& b) {
        return a.inode == b.inode && a.bytes == b.bytes && a.attributes.readOnly == b.attributes.readOnly;
    };
    bool changed = now.size() != atStart_.size();
    for (const auto& [path, held] : now) {
        auto was = atStart_.find(path);
        changed |= was == atStart_.end() || !same(was->second, held);
    }
    if (!changed) {
        staged_.reset();
        return false;
    }
    // The simulated DOS refuses every write to a write-protected floppy.
    if (!staged_) throw std::runtime_error("cannot write the floppy image " + shown_ + ": " + protection_);

    // A file keeps its other attributes across a rename; what DOS wrote gets
    // the archive bit, as DOS gives it.
    for (auto& [path, held] : now) {
        const bool readOnly = held.attributes.readOnly;
        for (const auto& [oldPath, old] : atStart_)
            if (old.inode == held.inode) held.attributes = old.attributes;
        auto was = atStart_.find(path);
        if (was == atStart_.end() || was->second.bytes != held.bytes) held.attributes.archive = true;
        held.attributes.readOnly = readOnly;
    }
    putChanges(now);
    staged_->replaceTarget(mode_);
    staged_.reset();
    atStart_ = std::move(now);
    return true;
}

// An entry DOS kept (the same file under the same name, written or not)
// keeps its place and long name; the others are taken off, then the new ones
// put on, so the room they freed is there for the new.
void FloppyDisk::putChanges(const std::map<std::string, Held>& now) {
    const fs::path& image = staged_->path();
    auto kept = [](const Held* a, const Held* b) { return a && b && a->inode == b->inode; };
    auto find = [](const std::map<std::string, Held>& files, const std::string& path) -> const Held* {
        auto at = files.find(path);
        return at == files.end() ? nullptr : &at->second;
    };
    for (const auto& [path, old] : atStart_)
        if (!kept(&old, find(now, path))) removeFile(image, path);
    for (const auto& [path, held] : now) {
        const Held* old = find(atStart_, path);
        if (!kept(old, &held)) {
            copyInNew(image, drive_ / path, path);
        } else if (old->bytes != held.bytes) {
            copyIn(image, drive_ / path, ownPath_.at(path));
        } else if (old->attributes.readOnly == held.attributes.readOnly) {
            continue;
        }
        setAttributes(image, path, held.attributes);
    }
}

}  // namespace flashsim
