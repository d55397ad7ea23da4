// SPDX-License-Identifier: GPL-2.0-or-later
// The file services, each with the ways it fails, over the drive the probe
// was started on. The folder holds, before the run: DATA.TXT (100 bytes),
// READONLY.TXT (read-only, 10 bytes), OLD.TXT (10 bytes), WRITE.TXT (10
// bytes), the host files
// lower.txt (5 bytes) and longhostname.txt (no 8.3 name) and the empty folder SUB.
#include "probe/probe.h"
#include "probe/probe_log.h"

namespace {

enum class Op : uint8_t {
    open,          // openRead; the handle becomes the current one
    openClose,     // openRead, and closeFile at once when it succeeds
    openWrite,     // openWrite; the handle becomes the current one
    writeClose,    // openWrite, and closeFile at once when it succeeds
    create,        // createFile; the handle becomes the current one
    createClose,   // createFile, and closeFile at once when it succeeds
    read,          // readFile of count bytes on the current handle
    write,         // writeFile of count pattern bytes on the current handle
    seekEnd,
    seekStart,
    close,
    remove,        // deleteFile
    rename,        // renameFile name to other
    unique,        // createUniqueFile in the folder name; the handle becomes current
    openUnique,    // openRead of the name the last unique step made; the handle becomes current
    information,   // deviceInformation of the current handle
    openInformed,  // openRead, deviceInformation and closeFile
};

struct FileStep {
    Op op;
    const char* name;
    const char* other;
    uint16_t count;
};

constexpr FileStep fileSteps[] = {
    // create a new file, write, read it back
    {Op::create, "NEW.TXT", nullptr, 0},
    {Op::write, nullptr, nullptr, 40},
    {Op::close, nullptr, nullptr, 0},
    {Op::open, "NEW.TXT", nullptr, 0},
    {Op::seekEnd, nullptr, nullptr, 0},
    {Op::seekStart, nullptr, nullptr, 0},
    {Op::read, nullptr, nullptr, 40},
    {Op::close, nullptr, nullptr, 0},
    // create over an existing file cuts it to 0 bytes
    {Op::create, "NEW.TXT", nullptr, 0},
    {Op::seekEnd, nullptr, nullptr, 0},
    {Op::close, nullptr, nullptr, 0},
    // creates and opens that fail
    {Op::createClose, "READONLY.TXT", nullptr, 0},
    {Op::createClose, "NOSUCH\\NEW.TXT", nullptr, 0},
    {Op::openClose, "MISSING.TXT", nullptr, 0},
    {Op::openClose, "NOSUCH\\DATA.TXT", nullptr, 0},
    {Op::openClose, "SUB", nullptr, 0},
    {Op::openClose, "READONLY.TXT", nullptr, 0},
    // opens for writing: a file, a read-only one, a missing one, a folder
    {Op::writeClose, "DATA.TXT", nullptr, 0},
    {Op::writeClose, "READONLY.TXT", nullptr, 0},
    {Op::writeClose, "MISSING.TXT", nullptr, 0},
    {Op::writeClose, "SUB", nullptr, 0},
    // a write through each kind of handle, read back: openWrite keeps the
    // file's length and refuses reads; openRead refuses writes; createFile's
    // handle reads what it wrote
    {Op::open, "WRITE.TXT", nullptr, 0},
    {Op::write, nullptr, nullptr, 4},
    {Op::close, nullptr, nullptr, 0},
    {Op::openWrite, "WRITE.TXT", nullptr, 0},
    {Op::write, nullptr, nullptr, 4},
    {Op::read, nullptr, nullptr, 4},
    {Op::seekEnd, nullptr, nullptr, 0},
    {Op::close, nullptr, nullptr, 0},
    {Op::open, "WRITE.TXT", nullptr, 0},
    {Op::read, nullptr, nullptr, 20},
    {Op::close, nullptr, nullptr, 0},
    {Op::create, "WRITE.TXT", nullptr, 0},
    {Op::write, nullptr, nullptr, 12},
    {Op::seekStart, nullptr, nullptr, 0},
    {Op::read, nullptr, nullptr, 20},
    {Op::close, nullptr, nullptr, 0},
    // reads: the whole file, at the end, past the end
    {Op::open, "DATA.TXT", nullptr, 0},
    {Op::read, nullptr, nullptr, 100},
    {Op::read, nullptr, nullptr, 50},
    {Op::seekStart, nullptr, nullptr, 0},
    {Op::read, nullptr, nullptr, 150},
    {Op::seekEnd, nullptr, nullptr, 0},
    {Op::close, nullptr, nullptr, 0},
    // renames: onto a free name, onto an existing one, into a folder, of a missing file
    {Op::rename, "OLD.TXT", "FREE.TXT", 0},
    {Op::openClose, "OLD.TXT", nullptr, 0},
    {Op::openClose, "FREE.TXT", nullptr, 0},
    {Op::rename, "FREE.TXT", "DATA.TXT", 0},
    {Op::openClose, "FREE.TXT", nullptr, 0},
    {Op::open, "DATA.TXT", nullptr, 0},
    {Op::seekEnd, nullptr, nullptr, 0},
    {Op::close, nullptr, nullptr, 0},
    {Op::rename, "FREE.TXT", "SUB\\FREE.TXT", 0},
    {Op::openClose, "FREE.TXT", nullptr, 0},
    {Op::openClose, "SUB\\FREE.TXT", nullptr, 0},
    {Op::rename, "MISSING.TXT", "OTHER.TXT", 0},
    // a read-only file renames like any other, and back
    {Op::rename, "READONLY.TXT", "LOCKED.TXT", 0},
    {Op::openClose, "READONLY.TXT", nullptr, 0},
    {Op::openClose, "LOCKED.TXT", nullptr, 0},
    {Op::rename, "LOCKED.TXT", "READONLY.TXT", 0},
    // deletes: present, missing, read-only; and what is left (after the
    // renames, so that a DOS that deletes the read-only file still renames it)
    {Op::remove, "NEW.TXT", nullptr, 0},
    {Op::openClose, "NEW.TXT", nullptr, 0},
    {Op::remove, "MISSING.TXT", nullptr, 0},
    {Op::remove, "READONLY.TXT", nullptr, 0},
    {Op::openClose, "READONLY.TXT", nullptr, 0},
    // unique files in the current folder and in a subfolder
    // (each written through its handle, read back through it and once reopened)
    {Op::unique, "", nullptr, 0},
    {Op::seekEnd, nullptr, nullptr, 0},
    {Op::write, nullptr, nullptr, 30},
    {Op::seekStart, nullptr, nullptr, 0},
    {Op::read, nullptr, nullptr, 40},
    {Op::close, nullptr, nullptr, 0},
    {Op::openUnique, nullptr, nullptr, 0},
    {Op::read, nullptr, nullptr, 40},
    {Op::close, nullptr, nullptr, 0},
    {Op::unique, "SUB\\", nullptr, 0},
    {Op::seekEnd, nullptr, nullptr, 0},
    {Op::write, nullptr, nullptr, 25},
    {Op::close, nullptr, nullptr, 0},
    {Op::openUnique, nullptr, nullptr, 0},
    {Op::read, nullptr, nullptr, 40},
    {Op::close, nullptr, nullptr, 0},
    // the forms a backup's replacement passes: the current folder, on a drive too
    {Op::unique, ".\\", nullptr, 0},
    {Op::write, nullptr, nullptr, 15},
    {Op::close, nullptr, nullptr, 0},
    {Op::openUnique, nullptr, nullptr, 0},
    {Op::read, nullptr, nullptr, 40},
    {Op::close, nullptr, nullptr, 0},
    {Op::unique, "C:.\\", nullptr, 0},
    {Op::write, nullptr, nullptr, 35},
    {Op::close, nullptr, nullptr, 0},
    {Op::openUnique, nullptr, nullptr, 0},
    {Op::read, nullptr, nullptr, 40},
    {Op::close, nullptr, nullptr, 0},
    // files of 64 KiB and more in the program's pieces: the size's high word
    {Op::create, "BIG.BIN", nullptr, 0},
    {Op::write, nullptr, nullptr, 32768},
    {Op::write, nullptr, nullptr, 32768},
    {Op::write, nullptr, nullptr, 32768},
    {Op::seekEnd, nullptr, nullptr, 0},
    {Op::write, nullptr, nullptr, 32768},
    {Op::seekEnd, nullptr, nullptr, 0},
    {Op::close, nullptr, nullptr, 0},
    {Op::open, "BIG.BIN", nullptr, 0},
    {Op::information, nullptr, nullptr, 0},
    {Op::seekEnd, nullptr, nullptr, 0},
    {Op::seekStart, nullptr, nullptr, 0},
    {Op::read, nullptr, nullptr, 32768},
    {Op::read, nullptr, nullptr, 32768},
    {Op::read, nullptr, nullptr, 32768},
    {Op::read, nullptr, nullptr, 32768},
    {Op::read, nullptr, nullptr, 32768},
    {Op::close, nullptr, nullptr, 0},
    {Op::remove, "BIG.BIN", nullptr, 0},
    // names as DOS reads them: upper case, cut to 8 and 3; a second dot refused
    {Op::openInformed, "lower.txt", nullptr, 0},
    {Op::openClose, "LONGHOST.TXT", nullptr, 0},
    {Op::create, "longname1.bin", nullptr, 0},
    {Op::write, nullptr, nullptr, 20},
    {Op::close, nullptr, nullptr, 0},
    {Op::open, "LONGNAME.BIN", nullptr, 0},
    {Op::seekEnd, nullptr, nullptr, 0},
    {Op::close, nullptr, nullptr, 0},
    {Op::openClose, "longname.binary", nullptr, 0},
    {Op::rename, "longname2.bin", "shortnam.txt", 0},
    {Op::openClose, "SHORTNAM.TXT", nullptr, 0},
    {Op::remove, "SHORTNAMEX.TXTX", nullptr, 0},
    {Op::openClose, "SHORTNAM.TXT", nullptr, 0},
    {Op::createClose, "TWO.DOTS.TXT", nullptr, 0},
    {Op::openClose, "TWO.DOTS.TXT", nullptr, 0},
    {Op::openClose, "A.B.C\\DATA.TXT", nullptr, 0},
    {Op::createClose, "BAD<NAME.TXT", nullptr, 0},
    {Op::openClose, "BAD|NAME.TXT", nullptr, 0},
    // devices in any folder and with any extension: NUL reads nothing and takes every write
    {Op::open, "NUL", nullptr, 0},
    {Op::information, nullptr, nullptr, 0},
    {Op::read, nullptr, nullptr, 100},
    {Op::seekEnd, nullptr, nullptr, 0},
    {Op::close, nullptr, nullptr, 0},
    {Op::create, "NUL.BIN", nullptr, 0},
    {Op::information, nullptr, nullptr, 0},
    {Op::write, nullptr, nullptr, 32768},
    {Op::close, nullptr, nullptr, 0},
    {Op::writeClose, "nul", nullptr, 0},
    {Op::openInformed, "SUB\\NUL", nullptr, 0},
    {Op::openInformed, "SUB\\NUL.TXT", nullptr, 0},
    {Op::openClose, "NOSUCH\\NUL", nullptr, 0},
    {Op::openInformed, "CON", nullptr, 0},
    {Op::openInformed, "AUX", nullptr, 0},
    {Op::openInformed, "PRN", nullptr, 0},
    {Op::openInformed, "COM1", nullptr, 0},
    {Op::openInformed, "com2.bin", nullptr, 0},
    {Op::openInformed, "LPT1", nullptr, 0},
    {Op::openInformed, "LPT2.TXT", nullptr, 0},
    {Op::openInformed, "CLOCK$", nullptr, 0},
    // devices are no files to rename or delete
    {Op::rename, "NUL", "NULFILE.TXT", 0},
    {Op::openClose, "NULFILE.TXT", nullptr, 0},
    {Op::rename, "DATA.TXT", "NUL", 0},
    {Op::rename, "DATA.TXT", "SUB\\NUL.BIN", 0},
    {Op::openClose, "DATA.TXT", nullptr, 0},
    {Op::remove, "NUL", nullptr, 0},
    {Op::openInformed, "NUL", nullptr, 0},
};

// A folder, then the 13 bytes DOS may append (eight characters, a dot,
// three, the NUL), and one spare.
enum : uint16_t { uniquePathBytes = 64, uniqueNameRoom = 14 };
enum : uint8_t { patternSeed = 0x5A, driveBits = 0x3F };

struct FileState {
    uint16_t handle;
    char uniquePath[uniquePathBytes];
};

FileState fileState;

uint32_t bufferLinear(const Probe& probe) { return uint32_t{probe.setting.bufferSegment} * 16; }

// What a read put in the buffer, as one number both machines can agree on.
uint16_t bufferSum(const Probe& probe, uint16_t count) {
    uint16_t sum = 0;
    for (uint16_t i = 0; i < count; ++i)
        sum = static_cast<uint16_t>((sum << 1 | sum >> 15) + probe.machine.memRead8(bufferLinear(probe) + i));
    return sum;
}

void fillPattern(const Probe& probe, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i)
        probe.machine.memWrite8(bufferLinear(probe) + i, static_cast<uint8_t>(patternSeed + i));
}

