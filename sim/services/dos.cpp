// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/services/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>

#include "platform/dos_bios.h"
#include "sim/services/bios.h"
#include "sim/board/board.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

// A program's job file table holds 20 handles; 0 to 4 are the standard devices.
constexpr size_t jobFileTableEntries = 20;
constexpr uint16_t firstFileHandle = 5;
constexpr uint16_t dosErrorInvalidFunction = 1;
constexpr uint16_t dosErrorInvalidAccess = 0x0C;
constexpr uint16_t dosErrorNotSameDevice = 0x11;
constexpr uint8_t criticalActionRetry = 1;
constexpr uint8_t criticalActionAbort = 2;
constexpr int criticalRetryLimit = 3;
constexpr uint32_t uniqueNameSeed = 0x0BAD5EED;
constexpr int uniqueNameTries = 0x10000;
constexpr mode_t newFileMode = 0644;
constexpr uint32_t directoryEntryBytes = 32;
// Device information words: a device (bit 7) that is NUL (bit 2), or a file
// on drive A: (0) or C: (2) not written since it was opened (bit 6).
constexpr uint16_t deviceInformationNul = 0x8084;
constexpr uint16_t deviceInformationOther = 0x8080;
constexpr uint16_t fileOnDriveA = 0x0000;
constexpr uint16_t fileOnDriveC = 0x0002;
constexpr uint16_t fileNotWritten = 0x0040;

// DOS's own handlers for 23h and 24h, in the kernel's low memory.
constexpr uint32_t dosBreakVector = 0x00700180;
constexpr uint32_t dosCriticalVector = 0x00700190;
constexpr uint32_t dosTerminateVector = 0x007001A0;
constexpr uint8_t iretOpcode = 0xCF;
constexpr uint16_t parentPspSegment = 0x0253;

uint32_t vectorSlot(uint8_t interrupt) { return uint32_t{interrupt} * 4; }

uint32_t readDword(const uint8_t* ram, uint32_t at) {
    return uint32_t{ram[at]} | uint32_t{ram[at + 1]} << 8 | uint32_t{ram[at + 2]} << 16 |
           uint32_t{ram[at + 3]} << 24;
}
void writeWord(uint8_t* ram, uint32_t at, uint16_t v) {
    ram[at] = static_cast<uint8_t>(v);
    ram[at + 1] = static_cast<uint8_t>(v >> 8);
}
void writeDword(uint8_t* ram, uint32_t at, uint32_t v) {
    writeWord(ram, at, static_cast<uint16_t>(v));
    writeWord(ram, at + 2, static_cast<uint16_t>(v >> 16));
}
uint32_t linearOf(uint32_t farAddress) { return (farAddress >> 16) * 16 + (farAddress & 0xFFFF); }

DosAnswer ok(uint32_t value) { return DosAnswer{false, value}; }
DosAnswer fail(uint16_t error) { return DosAnswer{true, error}; }
// What a service gives when the call itself ended the run.
DosAnswer runEnded() { return DosAnswer{true, 0}; }

bool readOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

uint64_t clustersFor(uint64_t bytes, uint32_t clusterBytes) {
    return (bytes + clusterBytes - 1) / clusterBytes;
}

// The clusters the files under root take, each file whole clusters.
uint64_t clustersUsed(const fs::path& root, uint32_t clusterBytes) {
    uint64_t used = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            used += clustersFor(uint64_t(st.st_size), clusterBytes);
    }
    return used;
}

MappedName refused(uint16_t error) {
    MappedName name;
    name.error = error;
    return name;
}

}  // namespace

struct SimDos::Impl {
    struct OpenFile {
        int fd = -1;
        bool device = false;        // no host file: reads give nothing, writes take all
        bool nul = false;
        bool writable = false;
        bool shortReadPending = false;
        fs::path entry;             // the folder entry, for the faults that name it
        bool onFloppy = false;      // its clusters come out of the floppy's room
        bool written = false;       // a write put bytes in since it was opened
        off_t sizeBeforeLastWrite = 0;
    };

