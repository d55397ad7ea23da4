// SPDX-License-Identifier: GPL-2.0-or-later
// The upload fault table: every fault case of the upload on the virtual
// board with what the program must make of it. The upload tests check each
// case in depth; the fault matrix (bench/fault_matrix.cpp) runs the same
// table on both targets and checks ending, panel and the part byte for byte.
#pragma once
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "board/flash.h"
#include "ops/upload.h"
#include "sim/scenario/scenario.h"
#include "sim/services/fault_option.h"
#include "sim/services/hex.h"

namespace uploadcases {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t partBytes = 131072;
constexpr uint32_t part = 0xFFFE0000;
inline const std::vector<uint32_t> usedBlockErases = {part, 0xFFFFC000, 0xFFFFD000, 0xFFFFE000};
inline const std::vector<uint32_t> recoveryErases = {part,       0xFFFEC000, 0xFFFED000,
                                                     0xFFFEE000, 0xFFFF0000, 0xFFFFC000,
                                                     0xFFFFD000, 0xFFFFE000};

// Part offsets where the faults strike; the part and the images below are
// made so that each fault there shows.
enum : uint32_t {
    firstByte = 0x00000,
    middleByte = 0x10000,
    lastByte = 0x1FFFF,
    weakByte = 0x00100,      // bit 3
    wrongByte = 0x1FFF4,     // bit 0
    stuck0Byte = 0x1FFF8,    // bit 5
    stuck1Byte = 0x1FFF0,    // bit 2
    misreadByte = 0x1D000,   // bit 7, in a parameter block the failing erases never reach
};

inline Bytes slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + static_cast<long>(from),
                 bytes.begin() + static_cast<long>(from + count));
}

// The part at power-on: no blank word anywhere; bytes that no restoration can
// bring back once erased differ from 0xFF, the bits the faults clear are set,
// the stuck bits already read as they are stuck.
inline const Bytes& uploadPart() {
    static const Bytes bytes = [] {
        Bytes b = scenario::patternImage(1);
        for (uint32_t at : {firstByte, middleByte, lastByte}) b[at] = 0x5A;
        b[weakByte] |= 0x08;
        b[wrongByte] |= 0x01;
        b[stuck0Byte] &= ~0x20;
        b[stuck1Byte] |= 0x04;
        b[misreadByte] |= 0x80;
        return b;
    }();
    return bytes;
}

// The 131,072 bytes that a file of size bytes should become in the part.
inline Bytes alignedImage(uint32_t size) {
    Bytes b(partBytes, 0xFF);
    Bytes file = scenario::patternImage(2, size);
    std::copy(file.begin(), file.end(), b.begin() + (partBytes - size));
    b[weakByte] |= 0x08;   // the image wants the bits that the faults take away
    b[wrongByte] |= 0x01;
    b[stuck0Byte] |= 0x20;
    b[stuck1Byte] &= ~0x04;
    return b;
}

inline Bytes imageFile(uint32_t size) { return slice(alignedImage(size), partBytes - size, size); }

enum class Result { installed, restored, notRestored };

// Bytes from..to-1 left at one value, or (fromImage) as the aligned image has them.
struct Span {
    uint32_t from;
    uint32_t to;
    int value;
};
constexpr int fromImage = -1;

struct UploadCase {
    std::string name;
    uint32_t size;
    std::vector<std::string> faults;
    Result result;
    std::vector<uint32_t> erases;
    uint32_t programPhaseBytes;  // data bytes written before the restoration
    bool readBack;               // the program phase got as far as its read-back
    int passes;                  // restoration passes
    std::vector<std::pair<uint32_t, uint8_t>> damage;  // bytes left different from the part
    bool slow = false;           // waits out the erase poll limit (176 million accesses)
    int saveCopies = 1;          // copies of the part taken until a second read agreed
    std::vector<Span> spans = {};  // ranges left different from the part, before damage
};

inline std::ostream& operator<<(std::ostream& out, const UploadCase& c) { return out << c.name; }

