// SPDX-License-Identifier: GPL-2.0-or-later
// The backup fault table: a new backup and the replacement of an old one
// under every DOS file fault, with the panel and every file the disk folder
// must hold afterwards. Whatever strikes a replacement, a complete backup stays
// on the disk: under the name, or beside it under the fresh names DOS made (the
// simulated DOS makes 0BAD5EED first, then 0BAD5EEE: the new copy, then the
// name the old copy moves aside onto); whatever strikes, the name never holds
// a partial copy. The backup tests run each case on both
// targets; the fault matrix (bench/fault_matrix.cpp) runs the same table row by row.
#pragma once
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "sim/scenario/scenario.h"
#include "sim/services/fault_option.h"

namespace backupcases {

using Bytes = std::vector<uint8_t>;
using Files = std::map<std::string, Bytes>;
using Links = std::map<std::string, std::string>;

inline const std::string doneMessage = "Backup completed successfully.";
inline const std::string failedMessage = "Disk error.  Backup file not generated.";
// No two reads of the part agreed: no file can hold what the part holds.
inline const std::string notMadeMessage = "Failure!  Backup file does NOT match Flash image.";

// The part at power-on, and so every new copy.
inline const Bytes& part() {
    static const Bytes bytes = scenario::patternImage(1);
    return bytes;
}
inline const Bytes& oldBackup() {
    static const Bytes bytes = scenario::patternImage(7);
    return bytes;
}

struct BackupCase {
    std::string name;
    std::vector<scenario::DiskFile> files;
    std::vector<scenario::DiskLink> links;
    std::vector<std::string> faults;
    std::string keys;     // from the menu on
    std::string message;  // the panel; empty: back at the menu
    Files expectedFiles;
    Links expectedLinks = {};
};

inline std::ostream& operator<<(std::ostream& out, const BackupCase& c) { return out << c.name; }

inline const char* replaceKeys = R"(1 Enter "B.BIN" Enter y y)";
inline const char* newKeys = R"(1 Enter "B.BIN" Enter y)";
inline const char* newCopy = "0BAD5EED";
inline const char* asideCopy = "0BAD5EEE";

inline BackupCase replacing(const char* name, std::vector<std::string> faults,
                            const std::string& message, Files expected) {
    return BackupCase{name, {{"B.BIN", oldBackup()}}, {}, std::move(faults), replaceKeys, message,
                      std::move(expected)};
}

inline BackupCase creating(const char* name, std::vector<std::string> faults,
                           const std::string& message = failedMessage, Files expected = {}) {
    return BackupCase{name, {}, {}, std::move(faults), newKeys, message, std::move(expected)};
}

// The first bytes of the part: what a copy whose writing failed holds.
inline Bytes partialCopy(size_t bytes) { return Bytes(part().begin(), part().begin() + long(bytes)); }

// Reads of the part that go wrong: a bit of the byte at the offset reads
// flipped at the first read only (a stuck bit that lets go, a flaky bit that
// settles) or at every other read. A copy counts only when a second read
// agrees with it, so a single misread costs one more copy and the backup is
// the part; a bit that never reads the same twice leaves the disk as it was.
struct Misread {
    const char* name;
    uint32_t offset;
    const char* kind;  // "stuck" (0 or 1, whichever flips the part's bit) or "flaky"
    bool once;
};

inline const std::vector<Misread> misreads = {
    {"StuckOnceAt0", 0x0, "stuck", true},
    {"StuckOnceAt1D000", 0x1D000, "stuck", true},
    {"StuckOnceAtTheLastByte", 0x1FFFF, "stuck", true},
    {"FlakyOnceAt10000", 0x10000, "flaky", true},
    {"FlakyAt0", 0x0, "flaky", false},
    {"FlakyAt1D000", 0x1D000, "flaky", false},
    {"FlakyAtTheLastByte", 0x1FFFF, "flaky", false},
};

// The fault strikes bit 7; a stuck bit sticks at the value the part does not hold.
inline std::string misreadFault(const Misread& m) {
    std::string kind = m.kind;
    if (kind == "stuck") kind = (part()[m.offset] & 0x80) ? "stuck0" : "stuck1";
    return kind + "@" + std::to_string(m.offset) + ":7" + (m.once ? ",once" : "");
}

// Each misread as a first backup or a replacement: the part under the name
// and the success panel, or the disk as it was and the panel saying so.
inline std::vector<BackupCase> misreadCases(bool replacement) {
    std::vector<BackupCase> cases;
    for (const Misread& m : misreads) {
        const bool made = m.once;
        Files expected;
        if (made) expected = {{"B.BIN", part()}};
        else if (replacement) expected = {{"B.BIN", oldBackup()}};
        BackupCase c{std::string("Misread") + m.name, {}, {}, {misreadFault(m)}, newKeys,
                     made ? doneMessage : notMadeMessage, expected};
        if (replacement) {
            c.files = {{"B.BIN", oldBackup()}};
            c.keys = replaceKeys;
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

// A first backup takes the same road as a replacement: the copy is written
// under a fresh name and renamed onto the name only once complete, so the
// name never holds a partial copy. What DOS refuses to delete stays under
// the fresh name.
inline std::vector<BackupCase> newFileCases() {
    const Files created = {{"B.BIN", part()}};
    std::vector<BackupCase> cases = {
        creating("NoFault", {}, doneMessage, created),
        creating("WriteErrorAt0", {"write-error:*@0"}),
        creating("WriteErrorAt65536", {"write-error:*@65536"}),
        creating("WriteErrorAt131071", {"write-error:*@131071"}),
        creating("CloseError", {"close-error:*"}),
        creating("DiskFull", {"disk-full:131071"}),
        creating("DiskFullOneCopyExactly", {"disk-full:131072"}, doneMessage, created),
        creating("NameNotReady", {"critical:B.BIN"}),
        creating("FreshNameNotMade", {"critical:" + std::string(newCopy)}),
        creating("RenameOntoTheNameFails", {"rename-error:B.BIN"}),
        creating("RenameFailsOnce", {"rename-error:nth:1,once"}),
        creating("DeleteErrorUnused", {"delete-error:*"}, doneMessage, created),
        creating("WriteErrorAt65536DeleteRefused", {"write-error:*@65536", "delete-error:nth:1"},
                 failedMessage, {{newCopy, partialCopy(65536)}}),
        creating("WriteErrorAt0DeleteRefused", {"write-error:*@0", "delete-error:*"},
                 failedMessage, {{newCopy, {}}}),
        // The data of the last write never reached the disk.
        creating("CloseErrorDeleteRefused", {"close-error:*", "delete-error:*"}, failedMessage,
                 {{newCopy, partialCopy(98304)}}),
        creating("DiskFullDeleteRefused", {"disk-full:131071", "delete-error:*"}, failedMessage,
                 {{newCopy, partialCopy(131071)}}),
        // A complete copy DOS would not delete: the name stays free.
        creating("RenameFailsDeleteRefused", {"rename-error:B.BIN", "delete-error:*"},
                 failedMessage, {{newCopy, part()}}),
        creating("CloseErrorOnAnotherFile", {"close-error:A.BIN"}, doneMessage, created),
        BackupCase{"InDirectory", {}, {}, {}, R"(1 Enter "SUBDIR\B.BIN" Enter y)", doneMessage,
                   {{"SUBDIR/B.BIN", part()}}},
        BackupCase{"InDirectoryRenameFailsDeleteRefused", {}, {},
                   {"rename-error:nth:1", "delete-error:*"}, R"(1 Enter "SUBDIR\B.BIN" Enter y)",
                   failedMessage, {{"SUBDIR/" + std::string(newCopy), part()}}},
        BackupCase{"OnTheDrive", {}, {}, {"write-error:*@32768", "delete-error:*"},
                   R"(1 Enter "C:B.BIN" Enter y)", failedMessage,
                   {{newCopy, partialCopy(32768)}}},
        // The part is proven before anything is created: a disk that would
        // fail is never reached.
        creating("FlakyAndWriteError", {"flaky@4096:0", "write-error:*@0"}, notMadeMessage),
    };
    for (BackupCase& c : misreadCases(false)) cases.push_back(std::move(c));
    return cases;
}

inline std::vector<BackupCase> replacementCases() {
    const Files oldKept = {{"B.BIN", oldBackup()}};
    const Files replaced = {{"B.BIN", part()}};
    const Bytes otherFile(1000, 0x11);
    const Files bothVariants = {{"backup.bin", oldBackup()}, {"BACKUP.BIN", otherFile}};
    std::vector<BackupCase> cases = {
        replacing("NoFault", {}, doneMessage, replaced),
        replacing("WriteErrorAt0", {"write-error:*@0"}, failedMessage, oldKept),
        replacing("WriteErrorAt65536", {"write-error:*@65536"}, failedMessage, oldKept),
        replacing("WriteErrorAt131071", {"write-error:*@131071"}, failedMessage, oldKept),
        replacing("CloseError", {"close-error:*"}, failedMessage, oldKept),
        replacing("DiskFullBelowOneCopy", {"disk-full:131071"}, failedMessage, oldKept),
        replacing("DiskFullOneCopyExactly", {"disk-full:131072"}, doneMessage, replaced),
        replacing("DiskFullBetweenOneAndTwoCopies", {"disk-full:200000"}, doneMessage, replaced),
        replacing("CreateUniqueNotReady", {"critical:" + std::string(newCopy)}, failedMessage,
                  oldKept),
        replacing("AsideNameNotMade", {"critical:" + std::string(asideCopy)}, failedMessage,
                  oldKept),
        replacing("RenameAsideFails", {"rename-error:nth:1"}, failedMessage, oldKept),
        // The new copy cannot take the name; the old one goes back.
        replacing("RenameOntoTheNameFails", {"rename-error:B.BIN,once"}, failedMessage, oldKept),
        // Nor can the old one: both complete copies stay, neither deleted.
        replacing("RenameOntoTheNameAndBackFail", {"rename-error:b.bin"}, failedMessage,
                  {{newCopy, part()}, {asideCopy, oldBackup()}}),
        // The name holds the new copy; the old one is left beside it.
        replacing("FinalDeleteFails", {"delete-error:nth:2"}, doneMessage,
                  {{"B.BIN", part()}, {asideCopy, oldBackup()}}),
        // The aside name cannot be freed, so nothing moves; DOS keeps the rest.
        replacing("EveryDeleteFails", {"delete-error:*"}, failedMessage,
                  {{"B.BIN", oldBackup()}, {newCopy, part()}, {asideCopy, {}}}),
        // DOS would rename it, but not write it: nothing is done to it.
        BackupCase{"ReadOnlyOldBackup", {{"B.BIN", oldBackup(), true}}, {}, {}, replaceKeys,
                   failedMessage, oldKept},
        BackupCase{"InDirectory", {{"SUBDIR/B.BIN", oldBackup()}}, {}, {"rename-error:nth:2,once"},
                   R"(1 Enter "SUBDIR\B.BIN" Enter y y)", failedMessage,
                   {{"SUBDIR/B.BIN", oldBackup()}}},
        // A drive and no directory: both copies stay in the current one.
        BackupCase{"OnTheDrive", {{"B.BIN", oldBackup()}}, {}, {"rename-error:b.bin"},
                   R"(1 Enter "C:B.BIN" Enter y y)", failedMessage,
                   {{newCopy, part()}, {asideCopy, oldBackup()}}},
        // Two names a DOS disk cannot hold side by side: neither is touched.
        BackupCase{"TwoCaseVariants", {{"backup.bin", oldBackup()}, {"BACKUP.BIN", otherFile}}, {},
                   {}, R"(1 Enter "backup.bin" Enter y)", failedMessage, bothVariants},
        BackupCase{"TwoCaseVariantsAnsweredYesTwice",
                   {{"backup.bin", oldBackup()}, {"BACKUP.BIN", otherFile}}, {}, {},
                   R"(1 Enter "backup.bin" Enter y y)", "", bothVariants},
        // The link is replaced by the new copy; the file it named stays.
        BackupCase{"SymlinkAsTheName", {{"SUBDIR/REAL.BIN", oldBackup()}},
                   {{"LINK.BIN", "SUBDIR/REAL.BIN"}}, {}, R"(1 Enter "LINK.BIN" Enter y y)",
                   doneMessage, {{"LINK.BIN", part()}, {"SUBDIR/REAL.BIN", oldBackup()}}},
        // The link goes aside and back; the new copy goes, not what the link names.
        BackupCase{"SymlinkAsTheNameRenamedBack", {{"SUBDIR/REAL.BIN", oldBackup()}},
                   {{"LINK.BIN", "SUBDIR/REAL.BIN"}}, {"rename-error:link.bin,once"},
                   R"(1 Enter "LINK.BIN" Enter y y)", failedMessage,
                   {{"SUBDIR/REAL.BIN", oldBackup()}}, {{"LINK.BIN", "SUBDIR/REAL.BIN"}}},
        // A link out of the disk folder is not there, and no file is made
        // under its name: the new copy goes, the link and what it names stay.
        BackupCase{"SymlinkLeadingOutside", {}, {{"OUT.BIN", "../OUTSIDE.BIN"}}, {},
                   R"(1 Enter "OUT.BIN" Enter y)", failedMessage, {},
                   {{"OUT.BIN", "../OUTSIDE.BIN"}}},
        // No two reads agree: the old backup is not even asked whether DOS
        // would write it, nor is anything renamed or deleted.
        replacing("FlakyAndEveryDeleteFails", {"flaky@4096:0", "delete-error:*"}, notMadeMessage,
                  oldKept),
    };
    for (BackupCase& c : misreadCases(true)) cases.push_back(std::move(c));
    return cases;
}

// ------------------------------------------------------------ the run and its judgement

inline scenario::Scenario caseScenario(const BackupCase& c) {
    scenario::Scenario s;
    s.board.flash = part();
    for (const std::string& fault : c.faults) sim::addFault(s.board, s.diskFaults, fault);
    s.files = c.files;
    s.links = c.links;
    s.directories = {"SUBDIR"};
    s.keys = std::string(scenario::acceptRiskKeys) + " " + c.keys;
    return s;
}

// The backup's name as a path in the disk folder: the name typed, without
// its drive, with DOS's separators as the host's.
inline std::string backupPath(const BackupCase& c) {
    const size_t open = c.keys.find('"');
    std::string path = c.keys.substr(open + 1, c.keys.find('"', open + 1) - open - 1);
    if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);
    for (char& ch : path)
        if (ch == '\\') ch = '/';
    return path;
}

inline bool isCompleteBackup(const Bytes& bytes) { return bytes == part() || bytes == oldBackup(); }

// The file the backup's name leads to afterwards (through a link the name
// still is), or none.
inline std::string namedPath(const BackupCase& c, const scenario::Outcome& o) {
    std::string path = backupPath(c);
    if (auto link = o.links.find(path); link != o.links.end()) path = link->second;
    return path;
}

inline const Bytes* underTheName(const BackupCase& c, const scenario::Outcome& o) {
    auto file = o.files.find(namedPath(c, o));
    return file == o.files.end() ? nullptr : &file->second;
}

// Where a complete backup, old or new, lies afterwards: "name" under the
// backup's name, "beside" only under another name, "none" nowhere.
inline std::string completeBackupPlace(const BackupCase& c, const scenario::Outcome& o) {
    if (const Bytes* named = underTheName(c, o); named && isCompleteBackup(*named)) return "name";
    const std::string path = namedPath(c, o);
    for (const auto& [name, bytes] : o.files)
        if (name != path && isCompleteBackup(bytes)) return "beside";
    return "none";
}

inline bool hadOldBackup(const BackupCase& c) {
    for (const scenario::DiskFile& f : c.files)
        if (f.bytes == oldBackup()) return true;
    return false;
}

// Why the outcome is not what the case must give, the panel aside (each
// caller reads the screen its own way); empty when it is.
inline std::string problemOf(const BackupCase& c, const scenario::Outcome& o) {
    const sim::RunResult& r = o.result;
    if (r.end != sim::RunEnd::waitingKey)
        return std::string("ended in ") + sim::runEndName(r.end);
    if (!r.violations.empty()) return "violation: " + r.violations.front();
    if (r.flash != part() || r.counts.programmed != 0 || !r.counts.eraseAddresses.empty())
        return "the part was written";
    if (hadOldBackup(c) && completeBackupPlace(c, o) == "none") return "no complete backup is left";
    if (const Bytes* named = underTheName(c, o); named && !isCompleteBackup(*named))
        return std::to_string(named->size()) + " bytes of no backup under the name";
    for (const auto& [name, bytes] : o.files) {
        auto expected = c.expectedFiles.find(name);
        if (expected == c.expectedFiles.end()) return name + " should not be there";
        if (expected->second != bytes)
            return name + " holds " + std::to_string(bytes.size()) + " other bytes";
    }
    for (const auto& [name, bytes] : c.expectedFiles)
        if (!o.files.count(name)) return name + " is missing";
    if (o.links != c.expectedLinks) {
        std::string held = "the links are";
        for (const auto& [name, target] : o.links) held += " " + name + " -> " + target;
        return o.links.empty() ? "no link is left" : held;
    }
    return {};
}

}  // namespace backupcases