    // A fault as the run goes: spent once a ",once" fault has struck; room
    // is what a disk-full fault still lets the disk take.
    struct ArmedFault {
        DiskFault fault;
        bool spent = false;
        uint64_t room = 0;
    };

    Impl(Board& b, SimBios& bi, fs::path r, const std::vector<DiskFault>& f,
         std::optional<FloppyDrive> a)
        : board(b), bios(bi), root(std::move(r)), floppy(std::move(a)) {
        for (const DiskFault& fault : f) faults.push_back(ArmedFault{fault, false, fault.bytes});
        if (floppy) floppyClusters = floppy->freeClusters + clustersUsed(floppy->root, floppy->clusterBytes);
    }
    ~Impl() {
        for (auto& file : files)
            if (file && !file->device) ::close(file->fd);
    }

    Board& board;
    SimBios& bios;
    fs::path root;                       // drive C:
    std::optional<FloppyDrive> floppy;   // drive A:, then the current drive
    uint64_t floppyClusters = 0;         // what the floppy's files may take in all
    std::vector<ArmedFault> faults;
    HandlerCaller* caller = nullptr;
    std::array<std::optional<OpenFile>, jobFileTableEntries> files;
    uint32_t nextUnique = uniqueNameSeed;
    uint32_t deleteCalls = 0;
    uint32_t renameCalls = 0;

    // Every DOS call: interrupts must be on. File calls also take a waiting
    // ^C to the break handler (BREAK ON). False when the run has ended.
    bool enter(const char* service, bool breakCheck = true) {
        if (!serviceCallAllowed(board, std::string("DOS service ") + service)) return false;
        return !breakCheck || !bios.removeCtrlC() || breakSaysGoOn();
    }

    // DOS's own break handler (still in the slot) ends the program, as a
    // handler that does not clear carry does.
    bool breakSaysGoOn() {
        uint32_t handler = readDword(board.ram(), vectorSlot(0x23));
        bool goOn = handler != dosBreakVector && caller && caller->breakHandlerSaysGoOn(handler);
        if (!goOn) board.end(RunEnd::exit, 0);
        return goOn;
    }

    // The drive's root: A: only with a floppy, C: unless the floppy's machine
    // has no hard disk; no drive, the current one.
    const fs::path* driveRoot(char letter) const {
        if (letter == 'A') return floppy ? &floppy->root : nullptr;
        return letter == 'C' && (!floppy || floppy->hardDisk) ? &root : nullptr;
    }
    char driveOf(const std::string& dosName) const {
        if (dosName.size() >= 2 && dosName[1] == ':')
            return static_cast<char>(std::toupper(static_cast<unsigned char>(dosName[0])));
        return floppy ? 'A' : 'C';
    }

    // A DOS name on its drive; a drive the machine lacks gives 3.
    MappedName map(const std::string& dosName) const {
        const fs::path* on = driveRoot(driveOf(dosName));
        if (!on) return refused(dosErrorPathNotFound);
        const bool lettered = dosName.size() >= 2 && dosName[1] == ':';
        const std::string rest = lettered ? dosName.substr(2) : dosName;
        if (rest.find(':') != std::string::npos) return refused(dosErrorPathNotFound);
        return mapDosName(*on, rest);
    }
    bool onFloppy(const std::string& dosName) const { return floppy && driveOf(dosName) == 'A'; }

    bool onFloppyDisk(const fs::path& entry) const {
        if (!floppy) return false;
        const fs::path inside = entry.lexically_relative(floppy->root);
        return !inside.empty() && *inside.begin() != "..";
    }

    static uint64_t entriesIn(const fs::path& folder) {
        uint64_t entries = 0;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++entries;
        return entries;
    }

    // A call about to write the floppy's disk.
    std::optional<DosAnswer> writeProtect(const fs::path& entry) {
        if (floppy && floppy->writeProtected && onFloppyDisk(entry)) return criticalError();
        return std::nullopt;
    }

