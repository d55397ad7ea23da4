// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>

#include "dos_fixture.h"
#include "support/case_names.h"
#include "platform/dos_bios.h"
#include "sim/services/bios.h"
#include "sim/board/board.h"
#include "sim/services/dos.h"
#include "sim/services/fault_option.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t buffer = 0x20000;  // a linear address in conventional memory
constexpr uint32_t breakSlot = 0x8C;
constexpr uint32_t criticalSlot = 0x90;
constexpr uint32_t programBreakHandler = 0x12340010;
constexpr uint32_t programCriticalHandler = 0x12340020;

struct FakeHandlers : HandlerCaller {
    std::vector<uint32_t> breakCalls, criticalCalls;
    bool goOn = true;
    uint8_t action = 3;
    bool breakHandlerSaysGoOn(uint32_t far) override {
        breakCalls.push_back(far);
        return goOn;
    }
    uint8_t criticalErrorAction(uint32_t far) override {
        criticalCalls.push_back(far);
        return action;
    }
};

struct Dos : ::testing::Test {
    testing::TempFolder tmp;
    fs::path root = tmp.path();
    Board board{BoardConfig{}};
    SimBios bios{board};
    FakeHandlers handlers;
    std::unique_ptr<SimDos> dos;

    void SetUp() override { boot(std::vector<DiskFault>{}); }
    // Faults as the --fault option spells them.
    void boot(const std::vector<std::string>& options) {
        BoardConfig config;
        std::vector<DiskFault> faults;
        for (const std::string& option : options) addFault(config, faults, option);
        boot(faults);
    }
    void boot(std::vector<DiskFault> faults) {
        dos = std::make_unique<SimDos>(board, bios, root, std::move(faults));
        dos->setHandlerCaller(&handlers);
        bios.powerOn(0x20, 3);
        dos->powerOnVectors();
    }
    void installHandlers() {
        std::memcpy(board.ram() + breakSlot, &programBreakHandler, 4);
        std::memcpy(board.ram() + criticalSlot, &programCriticalHandler, 4);
    }
    void putRam(const std::string& bytes) { std::memcpy(board.ram() + buffer, bytes.data(), bytes.size()); }
    std::string ram(size_t n) { return std::string(reinterpret_cast<char*>(board.ram() + buffer), n); }
    uint16_t open(const std::string& name) {
        DosAnswer a = dos->openRead(name);
        EXPECT_FALSE(a.failed) << name << " error " << a.value;
        return static_cast<uint16_t>(a.value);
    }
    uint16_t create(const std::string& name) {
        DosAnswer a = dos->createFile(name);
        EXPECT_FALSE(a.failed) << name << " error " << a.value;
        return static_cast<uint16_t>(a.value);
    }
    void makeReadOnly(const fs::path& p) { ::chmod(p.c_str(), 0444); }
};

bool isError(const DosAnswer& a, uint32_t error) { return a.failed && a.value == error; }

TEST_F(Dos, ErrorsAreTheDosNumbers) {
    fs::create_directory(root / "SUB");
    EXPECT_TRUE(isError(dos->openRead("missing.bin"), dosErrorFileNotFound));
    EXPECT_TRUE(isError(dos->openRead("nodir\\x.bin"), dosErrorPathNotFound));
    EXPECT_TRUE(isError(dos->openRead("sub"), dosErrorAccessDenied));
    EXPECT_TRUE(isError(dos->createFile("sub"), dosErrorAccessDenied));
    EXPECT_TRUE(isError(dos->deleteFile("sub"), dosErrorAccessDenied));
    EXPECT_TRUE(isError(dos->createFile("nodir\\x.bin"), dosErrorPathNotFound));
    EXPECT_TRUE(isError(dos->deleteFile("missing.bin"), dosErrorFileNotFound));
    for (uint16_t handle : {0, 4, 5, 19, 20, 0xFFFF}) {
        EXPECT_TRUE(isError(dos->readFile(handle, buffer, 1), dosErrorInvalidHandle)) << handle;
        EXPECT_TRUE(isError(dos->writeFile(handle, buffer, 1), dosErrorInvalidHandle)) << handle;
        EXPECT_TRUE(isError(dos->seek(handle, 2, 0), dosErrorInvalidHandle)) << handle;
        EXPECT_TRUE(isError(dos->closeFile(handle), dosErrorInvalidHandle)) << handle;
    }
    uint16_t h = create("a.bin");
    EXPECT_EQ(h, 5);
    EXPECT_FALSE(dos->closeFile(h).failed);
    EXPECT_TRUE(isError(dos->closeFile(h), dosErrorInvalidHandle));
}

TEST_F(Dos, FifteenFilesMayBeOpenAtOnce) {
    testing::writeHostFile(root / "F.BIN", "f");
    std::vector<uint16_t> handles;
    for (int i = 0; i < 15; ++i) handles.push_back(open("f.bin"));
    EXPECT_EQ(handles.front(), 5);
    EXPECT_EQ(handles.back(), 19);
    EXPECT_TRUE(isError(dos->openRead("f.bin"), dosErrorTooManyOpenFiles));
    EXPECT_TRUE(isError(dos->createFile("g.bin"), dosErrorTooManyOpenFiles));
    EXPECT_FALSE(fs::exists(root / "G.BIN"));
    dos->closeFile(9);
    EXPECT_EQ(open("f.bin"), 9);  // the lowest free handle comes back
}

TEST_F(Dos, CreateCutsAnExistingFileAndWritesComeFromRam) {
    testing::writeHostFile(root / "Backup.Bin", "old contents");
    uint16_t h = create("BACKUP.BIN");
    EXPECT_EQ(testing::readHostFile(root / "Backup.Bin"), "");
    putRam("new!");
    EXPECT_EQ(dos->writeFile(h, buffer, 4).value, 4u);
    EXPECT_EQ(dos->seek(h, 2, 0).value, 4u);
    dos->closeFile(h);
    EXPECT_EQ(testing::readHostFile(root / "Backup.Bin"), "new!");
    EXPECT_FALSE(fs::exists(root / "BACKUP.BIN") && !fs::equivalent(root / "BACKUP.BIN", root / "Backup.Bin"));

    h = create("fresh.bin");  // a new file takes the name upper-cased
    dos->closeFile(h);
    EXPECT_TRUE(fs::exists(root / "FRESH.BIN"));
}