// The buffer holds 0xEE before each read, so a count that lies shows in the sum.
void poisonBuffer(const Probe& probe, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) probe.machine.memWrite8(bufferLinear(probe) + i, 0xEE);
}

uint16_t length(const char* s) {
    uint16_t n = 0;
    while (s[n]) ++n;
    return n;
}

void copy(char* to, const char* from) {
    while ((*to++ = *from++) != 0) {
    }
}

// shown: the name as logged, when it is not the same on every machine.
DosResult openOrCreate(const Probe& probe, Op op, const char* name, const char* shown = nullptr) {
    const bool read = op == Op::open || op == Op::openClose;
    const bool write = op == Op::openWrite || op == Op::writeClose;
    probe.log.start(LogGroup::dos, read ? "openRead" : write ? "openWrite" : "createFile").name(shown ? shown : name);
    DosResult r = read ? probe.dos.openRead(name) : write ? probe.dos.openWrite(name) : probe.dos.createFile(name);
    probe.log.result(r).end();
    if (!r.failed) fileState.handle = r.value;
    return r;
}

void closeCurrent(const Probe& probe) {
    probe.log.start(LogGroup::dos, "closeFile").dec(fileState.handle);
    probe.log.text(probe.dos.closeFile(fileState.handle) ? " -> ok" : " -> failed").end();
}