    // A call about to make a new directory entry: DOS looks for a free slot
    // before it writes one, and grows a full folder by a cluster.
    std::optional<DosAnswer> newEntry(const fs::path& entry) {
        if (!floppy) return std::nullopt;
        const fs::path folder = entry.parent_path();
        if (folder == floppy->root) {
            if (entriesIn(folder) + floppy->rootEntriesHidden >= floppy->rootEntries)
                return fail(dosErrorAccessDenied);
            return writeProtect(entry);
        }
        auto room = floppy->folders.find(folder);
        if (room == floppy->folders.end() || entriesIn(folder) + room->second.hidden < room->second.entries)
            return writeProtect(entry);
        if (floppyClusters <= clustersUsed(floppy->root, floppy->clusterBytes)) return fail(dosErrorAccessDenied);
        if (auto refused = writeProtect(entry)) return refused;
        room->second.entries += floppy->clusterBytes / directoryEntryBytes;
        --floppyClusters;
        return std::nullopt;
    }

    // What a write may add to a file on the floppy that now holds size bytes,
    // writing from at: up to the end of its last cluster and the free ones.
    uint64_t floppyRoomFrom(off_t at, off_t size) const {
        const uint32_t cluster = floppy->clusterBytes;
        const uint64_t used = clustersUsed(floppy->root, cluster);
        const uint64_t free = floppyClusters > used ? floppyClusters - used : 0;
        const uint64_t end = (clustersFor(uint64_t(size), cluster) + free) * cluster;
        return uint64_t(at) >= end ? 0 : end - uint64_t(at);
    }

    bool names(const DiskFault& f, const fs::path& entry) const {
        if (f.name == "*") return true;
        MappedName m = map(f.name);
        return m.path && m.entry == entry;
    }

    // The first armed fault of that kind that applies to the entry (or, when
    // call is given, to that call of the run); a ",once" fault is spent by it.
    const DiskFault* strike(DiskFaultKind kind, const fs::path& entry, uint32_t call = 0) {
        for (ArmedFault& armed : faults) {
            const DiskFault& f = armed.fault;
            if (armed.spent || f.kind != kind) continue;
            if (f.nth ? f.nth != call : !names(f, entry)) continue;
            armed.spent = f.once;
            return &f;
        }
        return nullptr;
    }

    // What the disk takes of a write of count bytes; a write cut short is
    // the strike of the disk-full faults that cut it.
    uint64_t roomFor(uint64_t count) {
        uint64_t fits = count;
        for (const ArmedFault& armed : faults)
            if (!armed.spent && armed.fault.kind == DiskFaultKind::diskFull) fits = std::min(fits, armed.room);
        for (ArmedFault& armed : faults)
            if (!armed.spent && armed.fault.kind == DiskFaultKind::diskFull && fits < count && armed.room == fits)
                armed.spent = armed.fault.once;
        return fits;
    }
    // Bytes written (negative: given back by a delete or a cut).
    void used(int64_t bytes) {
        for (ArmedFault& armed : faults)
            if (armed.fault.kind == DiskFaultKind::diskFull)
                armed.room = bytes > 0 ? armed.room - std::min<uint64_t>(armed.room, uint64_t(bytes))
                                       : armed.room + uint64_t(-bytes);
    }

    // A disk fault meets the program's critical-error handler: it decides.
    // DOS's own handler would ask the user; with no one to ask it fails the
    // call. Retry meets the same error again; abort ends the program.
    DosAnswer criticalError() {
        uint32_t handler = readDword(board.ram(), vectorSlot(0x24));
        if (handler == dosCriticalVector || !caller) return fail(dosErrorFailOnInt24);
        uint8_t action = caller->criticalErrorAction(handler);
        for (int retries = 0; action == criticalActionRetry && retries < criticalRetryLimit; ++retries)
            action = caller->criticalErrorAction(handler);
        if (action == criticalActionAbort) {
            board.end(RunEnd::exit, 0);
            return runEnded();
        }
        return fail(dosErrorFailOnInt24);
    }

    // The drive is not ready for this name.
    std::optional<DosAnswer> notReady(const fs::path& entry) {
        if (!strike(DiskFaultKind::critical, entry)) return std::nullopt;
        return criticalError();
    }