TEST_F(Dos, ReadsAndSeeksGiveSizesAndShortCountsAtTheEnd) {
    testing::writeHostFile(root / "IMAGE.BIN", "0123456789");
    uint16_t h = open("image.bin");
    EXPECT_EQ(dos->seek(h, 2, 0).value, 10u);
    EXPECT_EQ(dos->seek(h, 0, 0).value, 0u);
    EXPECT_EQ(dos->readFile(h, buffer, 4).value, 4u);
    EXPECT_EQ(ram(4), "0123");
    EXPECT_EQ(dos->seek(h, 1, 2).value, 6u);
    EXPECT_EQ(dos->seek(h, 2, -1).value, 9u);
    EXPECT_EQ(dos->readFile(h, buffer, 32768).value, 1u);
    EXPECT_EQ(ram(1), "9");
    EXPECT_EQ(dos->readFile(h, buffer, 32768).value, 0u);
    EXPECT_TRUE(dos->seek(h, 3, 0).failed);
    EXPECT_TRUE(isError(dos->writeFile(h, buffer, 1), dosErrorAccessDenied));  // opened for reading
}

// Read only keeps a file's bytes, not its name: DOS renames it all the same.
TEST_F(Dos, ReadOnlyFilesRefuseCreateDeleteAndOpeningForWriting) {
    testing::writeHostFile(root / "RO.BIN", "keep");
    makeReadOnly(root / "RO.BIN");
    EXPECT_TRUE(isError(dos->createFile("ro.bin"), dosErrorAccessDenied));
    EXPECT_TRUE(isError(dos->deleteFile("ro.bin"), dosErrorAccessDenied));
    EXPECT_TRUE(isError(dos->openFile("ro.bin", 1), dosErrorAccessDenied));
    EXPECT_TRUE(isError(dos->openFile("ro.bin", 2), dosErrorAccessDenied));
    EXPECT_EQ(testing::readHostFile(root / "RO.BIN"), "keep");
    uint16_t h = open("ro.bin");  // reading is fine
    EXPECT_EQ(dos->readFile(h, buffer, 10).value, 4u);
    dos->closeFile(h);
    EXPECT_FALSE(dos->renameFile("ro.bin", "moved.bin").failed);
    EXPECT_EQ(testing::readHostFile(root / "MOVED.BIN"), "keep");
    EXPECT_TRUE(isError(dos->deleteFile("moved.bin"), dosErrorAccessDenied));
}

TEST_F(Dos, OpeningForWritingAloneLeavesTheBytes) {
    testing::writeHostFile(root / "W.BIN", "abcdef");
    uint16_t h = dos->openFile("w.bin", 1).value;
    EXPECT_TRUE(dos->readFile(h, buffer, 1).failed) << "opened for writing only";
    EXPECT_FALSE(dos->closeFile(h).failed);
    EXPECT_EQ(testing::readHostFile(root / "W.BIN"), "abcdef");
    EXPECT_TRUE(isError(dos->openFile("w.bin", 3), 0x0C)) << "no such access mode";
}

TEST_F(Dos, DiskFullWritesWhatFits) {
    boot({DiskFault{DiskFaultKind::diskFull, 40000, ""}});
    uint16_t h = create("big.bin");
    EXPECT_EQ(dos->writeFile(h, buffer, 32768).value, 32768u);
    EXPECT_EQ(dos->writeFile(h, buffer, 32768).value, 40000u - 32768u);
    EXPECT_EQ(dos->writeFile(h, buffer, 32768).value, 0u);
    EXPECT_FALSE(dos->writeFile(h, buffer, 32768).failed);
    dos->closeFile(h);
    EXPECT_EQ(fs::file_size(root / "BIG.BIN"), 40000u);
}

TEST_F(Dos, ShortReadStrikesTheFirstReadOfEachOpen) {
    boot({DiskFault{DiskFaultKind::shortRead, 0, "c:\\image.bin"}});
    testing::writeHostFile(root / "Image.Bin", std::string(100, 'x'));
    testing::writeHostFile(root / "OTHER.BIN", std::string(100, 'x'));
    for (int pass = 0; pass < 2; ++pass) {
        uint16_t h = open("IMAGE.BIN");
        EXPECT_EQ(dos->readFile(h, buffer, 50).value, 49u) << pass;
        EXPECT_EQ(dos->readFile(h, buffer, 50).value, 50u) << pass;
        dos->closeFile(h);
    }
    uint16_t other = open("other.bin");
    EXPECT_EQ(dos->readFile(other, buffer, 50).value, 50u);
}

TEST_F(Dos, ACriticalErrorFailsTheCallThroughTheProgramsHandler) {
    boot({DiskFault{DiskFaultKind::critical, 0, "backup.bin"}});
    // Without the program's handler, DOS's own is in the slot: the call fails too.
    EXPECT_TRUE(isError(dos->createFile("BACKUP.BIN"), dosErrorFailOnInt24));
    EXPECT_TRUE(handlers.criticalCalls.empty());
    installHandlers();
    EXPECT_TRUE(isError(dos->createFile("BACKUP.BIN"), dosErrorFailOnInt24));
    EXPECT_TRUE(isError(dos->openRead("backup.bin"), dosErrorFailOnInt24));
    EXPECT_EQ(handlers.criticalCalls, (std::vector<uint32_t>{programCriticalHandler, programCriticalHandler}));
    EXPECT_FALSE(fs::exists(root / "BACKUP.BIN"));
    EXPECT_FALSE(dos->createFile("other.bin").failed);
    EXPECT_EQ(board.ended(), RunEnd::running);
}