void transfer(const Probe& probe, Op op, uint16_t count) {
    const bool read = op == Op::read;
    if (read) poisonBuffer(probe, count);
    else fillPattern(probe, count);
    probe.log.start(LogGroup::dos, read ? "readFile" : "writeFile").dec(fileState.handle).dec(count);
    DosResult r = read ? probe.dos.readFile(fileState.handle, probe.setting.bufferSegment, count)
                       : probe.dos.writeFile(fileState.handle, probe.setting.bufferSegment, count);
    probe.log.result(r);
    if (read && !r.failed) probe.log.text(" sum").hex(bufferSum(probe, r.value), 4);
    probe.log.end();
}

void seek(const Probe& probe, Op op) {
    const bool toEnd = op == Op::seekEnd;
    probe.log.start(LogGroup::dos, toEnd ? "seekEnd" : "seekStart").dec(fileState.handle);
    probe.log.size(toEnd ? probe.dos.seekEnd(fileState.handle) : probe.dos.seekStart(fileState.handle)).end();
}

// The name DOS made is the machine's own; what it appended, and that the
// folder part stayed, are compared.
void unique(const Probe& probe, const char* folder) {
    char* path = fileState.uniquePath;
    copy(path, folder);
    const uint16_t before = length(path);
    for (uint16_t i = before + 1; i < before + uniqueNameRoom; ++i) path[i] = '#';
    probe.log.start(LogGroup::dos, "createUniqueFile").name(folder);
    DosResult r = probe.dos.createUniqueFile(path);
    probe.log.result(r);
    if (!r.failed) fileState.handle = r.value;
    bool kept = true;
    for (uint16_t i = 0; i < before; ++i) kept = kept && path[i] == folder[i];
    uint16_t appended = static_cast<uint16_t>(length(path) - before);
    bool dot = false;
    for (uint16_t i = before; path[i]; ++i) dot = dot || path[i] == '.';
    probe.log.text(" folder kept").yesNo(kept).text(" appended").dec(appended).text(" with a dot").yesNo(dot).end();
    probe.log.start(LogGroup::machine, "createUniqueFile made").name(path).end();
}