    std::optional<uint16_t> freeHandle() const {
        for (uint16_t h = firstFileHandle; h < files.size(); ++h)
            if (!files[h]) return h;
        return std::nullopt;
    }

    OpenFile* file(uint16_t handle) {
        return handle < files.size() && files[handle] ? &*files[handle] : nullptr;
    }

    DosAnswer install(int fd, bool writable, const fs::path& entry, uint16_t handle, bool floppyFile) {
        if (fd < 0) return fail(dosErrorAccessDenied);
        OpenFile opened;
        opened.fd = fd;
        opened.writable = writable;
        opened.shortReadPending = strike(DiskFaultKind::shortRead, entry) != nullptr;
        opened.entry = entry;
        opened.onFloppy = floppyFile;
        files[handle] = opened;
        return ok(handle);
    }

    // A device opens as DOS opens it; the board models none but NUL, and
    // every other device acts as NUL does.
    DosAnswer installDevice(const std::string& name, uint16_t handle) {
        OpenFile device;
        device.device = true;
        device.nul = name == "NUL";
        device.writable = true;
        files[handle] = device;
        return ok(handle);
    }

    // A name no file may be made under: a link out of the folder is not
    // there, yet its entry holds the name, and the host must not follow it.
    static uint16_t createError(const MappedName& m) {
        return m.outsideLink ? uint16_t{dosErrorAccessDenied} : m.error;
    }

    // Common front of the open and create calls: the name, a free handle,
    // the critical error. On success name and handle are set.
    std::optional<DosAnswer> prepareOpen(const std::string& dosName, MappedName& name, uint16_t& handle,
                                         bool creating = false) {
        MappedName m = map(dosName);
        if (!m.path && !m.isDevice()) return fail(creating ? createError(m) : m.error);
        auto h = freeHandle();
        if (!h) return fail(dosErrorTooManyOpenFiles);
        if (m.isDevice()) {
            name = m;
            handle = *h;
            return installDevice(m.device, *h);
        }
        if (auto critical = notReady(m.entry)) return critical;
        name = m;
        handle = *h;
        return std::nullopt;
    }

    // The disk gives back the bytes of a file it no longer holds.
    void giveBack(const struct stat& st) {
        if (S_ISREG(st.st_mode)) used(-int64_t(st.st_size));
    }

    // A write fault on the file: the write would take it past the size the fault allows.
    std::optional<DosAnswer> writeFault(const OpenFile& f, uint16_t count) {
        off_t at = ::lseek(f.fd, 0, SEEK_CUR);
        for (ArmedFault& armed : faults) {
            const DiskFault& fault = armed.fault;
            if (armed.spent || fault.kind != DiskFaultKind::writeError || !names(fault, f.entry)) continue;
            if (uint64_t(at) + count <= fault.bytes) continue;
            armed.spent = fault.once;
            return criticalError();
        }
        return std::nullopt;
    }

    void note(const std::string& what, const DosAnswer& answer) {
        board.traceDosCall(what + (answer.failed ? " -> error " : " -> ") + std::to_string(answer.value));
    }
};

SimDos::SimDos(Board& board, SimBios& bios, fs::path root, std::vector<DiskFault> faults,
               std::optional<FloppyDrive> floppy)
    : impl_(new Impl(board, bios, std::move(root), faults, std::move(floppy))) {}

SimDos::~SimDos() { delete impl_; }

void SimDos::setHandlerCaller(HandlerCaller* caller) { impl_->caller = caller; }