TEST_F(Dos, CtrlCGoesToTheBreakHandler) {
    testing::writeHostFile(root / "A.BIN", "a");
    installHandlers();
    bios.typeKey(0x2E03);
    bios.typeKey(0x1E61);
    EXPECT_FALSE(dos->openRead("a.bin").failed);  // the handler said go on
    EXPECT_EQ(handlers.breakCalls, std::vector<uint32_t>{programBreakHandler});
    EXPECT_EQ(bios.keysWaiting(), 1u);  // only the ^C was taken
    EXPECT_EQ(board.ended(), RunEnd::running);

    handlers.goOn = false;
    bios.readKey();
    bios.typeKey(0x2E03);
    EXPECT_TRUE(dos->openRead("a.bin").failed);
    EXPECT_EQ(board.ended(), RunEnd::exit);
}

TEST_F(Dos, CtrlCWithDossOwnHandlerEndsTheProgram) {
    bios.typeKey(0x2E03);
    EXPECT_TRUE(dos->createFile("a.bin").failed);
    EXPECT_FALSE(fs::exists(root / "A.BIN"));
    EXPECT_TRUE(handlers.breakCalls.empty());
    EXPECT_EQ(board.ended(), RunEnd::exit);
    EXPECT_EQ(board.exitCode(), 0);
}

TEST_F(Dos, UniqueFilesGetNewEightThreeNames) {
    fs::create_directory(root / "Sub");
    std::string first, second, third;
    DosAnswer a = dos->createUniqueFile("SUB\\", first);
    DosAnswer b = dos->createUniqueFile("c:\\sub", second);
    DosAnswer c = dos->createUniqueFile("", third);
    ASSERT_FALSE(a.failed || b.failed || c.failed);
    EXPECT_NE(a.value, b.value);
    ASSERT_EQ(first.size(), 4u + 8u);
    EXPECT_EQ(first.substr(0, 4), "SUB\\");
    EXPECT_EQ(second.substr(0, 7), "c:\\sub\\");
    EXPECT_NE(first.substr(4), second.substr(7));
    ASSERT_EQ(third.size(), 1u + 8u);  // DOS 5 and later: "" gets its '\', the root's
    EXPECT_EQ(third[0], '\\');
    EXPECT_TRUE(fs::exists(root / "Sub" / first.substr(4)));
    EXPECT_TRUE(fs::exists(root / third.substr(1)));
    std::string fourth;
    ASSERT_FALSE(dos->createUniqueFile("C:", fourth).failed);
    EXPECT_EQ(fourth.substr(0, 3), "C:\\");
    EXPECT_TRUE(fs::exists(root / fourth.substr(3)));
    std::string here, driveHere;  // the current directory, named so on every DOS
    ASSERT_FALSE(dos->createUniqueFile(".\\", here).failed);
    ASSERT_FALSE(dos->createUniqueFile("C:.\\", driveHere).failed);
    EXPECT_EQ(here.substr(0, 2), ".\\");
    EXPECT_EQ(driveHere.substr(0, 4), "C:.\\");
    EXPECT_TRUE(fs::exists(root / here.substr(2)));
    EXPECT_TRUE(fs::exists(root / driveHere.substr(4)));
    putRam("xy");
    EXPECT_EQ(dos->writeFile(static_cast<uint16_t>(a.value), buffer, 2).value, 2u);
    dos->closeFile(static_cast<uint16_t>(a.value));
    EXPECT_EQ(testing::readHostFile(root / "Sub" / first.substr(4)), "xy");
    EXPECT_FALSE(dos->openRead(first).failed);
    std::string none;
    EXPECT_TRUE(isError(dos->createUniqueFile("nodir\\", none), dosErrorPathNotFound));
    EXPECT_TRUE(isError(dos->createUniqueFile("..\\", none), dosErrorPathNotFound));
}

TEST_F(Dos, RenameMovesAFileButNeverOverAnother) {
    fs::create_directory(root / "SUB");
    testing::writeHostFile(root / "A.TMP", "a");
    testing::writeHostFile(root / "B.BIN", "b");
    EXPECT_TRUE(isError(dos->renameFile("a.tmp", "b.bin"), dosErrorAccessDenied));
    EXPECT_TRUE(isError(dos->renameFile("missing", "c.bin"), dosErrorFileNotFound));
    EXPECT_TRUE(isError(dos->renameFile("a.tmp", "nodir\\c.bin"), dosErrorPathNotFound));
    EXPECT_FALSE(dos->renameFile("a.tmp", "sub\\c.bin").failed);
    EXPECT_EQ(testing::readHostFile(root / "SUB" / "C.BIN"), "a");
    EXPECT_FALSE(fs::exists(root / "A.TMP"));
    EXPECT_EQ(testing::readHostFile(root / "B.BIN"), "b");
}

// Names that differ only in case cannot both be on a DOS disk: every call
// on such a name is refused and leaves both files as they were.
TEST_F(Dos, ANameMatchingTwoEntriesTouchesNeither) {
    testing::writeHostFile(root / "backup.bin", "lower");
    testing::writeHostFile(root / "BACKUP.BIN", "upper");
    testing::writeHostFile(root / "OTHER.BIN", "other");
    std::string unique;
    EXPECT_TRUE(isError(dos->openRead("Backup.Bin"), dosErrorAccessDenied));
    EXPECT_TRUE(isError(dos->openRead("backup.bin"), dosErrorAccessDenied));
    EXPECT_TRUE(isError(dos->createFile("BACKUP.BIN"), dosErrorAccessDenied));
    EXPECT_TRUE(isError(dos->deleteFile("backup.bin"), dosErrorAccessDenied));
    EXPECT_TRUE(isError(dos->renameFile("backup.bin", "moved.bin"), dosErrorAccessDenied));
    EXPECT_TRUE(isError(dos->renameFile("other.bin", "BACKUP.BIN"), dosErrorAccessDenied));
    EXPECT_EQ(testing::readHostFile(root / "backup.bin"), "lower");
    EXPECT_EQ(testing::readHostFile(root / "BACKUP.BIN"), "upper");
    EXPECT_EQ(testing::readHostFile(root / "OTHER.BIN"), "other");
    EXPECT_FALSE(fs::exists(root / "MOVED.BIN"));
}

