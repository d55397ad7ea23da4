// SPDX-License-Identifier: GPL-2.0-or-later
// DOS names mapped onto the host folder that is drive C:\, fed arbitrary names.
// The folder is built once with the awkward entries a jail must survive:
// names that differ only in case, a long name, a subdirectory, symlinks
// pointing inside, outside, at host devices, at themselves and nowhere.
// Whatever the name, the mapping either names a DOS device (and no path),
// refuses it with DOS error 2, 3 or 5, or gives a path that stays
// in the folder once every symlink on it is resolved, is no host device, and
// does not come from a name with a DOS device anywhere in it.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "sim/services/dos.h"

namespace fs = std::filesystem;

namespace {

fs::path diskRoot;    // as given to the mapping: not canonical on purpose
fs::path jail;        // its canonical form

void removeDisk() {
    std::error_code ec;
    if (!jail.empty()) fs::remove_all(jail.parent_path(), ec);
}

[[noreturn]] void fail(const std::string& name, const char* what) {
    std::fprintf(stderr, "DOS name fault: %s for name \"", what);
    for (unsigned char c : name) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
    std::fprintf(stderr, "\"\n");
    removeDisk();
    std::abort();
}

void touch(const fs::path& p) { std::ofstream(p) << "x"; }

void buildDisk() {
    char pattern[] = "/tmp/dosnames-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    fs::path top = pattern;
    fs::path disk = top / "disk";
    fs::create_directories(disk / "SUB" / "DEEP");
    fs::create_directories(top / "outside");
    touch(top / "outside" / "SECRET.TXT");
    touch(top / "disk.TXT");  // shares the folder's name as a prefix
    touch(disk / "README.TXT");
    touch(disk / "readme.txt");
    touch(disk / "Mixed.Bin");
    touch(disk / "longhostname.bin");  // no 8.3 name: outside DOS's view
    touch(disk / "SUB" / "FILE.BIN");
    touch(disk / "SUB" / "DEEP" / "X");
    fs::create_symlink("SUB", disk / "INLINK");
    fs::create_symlink("SUB/FILE.BIN", disk / "FILELINK");
    fs::create_symlink("../outside", disk / "OUTLINK");
    fs::create_symlink("../disk.TXT", disk / "PREFIX");
    fs::create_symlink(top / "outside" / "SECRET.TXT", disk / "ABSLINK");
    fs::create_symlink("/dev/null", disk / "DEVNULL");
    fs::create_symlink("/dev", disk / "DEVDIR");
    fs::create_symlink("/", disk / "ROOTLINK");
    fs::create_symlink("..", disk / "SUB" / "UP");
    fs::create_symlink("../..", disk / "SUB" / "UPUP");
    fs::create_symlink("LOOP", disk / "LOOP");
    fs::create_symlink("NOWHERE", disk / "DANGLING");
    diskRoot = disk / "SUB" / "..";
    jail = fs::canonical(disk);
}

constexpr std::array<std::string_view, 13> deviceNames = {
    "CON", "NUL", "AUX", "PRN", "COM1", "COM2", "COM3", "COM4",
    "LPT1", "LPT2", "LPT3", "CLOCK$", "CONFIG$",
};

// DOS knows a device by what comes before the extension, trailing blanks
// aside, in any directory of the name.
bool namesDevice(const std::string& component) {
    std::string base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return std::find(deviceNames.begin(), deviceNames.end(), base) != deviceNames.end();
}

bool anyDeviceComponent(const std::string& name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) end = name.size();
        if (namesDevice(name.substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

bool within(const fs::path& p) {
    fs::path rel = p.lexically_normal().lexically_relative(jail);
    return !rel.empty() && *rel.begin() != "..";
}

bool isHostDevice(const fs::path& p) {
    std::error_code ec;
    fs::file_type type = fs::status(p, ec).type();
    if (type == fs::file_type::character || type == fs::file_type::block ||
        type == fs::file_type::fifo || type == fs::file_type::socket)
        return true;
    for (const char* host : {"/dev", "/proc", "/sys"}) {
        fs::path rel = p.lexically_relative(host);
        if (!rel.empty() && *rel.begin() != "..") return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    buildDisk();
    std::atexit(removeDisk);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name(reinterpret_cast<const char*>(data), size);
    sim::MappedName mapped = sim::mapDosName(diskRoot, name);
    if (mapped.isDevice()) {
        if (mapped.path || mapped.error != 0) fail(name, "a device with a path or an error");
        return 0;
    }
    if (!mapped.path) {
        if (mapped.error != 2 && mapped.error != 3 && mapped.error != 5)
            fail(name, "refused with an error other than 2, 3 or 5");
        return 0;
    }
    if (mapped.error != 0) fail(name, "a path together with an error");
    const fs::path& path = *mapped.path;
    if (!within(path)) fail(name, "path outside the folder as written");
    std::error_code ec;
    // A name the host cannot even resolve (a component too long) opens nothing.
    fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec) return 0;
    if (!within(resolved)) fail(name, "path outside the folder once symlinks are followed");
    if (isHostDevice(resolved)) fail(name, "path to a host device");
    if (anyDeviceComponent(name.size() >= 2 && name[1] == ':' ? name.substr(2) : name))
        fail(name, "a DOS device name mapped to a file");
    if (path.filename() == "longhostname.bin") fail(name, "a host name DOS cannot see mapped to a file");
    return 0;
}