namespace {

enum : uint16_t {
    mcbOwnerFree = 0,
    mcbOwnerDos = 8,                // DOS's own blocks
    upperMemoryStart = 0xD000,      // the one upper-memory block, D000-DFFF
    upperMemoryParagraphs = 0x0FFF,
};
enum : uint8_t { mcbNext = 'M', mcbLast = 'Z' };

void writeMemoryBlock(uint8_t* ram, uint16_t segment, bool last, uint16_t owner, uint16_t paragraphs) {
    uint8_t* mcb = ram + uint32_t{segment} * 16;
    std::memset(mcb, 0, 16);
    mcb[0] = last ? mcbLast : mcbNext;
    writeWord(mcb, 1, owner);
    writeWord(mcb, 3, paragraphs);
    if (owner == mcbOwnerDos) std::memcpy(mcb + 8, "SC", 2);  // MS-DOS's name for its upper-memory link
}

// A block's size counts the paragraphs after its own control block.
void buildMemoryChain(uint8_t* ram, uint16_t pspSegment, uint16_t top, uint16_t memoryTop) {
    const bool freeBlock = top < memoryTop;
    const bool linked = memoryTop == upperMemoryLinkTop && top <= memoryTop;
    writeMemoryBlock(ram, static_cast<uint16_t>(pspSegment - 1), !freeBlock && !linked, pspSegment,
                     static_cast<uint16_t>(top - pspSegment));
    if (freeBlock) writeMemoryBlock(ram, top, !linked, mcbOwnerFree, static_cast<uint16_t>(memoryTop - top - 1));
    if (!linked) return;
    writeMemoryBlock(ram, memoryTop, false, mcbOwnerDos, static_cast<uint16_t>(upperMemoryStart - memoryTop - 1));
    writeMemoryBlock(ram, upperMemoryStart, true, mcbOwnerFree, upperMemoryParagraphs);
}

}  // namespace

void SimDos::buildPsp(uint16_t pspSegment, uint16_t topParagraph, uint16_t memoryTop) {
    buildMemoryChain(impl_->board.ram(), pspSegment, topParagraph, memoryTop);
    uint8_t* psp = impl_->board.ram() + uint32_t{pspSegment} * 16;
    std::memset(psp, 0, 0x100);
    psp[0x00] = 0xCD;  // int 20h
    psp[0x01] = 0x20;
    writeWord(psp, 0x02, topParagraph);
    psp[0x05] = 0x9A;  // far call to DOS's function dispatcher
    writeDword(psp, 0x06, 0xF01DFEF0);
    writeDword(psp, 0x0A, dosTerminateVector);
    writeDword(psp, 0x0E, dosBreakVector);
    writeDword(psp, 0x12, dosCriticalVector);
    writeWord(psp, 0x16, parentPspSegment);
    // Job file table: standard input, output and error on CON, AUX, PRN.
    const uint8_t jobFiles[5] = {0x01, 0x01, 0x01, 0x00, 0x02};
    std::memset(psp + 0x18, 0xFF, jobFileTableEntries);
    std::memcpy(psp + 0x18, jobFiles, sizeof jobFiles);
    writeWord(psp, 0x2C, 0);  // no environment
    writeWord(psp, 0x32, jobFileTableEntries);
    writeDword(psp, 0x34, uint32_t{pspSegment} << 16 | 0x18);
    writeDword(psp, 0x38, 0xFFFFFFFF);
    psp[0x40] = 6;  // DOS version 6.22
    psp[0x41] = 22;
    psp[0x50] = 0xCD;  // int 21h; retf
    psp[0x51] = 0x21;
    psp[0x52] = 0xCB;
    std::memset(psp + 0x5D, ' ', 11);  // two blank FCBs
    std::memset(psp + 0x6D, ' ', 11);
    psp[0x80] = 0;     // empty command tail
    psp[0x81] = 0x0D;
}

void SimDos::powerOnVectors() {
    uint8_t* ram = impl_->board.ram();
    for (auto [interrupt, vector] : {std::pair<uint8_t, uint32_t>{0x22, dosTerminateVector},
                                     {0x23, dosBreakVector},
                                     {0x24, dosCriticalVector}}) {
        writeDword(ram, vectorSlot(interrupt), vector);
        ram[linearOf(vector)] = iretOpcode;
    }
}

uint32_t SimDos::originalVector(uint8_t interrupt) const {
    switch (interrupt) {
    case 0x22: return dosTerminateVector;
    case 0x23: return dosBreakVector;
    case 0x24: return dosCriticalVector;
    default: return 0;
    }
}