// A link inside the folder reads as the file it names; delete and rename
// act on the link, never on that file.
TEST_F(Dos, DeleteAndRenameActOnASymlinkItself) {
    testing::writeHostFile(root / "SUBDIR" / "REAL.BIN", "real");
    fs::create_symlink("SUBDIR/REAL.BIN", root / "LINK.BIN");
    fs::create_symlink("SUBDIR/REAL.BIN", root / "SECOND.BIN");
    uint16_t h = open("link.bin");
    EXPECT_EQ(dos->readFile(h, buffer, 10).value, 4u);
    dos->closeFile(h);
    EXPECT_FALSE(dos->renameFile("link.bin", "moved.bin").failed);
    EXPECT_TRUE(fs::is_symlink(root / "MOVED.BIN"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "LINK.BIN")));
    EXPECT_FALSE(dos->deleteFile("moved.bin").failed);
    EXPECT_FALSE(dos->deleteFile("second.bin").failed);
    EXPECT_EQ(testing::readHostFile(root / "SUBDIR" / "REAL.BIN"), "real");
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator{}), 1);  // SUBDIR
}

// A link out of the folder is not there: found as a missing file is (2, and
// 3 as a folder on the way), never made into a file, neither it nor what it
// names touched.
TEST_F(Dos, ALinkLeadingOutsideIsNotThere) {
    const fs::path jail = root / "drive";  // the drive; root holds what lies outside it
    testing::writeHostFile(root / "SECRET.BIN", "outside");
    testing::writeHostFile(jail / "OTHER.BIN", "other");
    fs::create_symlink(root / "SECRET.BIN", jail / "OUT.BIN");
    fs::create_symlink(root / "NOTHING.BIN", jail / "GONE.BIN");
    fs::create_directory_symlink(root, jail / "OUTDIR");
    dos = std::make_unique<SimDos>(board, bios, jail, std::vector<DiskFault>{});
    for (const char* name : {"out.bin", "gone.bin", "missing.bin"}) {
        EXPECT_TRUE(isError(dos->openRead(name), dosErrorFileNotFound)) << name;
        EXPECT_TRUE(isError(dos->deleteFile(name), dosErrorFileNotFound)) << name;
        EXPECT_TRUE(isError(dos->renameFile(name, "moved.bin"), dosErrorFileNotFound)) << name;
    }
    EXPECT_TRUE(isError(dos->openRead("outdir\\secret.bin"), dosErrorPathNotFound));
    EXPECT_TRUE(isError(dos->openRead("nodir\\secret.bin"), dosErrorPathNotFound));
    for (const char* name : {"out.bin", "gone.bin"}) {
        EXPECT_TRUE(isError(dos->createFile(name), dosErrorAccessDenied)) << name;
        EXPECT_TRUE(isError(dos->renameFile("other.bin", name), dosErrorAccessDenied)) << name;
    }
    EXPECT_EQ(testing::readHostFile(root / "SECRET.BIN"), "outside");
    EXPECT_FALSE(fs::exists(root / "NOTHING.BIN"));
    EXPECT_TRUE(fs::is_symlink(jail / "OUT.BIN"));
    EXPECT_TRUE(fs::is_symlink(jail / "GONE.BIN"));
    EXPECT_EQ(testing::readHostFile(jail / "OTHER.BIN"), "other");
}

// A deleted file (or one cut by a create) gives its room back; a deleted
// link frees nothing.
TEST_F(Dos, DiskFullGetsRoomBackFromADelete) {
    testing::writeHostFile(root / "OLD.BIN", std::string(30000, 'o'));
    testing::writeHostFile(root / "CUT.BIN", std::string(1000, 'c'));
    testing::writeHostFile(root / "SUB" / "T.BIN", std::string(5000, 't'));
    fs::create_symlink("SUB/T.BIN", root / "LINK.BIN");
    boot({"disk-full:10000"});
    uint16_t h = create("new.bin");
    EXPECT_EQ(dos->writeFile(h, buffer, 32768).value, 10000u);
    EXPECT_FALSE(dos->deleteFile("link.bin").failed);
    EXPECT_EQ(dos->writeFile(h, buffer, 32768).value, 0u);
    EXPECT_FALSE(dos->deleteFile("old.bin").failed);
    EXPECT_EQ(dos->writeFile(h, buffer, 20000).value, 20000u);
    dos->closeFile(create("cut.bin"));
    EXPECT_EQ(dos->writeFile(h, buffer, 32768).value, 11000u);
    dos->closeFile(h);
    EXPECT_EQ(fs::file_size(root / "NEW.BIN"), 41000u);
}

// Which of three deletes (A, B, C) or three renames (A->X, B->Y, C->Z) each
// fault fails with error 5; the files of a failed call stay where they were.
struct CallFaultCase {
    const char* fault;
    bool rename;
    std::array<bool, 3> fails;
};

std::ostream& operator<<(std::ostream& out, const CallFaultCase& c) {
    return out << c.fault << (c.rename ? " on renames" : " on deletes");
}

class DosCallFaults : public Dos, public ::testing::WithParamInterface<CallFaultCase> {};