inline std::vector<uint32_t> join(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::vector<uint32_t> firstErases(size_t n) {
    return {usedBlockErases.begin(), usedBlockErases.begin() + static_cast<long>(n)};
}

// The erase at address failed: it is tried again, tries times in all.
inline std::vector<uint32_t> retried(std::vector<uint32_t> erases, int tries = eraseRetryLimit) {
    const uint32_t failed = erases.back();
    for (int i = 0; i < tries; ++i) erases.push_back(failed);
    return erases;
}

// Each failure again after one wrong read while the part is saved: a copy
// taken so would be programmed back and read back equal to itself. The
// erase time-outs are paired at one size only; their wait is long.
inline std::vector<UploadCase> withMisreadSave(std::vector<UploadCase> cases, uint32_t size) {
    const size_t single = cases.size();
    for (size_t i = 0; i < single; ++i) {
        UploadCase c = cases[i];
        if (c.result == Result::installed || c.erases.empty() || (c.slow && size != 65536))
            continue;
        c.name = "MisreadSave" + c.name;
        c.faults.insert(c.faults.begin(), "stuck0@0x" + sim::hex(misreadByte) + ":7,once");
        ++c.saveCopies;
        cases.push_back(c);
    }
    return cases;
}

inline std::vector<UploadCase> casesForSize(uint32_t size) {
    const std::string kib = std::to_string(size / 1024) + "KiB";
    const uint8_t weakLeft = uploadPart()[weakByte] & ~0x08;
    const uint8_t wrongLeft = uploadPart()[wrongByte] & ~0x01;
    const std::vector<uint32_t> eraseAndRecover = join(usedBlockErases, recoveryErases);
    std::vector<UploadCase> cases = {
        {"Installs" + kib, size, {}, Result::installed, usedBlockErases, partBytes, true, 0, {}},
        // Every failed erase is tried again before the restoration: a part
        // that refuses it changes nothing, one that Vpp failed once erases.
        {"VppLow" + kib, size, {"vpp-low"}, Result::restored, retried({part}), 0, false, 1, {}},
        {"VppLowOnce" + kib, size, {"vpp-low,once"}, Result::restored, retried({part}, 1), 0,
         false, 1, {}},
        {"BootBlockLocked" + kib, size, {"boot-locked"}, Result::restored,
         retried(usedBlockErases), 0, false, 1, {}},
        // The first thing the lock refuses is the boot block's erase.
        {"BootBlockLockedOnce" + kib, size, {"boot-locked,once"}, Result::restored,
         retried(usedBlockErases, 1), 0, false, 1, {}},
        {"SecondEraseFails" + kib, size, {"erase-error@nth:2"}, Result::restored,
         retried(firstErases(2), 1), 0, false, 1, {}},
        // Silent mis-program: once is healed, always leaves the bit cleared.
        {"ProgramWrongOnce" + kib, size, {"program-wrong@0x" + sim::hex(wrongByte) + ",once"},
         Result::restored, eraseAndRecover, partBytes, true, 1, {}},
        {"ProgramWrongAlways" + kib, size, {"program-wrong@0x" + sim::hex(wrongByte)},
         Result::notRestored, eraseAndRecover, partBytes, true, restorePassLimit,
         {{wrongByte, wrongLeft}}},
        // A bit that every erase takes away: the blank scan finds it, the erase
        // addressed there fails its blank test, and nothing gives the bit back.
        {"WeakBitAlways" + kib, size, {"weak0@0x" + sim::hex(weakByte) + ":3"}, Result::notRestored,
         retried({part, part + weakByte}), 0, false, restorePassLimit, {{weakByte, weakLeft}}},
        // Only the first erase leaves it: the scan's second erase of the block mends it.
        {"WeakBitOnce" + kib, size, {"weak0@0x" + sim::hex(weakByte) + ":3,once"}, Result::installed,
         {part, part + weakByte, 0xFFFFC000, 0xFFFFD000, 0xFFFFE000}, partBytes, true, 0, {}},
        // A stuck bit reads the same in the saved copy: the erase addressed at it
        // fails, and the restoration matches what the part read before.
        {"Stuck0" + kib, size, {"stuck0@0x" + sim::hex(stuck0Byte) + ":5"}, Result::restored,
         retried(join(usedBlockErases, {part + (stuck0Byte & ~3u)})), 0, false, 1, {}},
        {"Stuck1" + kib, size, {"stuck1@0x" + sim::hex(stuck1Byte) + ":2"}, Result::restored,
         eraseAndRecover, partBytes, true, 1, {}},
        // Stuck for one read only: the save takes it, and the bit is sound after.
        {"Stuck0Once" + kib, size, {"stuck0@0x" + sim::hex(stuck0Byte) + ":5,once"}, Result::installed,
         usedBlockErases, partBytes, true, 0, {}},
        {"Stuck1Once" + kib, size, {"stuck1@0x" + sim::hex(stuck1Byte) + ":2,once"}, Result::installed,
         usedBlockErases, partBytes, true, 0, {}},
        // One wrong read in the first copy: the second read disagrees, and
        // the next copy is taken.
        {"MisreadSaveInstalls" + kib, size, {"stuck0@0x" + sim::hex(misreadByte) + ":7,once"},
         Result::installed, usedBlockErases, partBytes, true, 0, {}, false, 2},
        // A part that never reads the same twice is never erased.
        {"SaveNeverReadsTwiceAlike" + kib, size, {"flaky@0x" + sim::hex(misreadByte) + ":7"},
         Result::restored, {}, 0, false, 0, {}, false, copyProofLimit},
        // A part that never becomes ready after a byte takes no command
        // again: the first recovery erase waits out its poll limit, and the
        // upload stops there, the byte blank, the part never restored.
        {"ProgramNeverReady" + kib, size, {"program-timeout@0x" + sim::hex(middleByte)},
         Result::notRestored, usedBlockErases, middleByte + 1, false, 0, {}, true, 1,
         {{0, middleByte, fromImage}, {middleByte, partBytes, 0xFF}}},
        {"ProgramTimeoutOnce" + kib, size, {"program-timeout@0x" + sim::hex(middleByte) + ",once"},
         Result::notRestored, usedBlockErases, middleByte + 1, false, 0, {}, true, 1,
         {{0, middleByte, fromImage}, {middleByte, partBytes, 0xFF}}},
        // An erase that never ends is given up after its poll limit; the
        // part's algorithm had begun (the block at zeros), and nothing more
        // can be written.
        {"EraseNeverReady" + kib, size, {"erase-timeout@0x4"}, Result::notRestored, {part}, 0,
         false, 0, {}, true, 1, {{0, 0x1C000, 0x00}}},
        {"EraseTimeoutOnce" + kib, size, {"erase-timeout@0x4,once"}, Result::notRestored, {part},
         0, false, 0, {}, true, 1, {{0, 0x1C000, 0x00}}},
        // A failing recovery erase is ignored: later erases of that block cover it.
        {"FirstRecoveryEraseFails" + kib, size,
         {"program-error@0x" + sim::hex(middleByte) + ",once", "erase-error@nth:5,once"},
         Result::restored, eraseAndRecover, middleByte + 1, false, 1, {}},
    };
    struct BlockAt {
        const char* name;
        uint32_t start;
        uint32_t size;
    };
    const BlockAt blocks[] = {{"Main", 0x00000, 0x1C000},
                              {"Parameter1", 0x1C000, 0x1000},
                              {"Parameter2", 0x1D000, 0x1000},
                              {"Boot", 0x1E000, 0x2000}};
    for (size_t i = 0; i < 4; ++i) {
        const BlockAt& b = blocks[i];
        const std::string at = "0x" + sim::hex(b.start + 4);
        const std::vector<uint32_t> upTo = firstErases(i + 1);
        // Refused before the algorithm began: the block as it was.
        cases.push_back({std::string("EraseFails") + b.name + kib, size, {"erase-error@" + at},
                         Result::restored, retried(upTo), 0, false, 1, {}});
        cases.push_back({std::string("EraseFailsOnce") + b.name + kib, size,
                         {"erase-error@" + at + ",once"}, Result::restored, retried(upTo, 1), 0,
                         false, 1, {}});
        // Stopped after it began: zeros, or the second half at zeros, that
        // only the erase tried again takes away.
        const uint32_t end = b.start + b.size;
        struct Broken {
            const char* name;
            const char* fault;
            Span zeros;
        };
        const Broken broken[] = {{"EraseBroken", "erase-broken@", {b.start, end, 0x00}},
                                 {"EraseHalf", "erase-half@", {b.start + b.size / 2, end, 0x00}}};
        for (const Broken& k : broken) {
            const std::string fault = k.fault + at;
            cases.push_back({k.name + std::string(b.name) + kib, size, {fault},
                             Result::notRestored, retried(upTo), 0, false, restorePassLimit, {},
                             false, 1, {k.zeros}});
            cases.push_back({k.name + std::string("Once") + b.name + kib, size, {fault + ",once"},
                             Result::restored, retried(upTo, 1), 0, false, 1, {}});
        }
    }
    const std::pair<const char*, uint32_t> bytes[] = {
        {"First", firstByte}, {"Middle", middleByte}, {"Last", lastByte}};
    for (const auto& [where, at] : bytes) {
        cases.push_back({std::string("ProgramFails") + where + kib, size,
                         {"program-error@0x" + sim::hex(at)}, Result::notRestored, eraseAndRecover,
                         at + 1, false, restorePassLimit, {{at, 0xFF}}});
        cases.push_back({std::string("ProgramFailsOnce") + where + kib, size,
                         {"program-error@0x" + sim::hex(at) + ",once"}, Result::restored,
                         eraseAndRecover, at + 1, false, 1, {}});
    }
    return withMisreadSave(cases, size);
}

inline std::vector<UploadCase> allSizes() {
    std::vector<UploadCase> all;
    for (uint32_t size : {1024u, 65536u, 131072u}) {
        std::vector<UploadCase> cases = casesForSize(size);
        all.insert(all.end(), cases.begin(), cases.end());
    }
    return all;
}

// ------------------------------------------------------------ what a case must give

inline const char* expectedEnding(Result r) {
    return r == Result::installed ? "reset" : "waiting-key";
}

inline std::string expectedMessage(Result r) {
    switch (r) {
    case Result::installed: return "Success.  The new BIOS is installed in Flash.";
    case Result::restored: return "Not installed.  Original bios image unchanged.";
    case Result::notRestored: return "Not installed.  Flash NOT restored - do not reboot!";
    }
    return {};
}

// The part byte for byte when the run has ended.
inline Bytes expectedPart(const UploadCase& c) {
    if (c.result == Result::installed) return alignedImage(c.size);
    Bytes b = uploadPart();
    const Bytes image = alignedImage(c.size);
    for (const Span& span : c.spans)
        for (uint32_t at = span.from; at < span.to; ++at)
            b[at] = span.value == fromImage ? image[at] : static_cast<uint8_t>(span.value);
    for (const auto& [at, value] : c.damage) b[at] = value;
    return b;
}

// ------------------------------------------------------------ the run

inline Bytes cmosAtPowerOn() {
    Bytes cmos(128);
    for (size_t i = 0; i < cmos.size(); ++i) cmos[i] = static_cast<uint8_t>(0xA0 + i);
    return cmos;
}

inline const std::string uploadKeys = R"(3 Enter "NEW.BIN" Enter y)";

// Accept the warning, upload NEW.BIN (file) onto a part holding atPowerOn,
// then type extraKeys.
inline scenario::Scenario uploadScenario(const Bytes& file, const std::vector<std::string>& faults,
                                         const Bytes& atPowerOn, const std::string& extraKeys) {
    scenario::Scenario s;
    s.board.flash = atPowerOn;
    for (const std::string& fault : faults) sim::addFault(s.board, s.diskFaults, fault);
    s.keys = std::string(scenario::acceptRiskKeys) + " " + uploadKeys + extraKeys;
    s.board.cmos = cmosAtPowerOn();
    s.files = {{"NEW.BIN", file}};
    return s;
}

// A case as run: a key after success lets the machine restart.
inline scenario::Scenario caseScenario(const UploadCase& c) {
    return uploadScenario(imageFile(c.size), c.faults, uploadPart(),
                          c.result == Result::installed ? " Space" : "");
}

}  // namespace uploadcases