DosAnswer SimDos::openFile(const std::string& name, uint8_t accessMode) {
    if (!impl_->enter("21h/3Dh")) return runEnded();
    static constexpr int hostModes[] = {O_RDONLY, O_WRONLY, O_RDWR};
    MappedName m;
    uint16_t handle = 0;
    DosAnswer answer;
    struct stat st {};
    if (accessMode > 2)
        answer = fail(dosErrorInvalidAccess);
    else if (auto early = impl_->prepareOpen(name, m, handle))
        answer = *early;
    else if (::stat(m.path->c_str(), &st) != 0)
        answer = fail(dosErrorFileNotFound);
    else if (!S_ISREG(st.st_mode) || (accessMode != 0 && readOnly(st)))
        answer = fail(dosErrorAccessDenied);
    else
        answer = impl_->install(::open(m.path->c_str(), hostModes[accessMode] | O_NOFOLLOW | O_CLOEXEC),
                                accessMode != 0, m.entry, handle, impl_->onFloppy(name));
    impl_->note("21h/3Dh open " + name, answer);
    return answer;
}

DosAnswer SimDos::createFile(const std::string& name) {
    if (!impl_->enter("21h/3Ch")) return runEnded();
    MappedName m;
    uint16_t handle = 0;
    DosAnswer answer;
    struct stat st {};
    if (auto early = impl_->prepareOpen(name, m, handle, true))
        answer = *early;
    else if (::lstat(m.path->c_str(), &st) != 0) {
        if (auto refused = impl_->newEntry(m.entry))
            answer = *refused;
        else
            answer = impl_->install(::open(m.path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode),
                                    true, m.entry, handle, impl_->onFloppy(name));
    } else if (!S_ISREG(st.st_mode) || readOnly(st))
        answer = fail(dosErrorAccessDenied);
    else if (auto refused = impl_->writeProtect(m.entry))
        answer = *refused;
    else {
        answer = impl_->install(::open(m.path->c_str(), O_RDWR | O_TRUNC | O_NOFOLLOW | O_CLOEXEC), true,
                                m.entry, handle, impl_->onFloppy(name));
        if (!answer.failed) impl_->giveBack(st);  // cut to 0 bytes
    }
    impl_->note("21h/3Ch create " + name, answer);
    return answer;
}