TEST_P(DosCallFaults, FailTheCallsTheyName) {
    const CallFaultCase& c = GetParam();
    boot({c.fault});
    const char* sources[] = {"A.BIN", "B.BIN", "C.BIN"};
    const char* targets[] = {"X.BIN", "Y.BIN", "Z.BIN"};
    for (const char* name : sources) testing::writeHostFile(root / name, name);
    for (size_t i = 0; i < 3; ++i) {
        DosAnswer a = c.rename ? dos->renameFile(sources[i], targets[i]) : dos->deleteFile(sources[i]);
        EXPECT_EQ(a.failed, c.fails[i]) << i;
        if (a.failed) {
            EXPECT_EQ(a.value, dosErrorAccessDenied) << i;
        }
        EXPECT_EQ(fs::exists(root / sources[i]), c.fails[i]) << i;
        EXPECT_EQ(fs::exists(root / targets[i]), c.rename && !c.fails[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DosCallFaults,
    ::testing::Values(CallFaultCase{"delete-error:b.bin", false, {false, true, false}},
                      CallFaultCase{"delete-error:*", false, {true, true, true}},
                      CallFaultCase{"delete-error:*,once", false, {true, false, false}},
                      CallFaultCase{"delete-error:nth:2", false, {false, true, false}},
                      CallFaultCase{"delete-error:x.bin", false, {false, false, false}},
                      CallFaultCase{"rename-error:y.bin", true, {false, true, false}},
                      CallFaultCase{"rename-error:b.bin", true, {false, false, false}},  // the source
                      CallFaultCase{"rename-error:*,once", true, {true, false, false}},
                      CallFaultCase{"rename-error:nth:3", true, {false, false, true}},
                      CallFaultCase{"delete-error:*", true, {false, false, false}}),
    [](const auto& info) { return support::caseName(::testing::PrintToString(info.param)); });

// Four writes of 32,768 bytes; the one that would take the file past N meets
// a write fault through the program's handler, and the file keeps what came before.
struct WriteFaultCase {
    const char* fault;
    int failingWrite;  // 0-based; 4: none
};

std::ostream& operator<<(std::ostream& out, const WriteFaultCase& c) { return out << c.fault; }

class DosWriteFaults : public Dos, public ::testing::WithParamInterface<WriteFaultCase> {};

TEST_P(DosWriteFaults, StrikeTheWriteThatGoesPastN) {
    boot({GetParam().fault});
    installHandlers();
    uint16_t h = create("b.bin");
    int failed = 4;
    for (int i = 0; i < 4 && failed == 4; ++i) {
        DosAnswer a = dos->writeFile(h, buffer, 32768);
        if (a.failed) {
            EXPECT_EQ(a.value, dosErrorFailOnInt24);
            failed = i;
        } else {
            EXPECT_EQ(a.value, 32768u);
        }
    }
    EXPECT_EQ(failed, GetParam().failingWrite);
    EXPECT_EQ(handlers.criticalCalls.size(), failed < 4 ? 1u : 0u);
    EXPECT_FALSE(dos->closeFile(h).failed);
    EXPECT_EQ(fs::file_size(root / "B.BIN"), 32768u * static_cast<unsigned>(failed));
}

INSTANTIATE_TEST_SUITE_P(Faults, DosWriteFaults,
                         ::testing::Values(WriteFaultCase{"write-error:B.BIN@0", 0},
                                           WriteFaultCase{"write-error:*@65536", 2},
                                           WriteFaultCase{"write-error:b.bin@65537", 2},
                                           WriteFaultCase{"write-error:*@131071", 3},
                                           WriteFaultCase{"write-error:*@131072", 4},
                                           WriteFaultCase{"write-error:other.bin@0", 4}),
                         [](const auto& info) { return support::caseName(info.param.fault); });

TEST_F(Dos, AWriteFaultOnceStrikesOnlyTheFirstWrite) {
    boot({"write-error:*@0,once"});
    uint16_t h = create("b.bin");
    EXPECT_TRUE(isError(dos->writeFile(h, buffer, 10), dosErrorFailOnInt24));
    EXPECT_EQ(dos->writeFile(h, buffer, 10).value, 10u);
}

// A close fault strikes only a file written since it was opened: the data of
// its last write is lost, and the handle is gone all the same.
TEST_F(Dos, ACloseFaultLosesTheLastWrite) {
    testing::writeHostFile(root / "READ.BIN", "r");
    boot({"close-error:*"});
    installHandlers();
    uint16_t h = create("b.bin");
    putRam("abcde");
    EXPECT_EQ(dos->writeFile(h, buffer, 3).value, 3u);
    EXPECT_EQ(dos->writeFile(h, buffer, 2).value, 2u);
    EXPECT_TRUE(isError(dos->closeFile(h), dosErrorFailOnInt24));
    EXPECT_EQ(handlers.criticalCalls.size(), 1u);
    EXPECT_TRUE(isError(dos->closeFile(h), dosErrorInvalidHandle));
    EXPECT_EQ(testing::readHostFile(root / "B.BIN"), "abc");
    EXPECT_FALSE(dos->closeFile(open("read.bin")).failed);
    EXPECT_FALSE(dos->closeFile(create("empty.bin")).failed);
    handlers.action = 2;  // abort
    h = create("c.bin");
    dos->writeFile(h, buffer, 1);
    EXPECT_TRUE(dos->closeFile(h).failed);
    EXPECT_EQ(board.ended(), RunEnd::exit);
}

TEST_F(Dos, NamesThatEscapeNeverTouchAHostFileOutside) {
    fs::path jail = root / "drive";
    fs::create_directory(jail);
    testing::writeHostFile(root / "x", "outside");
    fs::create_symlink(root / "x", jail / "link");
    dos = std::make_unique<SimDos>(board, bios, jail, std::vector<DiskFault>{});
    std::string unique;
    for (const char* name : {"..\\x", "C:\\..\\x", "D:\\x", "/etc/passwd", "\\\\server\\x", "link",
                             "..\\drive\\..\\x"}) {
        EXPECT_TRUE(dos->openRead(name).failed) << name;
        EXPECT_TRUE(dos->createFile(name).failed) << name;
        EXPECT_TRUE(dos->deleteFile(name).failed) << name;
        EXPECT_TRUE(dos->renameFile(name, "moved").failed) << name;
        EXPECT_TRUE(dos->renameFile("moved", name).failed) << name;
    }
    EXPECT_EQ(testing::readHostFile(root / "x"), "outside");
    EXPECT_EQ(std::distance(fs::directory_iterator(jail), fs::directory_iterator{}), 1);  // just the link
}

// A device opens and creates in every mode and folder; NUL reads nothing and
// takes every write; none is a host file, and none is deleted or renamed.
TEST_F(Dos, DevicesAreNeverHostFiles) {
    testing::writeHostFile(root / "A.BIN", "a");
    fs::create_directory(root / "SUB");
    for (const char* name : {"NUL", "nul.bin", "SUB\\NUL", "CON", "lpt1.txt", "CLOCK$"}) {
        for (uint8_t mode : {0, 1, 2}) {
            DosAnswer opened = dos->openFile(name, mode);
            ASSERT_FALSE(opened.failed) << name << " mode " << int(mode);
            const uint16_t h = static_cast<uint16_t>(opened.value);
            EXPECT_EQ(dos->deviceInformation(h).value & dosDeviceBit, dosDeviceBit) << name;
            EXPECT_EQ(dos->readFile(h, buffer, 100).value, 0u) << name;
            EXPECT_EQ(dos->writeFile(h, buffer, 0x8000).value, 0x8000u) << name;
            EXPECT_EQ(dos->seek(h, 2, 0).value, 0u) << name;
            EXPECT_FALSE(dos->closeFile(h).failed) << name;
        }
        const uint16_t created = create(name);
        EXPECT_EQ(dos->writeFile(created, buffer, 0x8000).value, 0x8000u) << name;
        EXPECT_FALSE(dos->closeFile(created).failed) << name;
        EXPECT_TRUE(isError(dos->deleteFile(name), dosErrorAccessDenied)) << name;
        EXPECT_TRUE(isError(dos->renameFile(name, "moved.bin"), dosErrorAccessDenied)) << name;
        EXPECT_TRUE(isError(dos->renameFile("a.bin", name), dosErrorAccessDenied)) << name;
    }
    EXPECT_EQ(dos->deviceInformation(open("nul")).value, 0x8084u);
    EXPECT_TRUE(isError(dos->openRead("nosuch\\NUL"), dosErrorPathNotFound));
    EXPECT_TRUE(isError(dos->openRead("NUL\\A.BIN"), dosErrorPathNotFound));
    std::string unique;
    EXPECT_TRUE(isError(dos->createUniqueFile("NUL\\", unique), dosErrorPathNotFound));
    EXPECT_EQ(testing::readHostFile(root / "A.BIN"), "a");
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator{}), 2);  // A.BIN and SUB
    EXPECT_TRUE(fs::is_empty(root / "SUB"));
}

// A file is on drive C: (2) and not written since it was opened (bit 6)
// until a write puts bytes in.
TEST_F(Dos, DeviceInformationOfAFileTellsItsDriveAndWrites) {
    const uint16_t h = create("a.bin");
    EXPECT_EQ(dos->deviceInformation(h).value, 0x42u);
    dos->writeFile(h, buffer, 4);
    EXPECT_EQ(dos->deviceInformation(h).value, 0x02u);
    dos->closeFile(h);
    EXPECT_TRUE(isError(dos->deviceInformation(h), dosErrorInvalidHandle));
}

// DOS reads every name in its 8.3 form: a long name reaches the file that
// form names, and a host file with a long name is outside DOS's view.
TEST_F(Dos, LongNamesReachTheirEightThreeFile) {
    testing::writeHostFile(root / "LONGNAME.BIN", "old");
    testing::writeHostFile(root / "longhostname.txt", "hidden");
    EXPECT_FALSE(dos->closeFile(open("longname1.bin")).failed);
    const uint16_t h = create("longname1.bin");
    putRam("new");
    dos->writeFile(h, buffer, 3);
    dos->closeFile(h);
    EXPECT_EQ(testing::readHostFile(root / "LONGNAME.BIN"), "new");
    EXPECT_FALSE(fs::exists(root / "LONGNAME1.BIN"));
    EXPECT_TRUE(isError(dos->openRead("longhostname.txt"), dosErrorFileNotFound));
    EXPECT_TRUE(isError(dos->openRead("two.dots.bin"), dosErrorFileNotFound));
    EXPECT_TRUE(isError(dos->createFile("two.dots.bin"), dosErrorFileNotFound));
    EXPECT_TRUE(isError(dos->renameFile("longname.bin", "a.b.c"), dosErrorFileNotFound));
    EXPECT_EQ(testing::readHostFile(root / "longhostname.txt"), "hidden");
}

TEST_F(Dos, EveryCallRefusesToRunWithInterruptsOff) {
    testing::writeHostFile(root / "A.BIN", "a");
    uint16_t h = open("a.bin");
    std::string unique;
    const std::pair<const char*, std::function<void(SimDos&)>> calls[] = {
        {"21h/3Dh", [](SimDos& d) { EXPECT_TRUE(d.openRead("a.bin").failed); }},
        {"21h/3Ch", [](SimDos& d) { EXPECT_TRUE(d.createFile("new.bin").failed); }},
        {"21h/3Fh", [h](SimDos& d) { EXPECT_TRUE(d.readFile(h, buffer, 1).failed); }},
        {"21h/40h", [h](SimDos& d) { EXPECT_TRUE(d.writeFile(h, buffer, 1).failed); }},
        {"21h/42h", [h](SimDos& d) { EXPECT_TRUE(d.seek(h, 2, 0).failed); }},
        {"21h/3Eh", [h](SimDos& d) { EXPECT_TRUE(d.closeFile(h).failed); }},
        {"21h/41h", [](SimDos& d) { EXPECT_TRUE(d.deleteFile("a.bin").failed); }},
        {"21h/5Ah", [&unique](SimDos& d) { EXPECT_TRUE(d.createUniqueFile("", unique).failed); }},
        {"21h/56h", [](SimDos& d) { EXPECT_TRUE(d.renameFile("a.bin", "b.bin").failed); }},
        {"21h/4Ch", [](SimDos& d) { d.exitProcess(0); }},
    };
    uint64_t count = 0;
    for (const auto& [name, call] : calls) {
        board.setInterrupts(false);
        call(*dos);
        board.setInterrupts(true);
        EXPECT_EQ(board.counts().dosCallsWithInterruptsOff, ++count) << name;
        EXPECT_EQ(board.violations().back(), std::string("DOS service ") + name + " called with interrupts off");
    }
    EXPECT_EQ(board.ended(), RunEnd::violation);
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator{}), 1);
    EXPECT_FALSE(dos->closeFile(h).failed);  // the handle was never closed
}

