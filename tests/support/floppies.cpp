// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/floppies.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace floppies {

namespace fs = std::filesystem;

namespace {

// The tests' own paths hold no quotes or blanks; no user configuration applies.
std::string shell(const std::string& command) {
    const std::string full = "MTOOLSRC=/dev/null LC_ALL=C " + command + " 2>/dev/null";
    std::FILE* pipe = ::popen(full.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string out;
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
    ::pclose(pipe);
    return out;
}

void must(const std::string& command) {
    const int status = std::system(("MTOOLSRC=/dev/null " + command + " >/dev/null 2>&1").c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + command);
}

fs::path scratch(const fs::path& image) { return image.string() + ".put"; }

}  // namespace

Bytes readHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeHost(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void format(const fs::path& image, int kilobytes) {
    { std::ofstream create(image, std::ios::binary | std::ios::trunc); }
    fs::resize_file(image, uintmax_t(kilobytes) * 1024);
    must("mformat -N 12345678 -f " + std::to_string(kilobytes) + " -i " + image.string() + " ::");
}

void put(const fs::path& image, const std::string& dosPath, const Bytes& bytes) {
    writeHost(scratch(image), bytes);
    must("mcopy -D o -i " + image.string() + " " + scratch(image).string() + " ::/" + dosPath);
    fs::remove(scratch(image));
}

void put(const fs::path& image, const std::string& dosPath, const std::string& text) {
    put(image, dosPath, Bytes(text.begin(), text.end()));
}

void makeFolder(const fs::path& image, const std::string& dosPath) {
    must("mmd -i " + image.string() + " ::/" + dosPath);
}

void mark(const fs::path& image, const std::string& dosPath, const std::string& attributes) {
    must("mattrib " + attributes + " -i " + image.string() + " ::/" + dosPath);
}

void putBootCode(const fs::path& image, BootCode code) {
    // Past the parameter block of DOS 4 and later, where mformat's jump leads.
    constexpr size_t codeAt = 0x3E, namesAt = 0x1E6;
    // cli; xor ax,ax; mov ds,ax; mov ax,0201h; int 13h; jc $; jmp $
    const Bytes loader = {0xFA, 0x31, 0xC0, 0x8E, 0xD8, 0xB8, 0x01, 0x02, 0xCD, 0x13, 0x72, 0xFE, 0xEB, 0xFE};
    // mov si,msg; lodsb; or al,al; jz wait; mov ah,0Eh; int 10h; jmp back; wait: int 16h; int 19h
    const Bytes stub = {0xBE, 0x60, 0x7C, 0xAC, 0x0A, 0xC0, 0x74, 0x06, 0xB4, 0x0E,
                        0xCD, 0x10, 0xEB, 0xF5, 0x31, 0xC0, 0xCD, 0x16, 0xCD, 0x19};
    std::fstream disk(image, std::ios::binary | std::ios::in | std::ios::out);
    Bytes sector(512);
    disk.read(reinterpret_cast<char*>(sector.data()), 512);
    std::fill(sector.begin() + codeAt, sector.begin() + 510, 0);
    const Bytes& body = code == BootCode::messageStub ? stub : loader;
    std::copy(body.begin(), body.end(), sector.begin() + codeAt);
    const std::string names = code == BootCode::msDos   ? "IO      SYSMSDOS   SYS"
                              : code == BootCode::pcDos ? "IBMBIO  COMIBMDOS  COM"
                                                        : "Not a system disk: press a key";
    std::copy(names.begin(), names.end(),
              sector.begin() + (code == BootCode::messageStub ? 0x60 : namesAt));
    sector[510] = 0x55;
    sector[511] = 0xAA;
    disk.seekp(0);
    disk.write(reinterpret_cast<const char*>(sector.data()), 512);
}

void makeBootFloppy(const fs::path& image, int kilobytes, size_t ioBytes, size_t msdosBytes,
                    size_t commandBytes) {
    format(image, kilobytes);
    putBootCode(image, BootCode::msDos);
    put(image, "IO.SYS", Bytes(ioBytes, 0x90));
    put(image, "MSDOS.SYS", Bytes(msdosBytes, 0x90));
    put(image, "COMMAND.COM", Bytes(commandBytes, 0x90));
    mark(image, "IO.SYS", "+r +h +s");
    mark(image, "MSDOS.SYS", "+r +h +s");
}

std::map<std::string, Bytes> files(const fs::path& image) {
    std::map<std::string, Bytes> found;
    std::istringstream lines(shell("mdir -/ -a -b -i " + image.string() + " ::/"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("::/", 0) != 0 || line.back() == '/') continue;
        const fs::path host = scratch(image);
        fs::remove(host);
        must("mcopy -n -i " + image.string() + " " + line + " " + host.string());
        found[line.substr(3)] = readHost(host);
        fs::remove(host);
    }
    return found;
}

Bytes file(const fs::path& image, const std::string& dosPath) {
    const fs::path host = scratch(image);
    fs::remove(host);
    must("mcopy -n -i " + image.string() + " ::/" + dosPath + " " + host.string());
    Bytes bytes = readHost(host);
    fs::remove(host);
    return bytes;
}

bool readOnly(const fs::path& image, const std::string& dosPath) {
    const std::string line = shell("mattrib -i " + image.string() + " ::/" + dosPath);
    return line.substr(0, line.find("::/")).find('R') != std::string::npos;
}

std::vector<std::string> ownNames(const fs::path& image) {
    std::vector<std::string> names;
    std::istringstream lines(shell("mdir -/ -a -b -i " + image.string() + " ::/"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("::/", 0) == 0) names.push_back(line.substr(3));
    return names;
}

bool sound(const fs::path& image) {
    const int status = std::system(("fsck.fat -n " + image.string() + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void fillRootDirectory(const fs::path& image, int slotsLeft) {
    // More files than any root directory holds, in one mcopy: it takes what fits.
    constexpr int moreThanARootHolds = 250;
    const fs::path folder = image.string() + ".fill";
    fs::create_directories(folder);
    std::string sources;
    for (int i = 1; i <= moreThanARootHolds; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "FILL%04d.TXT", i);
        writeHost(folder / name, Bytes{'x'});
        sources += ' ';
        sources += (folder / name).string();
    }
    std::system(("MTOOLSRC=/dev/null mcopy -i " + image.string() + sources + " ::/ >/dev/null 2>&1").c_str());
    fs::remove_all(folder);
    std::vector<std::string> fills;
    for (const std::string& name : ownNames(image))
        if (name.rfind("FILL", 0) == 0) fills.push_back(name);
    if (fills.size() >= moreThanARootHolds) throw std::runtime_error("the root directory never filled");
    for (int i = 0; i < slotsLeft; ++i) {
        must("mdel -i " + image.string() + " ::/" + fills.back());
        fills.pop_back();
    }
}

uint64_t freeBytes(const fs::path& image) {
    const std::string listing = shell("mdir -a -i " + image.string() + " ::/");
    const size_t at = listing.find(" bytes free");
    uint64_t value = 0, scale = 1;
    for (size_t i = at; i-- > 0 && (std::isdigit(static_cast<unsigned char>(listing[i])) || listing[i] == ' ');)
        if (listing[i] != ' ') {
            value += uint64_t(listing[i] - '0') * scale;
            scale *= 10;
        }
    return value;
}

}  // namespace floppies