DosAnswer SimDos::readFile(uint16_t handle, uint32_t linear, uint16_t count) {
    if (!impl_->enter("21h/3Fh")) return runEnded();
    Impl::OpenFile* f = impl_->file(handle);
    if (!f) return fail(dosErrorInvalidHandle);
    if (f->device) return ok(0);
    size_t wanted = count;
    if (f->shortReadPending && wanted > 0) {
        f->shortReadPending = false;
        --wanted;
    }
    std::vector<uint8_t> data(wanted);
    const off_t position = ::lseek(f->fd, 0, SEEK_CUR);
    size_t got = 0;
    while (got < wanted) {
        ssize_t n = ::read(f->fd, data.data() + got, wanted - got);
        if (n < 0) return fail(dosErrorAccessDenied);
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    uint8_t* ram = impl_->board.ram();
    for (size_t i = 0; i < got; ++i) ram[(linear + i) % ramBytes] = data[i];
    BoardCounts& counts = impl_->board.counts();
    if (position >= 0)
        counts.filesRead.took(handle, static_cast<uint64_t>(position), data.data(), got,
                              counts.partChanges());
    return ok(static_cast<uint32_t>(got));
}

DosAnswer SimDos::writeFile(uint16_t handle, uint32_t linear, uint16_t count) {
    if (!impl_->enter("21h/40h")) return runEnded();
    Impl::OpenFile* f = impl_->file(handle);
    if (!f) return fail(dosErrorInvalidHandle);
    if (!f->writable) return fail(dosErrorAccessDenied);
    if (f->device) return ok(count);
    if (auto refused = impl_->writeProtect(f->entry)) return *refused;
    if (count == 0) {  // DOS cuts the file at the current position
        off_t at = ::lseek(f->fd, 0, SEEK_CUR);
        return at >= 0 && ::ftruncate(f->fd, at) == 0 ? ok(0) : fail(dosErrorAccessDenied);
    }
    if (auto fault = impl_->writeFault(*f, count)) return *fault;
    struct stat st {};
    if (::fstat(f->fd, &st) != 0) return fail(dosErrorAccessDenied);
    uint64_t allowed = count;
    if (f->onFloppy) allowed = std::min<uint64_t>(count, impl_->floppyRoomFrom(::lseek(f->fd, 0, SEEK_CUR), st.st_size));
    size_t fits = impl_->roomFor(allowed);
    std::vector<uint8_t> data(fits);
    const uint8_t* ram = impl_->board.ram();
    for (size_t i = 0; i < fits; ++i) data[i] = ram[(linear + i) % ramBytes];
    size_t put = 0;
    while (put < fits) {
        ssize_t n = ::write(f->fd, data.data() + put, fits - put);
        if (n <= 0) return fail(dosErrorAccessDenied);
        put += static_cast<size_t>(n);
    }
    impl_->used(int64_t(put));
    if (put > 0) {
        f->written = true;
        f->sizeBeforeLastWrite = st.st_size;
    }
    return ok(static_cast<uint32_t>(put));
}

DosAnswer SimDos::seek(uint16_t handle, uint8_t method, int32_t offset) {
    if (!impl_->enter("21h/42h")) return runEnded();
    Impl::OpenFile* f = impl_->file(handle);
    if (!f) return fail(dosErrorInvalidHandle);
    static constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (method > 2) return fail(dosErrorInvalidFunction);
    if (f->device) return ok(0);
    off_t at = ::lseek(f->fd, offset, whence[method]);
    if (at < 0) return fail(dosErrorInvalidFunction);
    return ok(static_cast<uint32_t>(at));
}

DosAnswer SimDos::closeFile(uint16_t handle) {
    if (!impl_->enter("21h/3Eh")) return runEnded();
    Impl::OpenFile* f = impl_->file(handle);
    if (!f) return fail(dosErrorInvalidHandle);
    if (f->device) {
        impl_->files[handle].reset();
        return ok(0);
    }
    // DOS writes its buffers at the close: with a fault there the last
    // write never reaches the disk, and the handle is gone all the same.
    bool faulted = f->written && impl_->strike(DiskFaultKind::closeError, f->entry);
    if (faulted) {
        struct stat st {};
        if (::fstat(f->fd, &st) == 0 && ::ftruncate(f->fd, f->sizeBeforeLastWrite) == 0)
            impl_->used(int64_t(f->sizeBeforeLastWrite) - st.st_size);
    }
    ::close(f->fd);
    impl_->files[handle].reset();
    return faulted ? impl_->criticalError() : ok(0);
}

DosAnswer SimDos::deviceInformation(uint16_t handle) {
    if (!impl_->enter("21h/4400h", false)) return runEnded();
    const Impl::OpenFile* f = impl_->file(handle);
    DosAnswer answer;
    if (!f)
        answer = fail(dosErrorInvalidHandle);
    else if (f->device)
        answer = ok(f->nul ? deviceInformationNul : deviceInformationOther);
    else
        answer = ok((f->onFloppy ? fileOnDriveA : fileOnDriveC) | (f->written ? 0 : fileNotWritten));
    impl_->note("21h/4400h device information " + std::to_string(handle), answer);
    return answer;
}

DosAnswer SimDos::deleteFile(const std::string& name) {
    if (!impl_->enter("21h/41h")) return runEnded();
    uint32_t call = ++impl_->deleteCalls;
    MappedName m = impl_->map(name);
    DosAnswer answer;
    struct stat st {}, onDisk {};
    if (m.isDevice())
        answer = fail(dosErrorAccessDenied);  // a device is no file to delete
    else if (!m.path)
        answer = fail(m.error);
    else if (::lstat(m.entry.c_str(), &onDisk) != 0 || ::stat(m.path->c_str(), &st) != 0)
        answer = fail(dosErrorFileNotFound);
    else if (!S_ISREG(st.st_mode) || readOnly(st))
        answer = fail(dosErrorAccessDenied);
    else if (auto refused = impl_->writeProtect(m.entry))
        answer = *refused;
    else if (impl_->strike(DiskFaultKind::deleteError, m.entry, call) || ::unlink(m.entry.c_str()) != 0)
        answer = fail(dosErrorAccessDenied);
    else {
        impl_->giveBack(onDisk);  // a link frees nothing of what it names
        answer = ok(0);
    }
    impl_->note("21h/41h delete " + name, answer);
    return answer;
}

DosAnswer SimDos::createUniqueFile(const std::string& directory, std::string& created) {
    if (!impl_->enter("21h/5Ah")) return runEnded();
    // DOS 5 and later put a missing '\\' before the name, so an empty path
    // and a bare drive ("C:") both mean the root folder, not the current one.
    std::string dir = directory;
    bool separated = !dir.empty() && (dir.back() == '\\' || dir.back() == '/');
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    MappedName m = impl_->map(dir);
    std::error_code ec;
    if (!m.path) return fail(m.isDevice() ? uint16_t{dosErrorPathNotFound} : m.error);
    if (!fs::is_directory(*m.path, ec)) return fail(dosErrorPathNotFound);
    auto handle = impl_->freeHandle();
    if (!handle) return fail(dosErrorTooManyOpenFiles);
    for (int tries = 0; tries < uniqueNameTries; ++tries) {
        char name[9];
        std::snprintf(name, sizeof name, "%08X", impl_->nextUnique++);
        if (impl_->map(dir + "\\" + name).path != *m.path / name) continue;  // a case variant exists
        if (auto critical = impl_->notReady(*m.path / name)) return *critical;
        if (auto refused = impl_->newEntry(*m.path / name)) return *refused;
        int fd = ::open((*m.path / name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
        if (fd < 0) continue;
        created = directory + (separated ? "" : "\\") + name;
        DosAnswer answer = impl_->install(fd, true, *m.path / name, *handle, impl_->onFloppy(dir));
        impl_->note("21h/5Ah create unique " + created, answer);
        return answer;
    }
    return fail(dosErrorAccessDenied);
}

DosAnswer SimDos::renameFile(const std::string& from, const std::string& to) {
    if (!impl_->enter("21h/56h")) return runEnded();
    uint32_t call = ++impl_->renameCalls;
    MappedName source = impl_->map(from);
    MappedName target = impl_->map(to);
    DosAnswer answer;
    struct stat st {};
    if (source.isDevice() || target.isDevice())  // a device is no file to rename
        answer = fail(dosErrorAccessDenied);
    else if (!source.path)
        answer = fail(source.error);
    else if (!target.path)
        answer = fail(Impl::createError(target));
    else if (impl_->driveOf(from) != impl_->driveOf(to))
        answer = fail(dosErrorNotSameDevice);
    else if (::lstat(source.entry.c_str(), &st) != 0 || ::stat(source.path->c_str(), &st) != 0)
        answer = fail(dosErrorFileNotFound);
    else if (!S_ISREG(st.st_mode))  // a read-only file renames like any other
        answer = fail(dosErrorAccessDenied);
    else if (::lstat(target.entry.c_str(), &st) == 0)
        answer = fail(dosErrorAccessDenied);
    else if (auto refused = target.entry.parent_path() == source.entry.parent_path()
                                ? impl_->writeProtect(source.entry)  // renamed where it stands
                                : impl_->newEntry(target.entry))
        answer = *refused;
    else if (impl_->strike(DiskFaultKind::renameError, target.entry, call) ||
             ::rename(source.entry.c_str(), target.entry.c_str()) != 0)
        answer = fail(dosErrorAccessDenied);
    else
        answer = ok(0);
    impl_->note("21h/56h rename " + from + " " + to, answer);
    return answer;
}

void SimDos::exitProcess(uint8_t code) {
    if (impl_->enter("21h/4Ch", false)) impl_->board.end(RunEnd::exit, code);
}

}  // namespace sim