TEST_F(Dos, ExitEndsTheRunWithItsCode) {
    dos->exitProcess(7);
    EXPECT_EQ(board.ended(), RunEnd::exit);
    EXPECT_EQ(board.exitCode(), 7);
}

TEST_F(Dos, ThePspAndTheVectorsAtPowerOn) {
    dos->buildPsp(0x1000, 0x9FFF, sim::conventionalMemoryTop);
    const uint8_t* psp = board.ram() + 0x10000;
    EXPECT_EQ(psp[0], 0xCD);
    EXPECT_EQ(psp[1], 0x20);
    EXPECT_EQ(psp[2] | psp[3] << 8, 0x9FFF);
    for (uint8_t interrupt : {0x23, 0x24}) {
        uint32_t vector;
        std::memcpy(&vector, board.ram() + interrupt * 4, 4);
        EXPECT_EQ(vector, dos->originalVector(interrupt));
        EXPECT_NE(vector, 0u);
    }
    EXPECT_NE(dos->originalVector(0x23), dos->originalVector(0x24));
}


// The memory control blocks from the one below the PSP on, as MS-DOS chains
// them: each a signature ('M', or 'Z' for the last), its owner and its size
// in paragraphs after it, the next following right after.
TEST_F(Dos, TheMemoryChainBelowThePspReachesTheMemoryTop) {
    struct Block {
        char signature;
        uint16_t owner, size;
    };
    struct Case {
        const char* what;
        uint16_t top, memoryTop;
        std::vector<Block> chain;
    };
    const Case cases[] = {
        {"the whole of conventional memory", 0xA000, 0xA000, {{'Z', 0x1000, 0x9000}}},
        {"a block that ends below it", 0x5000, 0xA000, {{'M', 0x1000, 0x4000}, {'Z', 0, 0x4FFF}}},
        {"the upper-memory link", 0x9FFF, 0x9FFF, {{'M', 0x1000, 0x8FFF}, {'M', 8, 0x3000}, {'Z', 0, 0x0FFF}}},
        {"the link after a free block", 0x6000, 0x9FFF,
         {{'M', 0x1000, 0x5000}, {'M', 0, 0x3FFE}, {'M', 8, 0x3000}, {'Z', 0, 0x0FFF}}},
        {"a block past the memory top", 0xB000, 0xA000, {{'Z', 0x1000, 0xA000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(board.ram(), 0, 0x100000);
        dos->buildPsp(0x1000, c.top, c.memoryTop);
        EXPECT_EQ(board.ram()[0x10002] | board.ram()[0x10003] << 8, c.top);
        uint32_t segment = 0x0FFF;
        for (const Block& block : c.chain) {
            const uint8_t* mcb = board.ram() + segment * 16;
            EXPECT_EQ(mcb[0], block.signature) << std::hex << segment;
            EXPECT_EQ(mcb[1] | mcb[2] << 8, block.owner) << std::hex << segment;
            EXPECT_EQ(mcb[3] | mcb[4] << 8, block.size) << std::hex << segment;
            segment += 1 + block.size;
        }
    }
}

// A floppy in drive A:: the current drive, its room counted in whole clusters.
struct FloppyDos : Dos {
    testing::TempFolder floppyTmp;
    fs::path floppy = floppyTmp.path();
    // Drive A: with clusters of 512 bytes.
    FloppyDrive driveWith(uint64_t freeClusters, bool hardDisk = true) const {
        FloppyDrive drive;
        drive.root = floppy;
        drive.clusterBytes = 512;
        drive.freeClusters = freeClusters;
        drive.hardDisk = hardDisk;
        return drive;
    }
    void bootWithFloppy(uint64_t freeClusters, bool hardDisk = true) {
        bootWithFloppy(driveWith(freeClusters, hardDisk));
    }
    void bootWithFloppy(const FloppyDrive& drive) {
        dos = std::make_unique<SimDos>(board, bios, root, std::vector<DiskFault>{}, drive);
        dos->setHandlerCaller(&handlers);
        bios.powerOn(0x20, 3);
        dos->powerOnVectors();
    }
    uint32_t write(uint16_t h, size_t n) {
        putRam(std::string(n, 'x'));
        DosAnswer a = dos->writeFile(h, buffer, static_cast<uint16_t>(n));
        EXPECT_FALSE(a.failed);
        return a.value;
    }
};

TEST_F(FloppyDos, NamesWithoutADriveAreOnTheFloppy) {
    bootWithFloppy(100);
    dos->closeFile(create("A.BIN"));
    dos->closeFile(create("\\B.BIN"));
    dos->closeFile(create("a:\\C.BIN"));
    dos->closeFile(create("C:\\D.BIN"));
    EXPECT_TRUE(fs::exists(floppy / "A.BIN"));
    EXPECT_TRUE(fs::exists(floppy / "B.BIN"));
    // Device information names the drive a file is on: A: is 0, C: is 2.
    uint16_t onA = open("A.BIN"), onC = open("C:\\D.BIN");
    EXPECT_EQ(dos->deviceInformation(onA).value & 0x3F, 0u);
    EXPECT_EQ(dos->deviceInformation(onC).value & 0x3F, 2u);
    dos->closeFile(onA);
    dos->closeFile(onC);
    EXPECT_TRUE(fs::exists(floppy / "C.BIN"));
    EXPECT_TRUE(fs::exists(root / "D.BIN"));
    EXPECT_TRUE(isError(dos->createFile("B:\\E.BIN"), 3));
    EXPECT_TRUE(isError(dos->createFile("A:C:\\E.BIN"), 3));
    // A rename never moves a file to another drive.
    EXPECT_TRUE(isError(dos->renameFile("A:\\A.BIN", "C:\\A.BIN"), 0x11));
    std::string created;
    DosAnswer unique = dos->createUniqueFile("", created);
    ASSERT_FALSE(unique.failed);
    dos->closeFile(static_cast<uint16_t>(unique.value));
    EXPECT_TRUE(fs::exists(floppy / created.substr(1))) << created;
}

TEST_F(FloppyDos, AMachineWithoutAHardDiskHasNoDriveC) {
    bootWithFloppy(100, false);
    EXPECT_TRUE(isError(dos->createFile("C:\\D.BIN"), 3));
    EXPECT_TRUE(fs::is_empty(root));
}

// Three free clusters of 512 bytes: two one-byte files take two of them,
// so a third file gets one cluster's worth, though far more bytes are free.
TEST_F(FloppyDos, AFileTakesWholeClusters) {
    bootWithFloppy(3);
    uint16_t a = create("A.BIN"), b = create("B.BIN"), c = create("C.BIN");
    EXPECT_EQ(write(a, 1), 1u);
    EXPECT_EQ(write(b, 1), 1u);
    EXPECT_EQ(write(a, 511), 511u);  // the rest of its own cluster
    EXPECT_EQ(write(c, 1025), 512u);
    EXPECT_EQ(write(c, 1), 0u);
    dos->closeFile(a);
    dos->closeFile(b);
    dos->closeFile(c);
    // A deleted file gives its clusters back; drive C: has no such limit.
    ASSERT_FALSE(dos->deleteFile("A.BIN").failed);
    uint16_t d = create("D.BIN");
    EXPECT_EQ(write(d, 1024), 512u);
    dos->closeFile(d);
    uint16_t e = create("C:\\E.BIN");
    EXPECT_EQ(write(e, 4096), 4096u);
    dos->closeFile(e);
}

// A root directory of four entries, one taken by what the folder does not
// show (a long name) and one by SUB: A.BIN and B.BIN fill it. A file moved
// into the root would take one; a rename in place takes none; a delete gives
// one back. Each refusal is DOS's error 5, and makes nothing.
TEST_F(FloppyDos, TheRootDirectoryHoldsItsFixedNumberOfEntries) {
    fs::create_directories(floppy / "SUB");
    std::ofstream(floppy / "SUB" / "IN.BIN") << "x";
    FloppyDrive drive = driveWith(100);
    drive.rootEntries = 4;
    drive.rootEntriesHidden = 1;
    bootWithFloppy(drive);
    dos->closeFile(create("A.BIN"));
    dos->closeFile(create("B.BIN"));
    EXPECT_TRUE(isError(dos->createFile("C.BIN"), 5));
    std::string created;
    EXPECT_TRUE(isError(dos->createUniqueFile("A:\\", created), 5));
    EXPECT_TRUE(isError(dos->renameFile("SUB\\IN.BIN", "IN.BIN"), 5));
    EXPECT_FALSE(dos->renameFile("A.BIN", "C.BIN").failed);
    dos->closeFile(create("SUB\\MORE.BIN"));  // a folder's entries are not the root's
    dos->closeFile(create("C.BIN"));             // cutting a file is no new entry
    EXPECT_FALSE(dos->deleteFile("C.BIN").failed);
    dos->closeFile(create("D.BIN"));
    std::vector<fs::path> left(fs::directory_iterator(floppy), fs::directory_iterator{});
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<fs::path>{floppy / "B.BIN", floppy / "D.BIN", floppy / "SUB"}));
    EXPECT_TRUE(fs::exists(floppy / "SUB" / "IN.BIN"));
}

// A folder of one 512-byte cluster holds 16 entries, "." and ".." among
// them: with 14 files it is full, and a new one takes a free cluster for the
// folder first, out of the files' room; with no cluster free it fails (5).
TEST_F(FloppyDos, AFullFolderGrowsByAClusterOfTheFilesRoom) {
    fs::create_directories(floppy / "SUB");
    for (int i = 0; i < 14; ++i) std::ofstream(floppy / "SUB" / ("F" + std::to_string(i) + ".BIN"));
    FloppyDrive drive = driveWith(2);
    drive.folders[floppy / "SUB"] = FolderEntries{16, 2};
    bootWithFloppy(drive);
    const uint16_t a = create("SUB\\A.BIN");
    EXPECT_EQ(write(a, 1024), 512u) << "the folder took one of the two clusters";
    dos->closeFile(a);
    for (int i = 0; i < 15; ++i) dos->closeFile(create("SUB\\G" + std::to_string(i) + ".BIN"));
    EXPECT_TRUE(isError(dos->createFile("SUB\\H.BIN"), 5));
    EXPECT_FALSE(fs::exists(floppy / "SUB" / "H.BIN"));
    EXPECT_FALSE(dos->createFile("ROOT.BIN").failed) << "the root directory needs no cluster";
}

// A write-protected floppy: a call that would write it meets a critical
// error, through the program's handler, and changes nothing; one that fails
// before (a missing name) gives its own error; reading and opening for
// writing work; drive C: is not protected.
TEST_F(FloppyDos, AWriteProtectedFloppyFailsEveryWrite) {
    std::ofstream(floppy / "OLD.BIN") << "old";
    FloppyDrive drive = driveWith(100);
    drive.writeProtected = true;
    bootWithFloppy(drive);
    installHandlers();
    std::string created;
    const uint32_t critical = dosErrorFailOnInt24;
    EXPECT_TRUE(isError(dos->createFile("NEW.BIN"), critical));
    EXPECT_TRUE(isError(dos->createFile("OLD.BIN"), critical));
    EXPECT_TRUE(isError(dos->createUniqueFile("", created), critical));
    EXPECT_TRUE(isError(dos->deleteFile("OLD.BIN"), critical));
    EXPECT_TRUE(isError(dos->renameFile("OLD.BIN", "NEW.BIN"), critical));
    EXPECT_TRUE(isError(dos->deleteFile("MISSING.BIN"), 2));
    const DosAnswer opened = dos->openFile("OLD.BIN", 2);
    ASSERT_FALSE(opened.failed);
    putRam("new");
    EXPECT_TRUE(isError(dos->writeFile(static_cast<uint16_t>(opened.value), buffer, 3), critical));
    EXPECT_TRUE(isError(dos->writeFile(static_cast<uint16_t>(opened.value), buffer, 0), critical));
    EXPECT_FALSE(dos->readFile(static_cast<uint16_t>(opened.value), buffer, 3).failed);
    EXPECT_EQ(ram(3), "old");
    dos->closeFile(static_cast<uint16_t>(opened.value));
    EXPECT_EQ(handlers.criticalCalls.size(), 7u);
    dos->closeFile(create("C:\\ON-C.BIN"));
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(floppy), fs::directory_iterator()),
              std::vector<fs::path>{floppy / "OLD.BIN"});
    EXPECT_TRUE(fs::exists(root / "ON-C.BIN"));
}

}  // namespace
}  // namespace sim