void removeFile(const Probe& probe, const char* name) {
    probe.log.start(LogGroup::dos, "deleteFile").name(name).text(" -> -").end();
    probe.dos.deleteFile(name);
}

void rename(const Probe& probe, const char* from, const char* to) {
    probe.log.start(LogGroup::dos, "renameFile").name(from).name(to);
    probe.log.text(probe.dos.renameFile(from, to) ? " -> ok" : " -> failed").end();
}

// Whether the handle is a device and, for a file, its drive (2 is C:); the
// other bits differ between DOSes that agree on both.
void information(const Probe& probe) {
    probe.log.start(LogGroup::dos, "deviceInformation").dec(fileState.handle);
    const DosResult r = probe.dos.deviceInformation(fileState.handle);
    if (r.failed) {
        probe.log.result(r).end();
        return;
    }
    const bool device = (r.value & dosDeviceBit) != 0;
    probe.log.text(" -> ok device").yesNo(device);
    if (!device) probe.log.text(" drive").dec(r.value & driveBits);
    probe.log.end();
}

void runStep(const Probe& probe, const FileStep& step) {
    switch (step.op) {
    case Op::open:
    case Op::openWrite:
    case Op::create: openOrCreate(probe, step.op, step.name); break;
    case Op::openClose:
    case Op::writeClose:
    case Op::createClose:
        if (!openOrCreate(probe, step.op, step.name).failed) closeCurrent(probe);
        break;
    case Op::read:
    case Op::write: transfer(probe, step.op, step.count); break;
    case Op::seekEnd:
    case Op::seekStart: seek(probe, step.op); break;
    case Op::close: closeCurrent(probe); break;
    case Op::remove: removeFile(probe, step.name); break;
    case Op::rename: rename(probe, step.name, step.other); break;
    case Op::unique: unique(probe, step.name); break;
    case Op::information: information(probe); break;
    case Op::openInformed:
        if (!openOrCreate(probe, Op::open, step.name).failed) {
            information(probe);
            closeCurrent(probe);
        }
        break;
    case Op::openUnique:
        openOrCreate(probe, Op::open, fileState.uniquePath, "(the unique name)");
        break;
    }
}

}  // namespace

void probeFiles(const Probe& probe) {
    fileState = FileState{};
    for (const FileStep& step : fileSteps) runStep(probe, step);
}
