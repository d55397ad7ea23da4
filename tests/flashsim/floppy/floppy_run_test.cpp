// SPDX-License-Identifier: GPL-2.0-or-later
// flashsim --floppy: the board run on a floppy image as drive A:, on both
// targets, with the guide's A:\ names; what the image holds afterwards is read
// with mtools and must be exactly what the runs left, the same on both.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/floppies.h"
#include "support/temp_folder.h"
#include "support/two_targets.h"
#include "support/host_files.h"

namespace fs = std::filesystem;
using floppies::Bytes;
using Files = std::map<std::string, Bytes>;

namespace {

using support::builtTool;
const std::string accept = "o +k +Enter ";

using support::slurp;

// The two targets, as the words that choose one.
std::vector<std::string> targetOptions() {
    std::vector<std::string> chosen{""};
    if (scenario::emulatedTargetAvailable()) chosen.push_back("--exe " + scenario::flashldrExe().string());
    return chosen;
}

struct Ran {
    int status = -1;
    std::string screen;
};

class FloppyRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(tool("--demo-disk " + (dir / "demo").string()), 0);
        ASSERT_EQ(tool("--flash-out " + (dir / "demo.bin").string() + " --disk " + dir.string() +
                       " --keys ''"),
                  0);
    }

    int tool(const std::string& args) const {
        const int status = std::system((builtTool.string() + " " + args + " </dev/null >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The same, with what the tool said on standard error.
    int tool(const std::string& args, std::string& said) const {
        const fs::path err = dir / "stderr.txt";
        const int status = std::system(
            (builtTool.string() + " " + args + " </dev/null >/dev/null 2>" + err.string()).c_str());
        said = slurp(err);
        fs::remove(err);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // What a folder holds, by name.
    static std::vector<std::string> namesIn(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // One run of the board on the floppy; keys after the warning's.
    Ran board(const std::string& target, const fs::path& floppy, const std::string& keys,
              const std::string& more = "") const {
        const fs::path screen = dir / "screen.txt";
        fs::remove(screen);
        Ran ran;
        ran.status = tool(target + " --floppy " + floppy.string() + " " + more + " --screen " +
                          screen.string() + " --keys '" + accept + keys + "'");
        ran.screen = slurp(screen);
        return ran;
    }
    // A copy of the floppy for one target.
    fs::path copyFor(const fs::path& floppy, size_t target) const {
        const fs::path copy = dir / ("target" + std::to_string(target) + ".img");
        fs::copy_file(floppy, copy, fs::copy_options::overwrite_existing);
        return copy;
    }
    Bytes demoImage() const { return floppies::readHost(dir / "demo.bin"); }
    void expectBackupOnBothTargets(const fs::path& floppy, const std::string& keys,
                                   const std::string& backup, bool made);
    fs::path made(const std::string& args) const {
        const fs::path out = dir / "made.img";
        EXPECT_NE(tool("--make-floppy " + out.string() + " " + args), 1);
        return out;
    }
    support::TempFolder temp{"floppy-run"};
    fs::path dir = temp.path();
};

bool shows(const Ran& ran, const std::string& text) { return ran.screen.find(text) != std::string::npos; }

// A Backup typed on a copy of the floppy for each target: made, the backup is
// the part and the image sound; not made, the disk-error panel over the image
// as it was. Both targets show the same screen.
void FloppyRun::expectBackupOnBothTargets(const fs::path& floppy, const std::string& keys,
                                          const std::string& backup, bool made) {
    std::vector<std::string> screens;
    const std::vector<std::string> chosen = targetOptions();
    for (size_t t = 0; t < chosen.size(); ++t) {
        SCOPED_TRACE(chosen[t].empty() ? "native" : "emulated");
        const fs::path image = copyFor(floppy, t);
        Ran ran = board(chosen[t], image, keys);
        EXPECT_EQ(ran.status, 0);
        if (made) {
            EXPECT_TRUE(shows(ran, "Backup completed successfully.")) << ran.screen;
            EXPECT_EQ(floppies::file(image, backup), demoImage());
            EXPECT_TRUE(floppies::sound(image));
        } else {
            EXPECT_TRUE(shows(ran, "Disk error.  Backup file not generated.")) << ran.screen;
            EXPECT_EQ(floppies::readHost(image), floppies::readHost(floppy));
        }
        screens.push_back(ran.screen);
    }
    if (screens.size() == 2) {
        EXPECT_EQ(screens[0], screens[1]);
    }
}


// The guide's steps on the floppy --make-floppy wrote: Backup, Backup over it,
// Verify, Upload, each with A:\ names, and the image after each run.
TEST_F(FloppyRun, TheGuidesStepsOnAFloppy) {
    const fs::path floppy = made((dir / "demo" / "NEWBIOS.BIN").string());
    const Files fresh = floppies::files(floppy);
    ASSERT_EQ(fresh.size(), 3u);
    std::vector<std::string> screens[2];
    std::vector<Files> after[2];
    const std::vector<std::string> chosen = targetOptions();
    for (size_t t = 0; t < chosen.size(); ++t) {
        SCOPED_TRACE(chosen[t].empty() ? "native" : "emulated");
        const fs::path image = copyFor(floppy, t);
        const std::string boardDir = "--board " + (dir / ("board" + std::to_string(t))).string();

        Ran ran = board(chosen[t], image, "Enter \"A:\\BACKUP.BIN\" Enter y", boardDir);
        EXPECT_EQ(ran.status, 0);
        EXPECT_TRUE(shows(ran, "Backup completed successfully.")) << ran.screen;
        Files expected = fresh;
        expected["BACKUP.BIN"] = demoImage();
        EXPECT_EQ(floppies::files(image), expected);
        screens[t].push_back(ran.screen);
        after[t].push_back(floppies::files(image));

        ran = board(chosen[t], image, "Enter \"A:\\BACKUP.BIN\" Enter y y", boardDir);
        EXPECT_TRUE(shows(ran, "Backup completed successfully.")) << ran.screen;
        EXPECT_EQ(floppies::files(image), expected);
        screens[t].push_back(ran.screen);

        const Bytes before = floppies::readHost(image);
        ran = board(chosen[t], image, "2 Enter \"A:\\BACKUP.BIN\" Enter y", boardDir);
        EXPECT_TRUE(shows(ran, "Flash compared OK with backup file.")) << ran.screen;
        EXPECT_EQ(floppies::readHost(image), before) << "a run that changed nothing rewrote the image";
        screens[t].push_back(ran.screen);

        ran = board(chosen[t], image, "3 Enter \"A:\\NEWBIOS.BIN\" Enter y", boardDir);
        EXPECT_TRUE(shows(ran, "Success.  The new BIOS is installed in Flash.")) << ran.screen;
        EXPECT_EQ(floppies::readHost(dir / ("board" + std::to_string(t)) / "flash.bin"),
                  floppies::readHost(dir / "demo" / "NEWBIOS.BIN"));
        EXPECT_EQ(floppies::files(image), expected);
        screens[t].push_back(ran.screen);
    }
    if (chosen.size() == 2) {
        EXPECT_EQ(screens[0], screens[1]);
        EXPECT_EQ(after[0], after[1]);
    }
}

// A 360 KB boot floppy with room for one backup and not for a second copy:
// replacing the backup ends in the disk-error panel, and the old backup is
// there, whole, under its name; nothing else is left on the floppy. A
// read-only old backup (the image's attribute) is refused the same way.
TEST_F(FloppyRun, AFloppyTooFullForASecondCopy) {
    floppies::makeBootFloppy(dir / "dos.img", 360, 40 * 1024, 38 * 1024, 54 * 1024);
    const fs::path floppy = made((dir / "demo" / "TOPHALF.BIN").string() + " --boot-floppy " +
                                 (dir / "dos.img").string());
    std::vector<std::string> screens[2];
    const std::vector<std::string> chosen = targetOptions();
    for (size_t t = 0; t < chosen.size(); ++t) {
        SCOPED_TRACE(chosen[t].empty() ? "native" : "emulated");
        const fs::path image = copyFor(floppy, t);
        Ran ran = board(chosen[t], image, "Enter \"A:\\BACKUP.BIN\" Enter y");
        ASSERT_TRUE(shows(ran, "Backup completed successfully.")) << ran.screen;
        const Files one = floppies::files(image);
        ASSERT_EQ(one.at("BACKUP.BIN"), demoImage());

        ran = board(chosen[t], image, "Enter \"A:\\BACKUP.BIN\" Enter y y");
        EXPECT_TRUE(shows(ran, "Disk error.  Backup file not generated.")) << ran.screen;
        EXPECT_EQ(floppies::files(image), one);
        screens[t].push_back(ran.screen);

        floppies::mark(image, "BACKUP.BIN", "+r");
        ran = board(chosen[t], image, "Enter \"A:\\BACKUP.BIN\" Enter y y", "--flash " +
                                                                          (dir / "demo" / "NEWBIOS.BIN").string());
        EXPECT_TRUE(shows(ran, "Disk error.  Backup file not generated.")) << ran.screen;
        EXPECT_EQ(floppies::files(image), one);
        EXPECT_TRUE(floppies::readOnly(image, "BACKUP.BIN"));
        screens[t].push_back(ran.screen);
    }
    if (chosen.size() == 2) {
        EXPECT_EQ(screens[0], screens[1]);
    }
}

// The drive letters: with --floppy, A: is the floppy and C: the --disk folder
// (and there is no C: without one); without --floppy there is no A:.
TEST_F(FloppyRun, DriveLetters) {
    const fs::path floppy = made((dir / "demo" / "TOPHALF.BIN").string());
    fs::create_directories(dir / "c");
    const std::string disk = "--disk " + (dir / "c").string();
    for (const std::string& target : targetOptions()) {
        SCOPED_TRACE(target.empty() ? "native" : "emulated");
        const fs::path image = copyFor(floppy, 0);
        Ran ran = board(target, image, "Enter \"C:\\ON-C.BIN\" Enter y", disk);
        EXPECT_TRUE(shows(ran, "Backup completed successfully.")) << ran.screen;
        EXPECT_EQ(floppies::readHost(dir / "c" / "ON-C.BIN"), demoImage());
        ran = board(target, image, "Enter \"NODRIVE.BIN\" Enter y", disk);
        EXPECT_TRUE(shows(ran, "Backup completed successfully.")) << ran.screen;
        EXPECT_EQ(floppies::files(image).count("NODRIVE.BIN"), 1u);
        ran = board(target, image, "Enter \"C:\\NO-C.BIN\" Enter y");
        EXPECT_TRUE(shows(ran, "Disk error.  Backup file not generated.")) << ran.screen;

        const fs::path screen = dir / "screen.txt";
        EXPECT_EQ(tool(target + " " + disk + " --screen " + screen.string() + " --keys '" + accept +
                       "Enter \"A:\\ON-A.BIN\" Enter y'"),
                  0);
        EXPECT_NE(slurp(screen).find("Disk error.  Backup file not generated."), std::string::npos);
        fs::remove_all(dir / "c");
        fs::create_directories(dir / "c");
    }
}

// The disk faults hold on the floppy: a write fault ends the backup in its
// disk-error panel, and the image keeps what the program left (no backup);
// a fault on the same name on drive C: leaves the floppy's file alone.
TEST_F(FloppyRun, DiskFaultsStrikeOnTheFloppy) {
    const fs::path floppy = made((dir / "demo" / "TOPHALF.BIN").string());
    const Files fresh = floppies::files(floppy);
    std::vector<std::string> screens;
    for (const std::string& target : targetOptions()) {
        SCOPED_TRACE(target.empty() ? "native" : "emulated");
        const fs::path image = copyFor(floppy, 0);
        Ran ran = board(target, image, "Enter \"A:\\BACKUP.BIN\" Enter y", "--fault 'write-error:*@65536'");
        EXPECT_TRUE(shows(ran, "Disk error.  Backup file not generated.")) << ran.screen;
        EXPECT_EQ(floppies::files(image), fresh);
        screens.push_back(ran.screen);
        ran = board(target, image, "Enter \"A:\\BACKUP.BIN\" Enter y", "--fault critical:C:\\BACKUP.BIN");
        EXPECT_TRUE(shows(ran, "Backup completed successfully.")) << ran.screen;
    }
    if (screens.size() == 2) {
        EXPECT_EQ(screens[0], screens[1]);
    }
}

// A file that is no floppy image stops the run before it starts.
TEST_F(FloppyRun, NotAFloppyImage) {
    std::ofstream(dir / "junk.img") << "not a FAT floppy";
    EXPECT_EQ(tool("--floppy " + (dir / "junk.img").string() + " --keys ''"), 2);
    EXPECT_EQ(tool("--floppy " + (dir / "missing.img").string() + " --keys ''"), 2);
    EXPECT_EQ(slurp(dir / "junk.img"), "not a FAT floppy");
}

// A read-only image is a write-protected floppy from the first call, for
// root too: the backup ends in the program's disk-error panel and the run
// ends as any run does, the image as it was; reading it works as ever.
TEST_F(FloppyRun, AReadOnlyImageIsAWriteProtectedFloppy) {
    const fs::path floppy = made((dir / "demo" / "TOPHALF.BIN").string());
    const Bytes before = floppies::readHost(floppy);
    fs::permissions(floppy, fs::perms::owner_read | fs::perms::group_read);
    std::vector<std::string> screens;
    for (const std::string& target : targetOptions()) {
        SCOPED_TRACE(target.empty() ? "native" : "emulated");
        Ran ran = board(target, floppy, "Enter \"A:\\BACKUP.BIN\" Enter y");
        EXPECT_EQ(ran.status, 0);
        EXPECT_TRUE(shows(ran, "Disk error.  Backup file not generated.")) << ran.screen;
        screens.push_back(ran.screen);
        ran = board(target, floppy, "2 Enter \"A:\\TOPHALF.BIN\" Enter y");
        EXPECT_EQ(ran.status, 0);
        EXPECT_TRUE(shows(ran, "Flash compared OK with backup file.") ||
                    shows(ran, "does NOT match")) << ran.screen;
        EXPECT_EQ(floppies::readHost(floppy), before);
        EXPECT_EQ(fs::status(floppy).permissions(), fs::perms::owner_read | fs::perms::group_read);
    }
    if (screens.size() == 2) {
        EXPECT_EQ(screens[0], screens[1]);
    }
}

// One run at a time on a floppy image: a second would lay its changes over
// the first's.
TEST_F(FloppyRun, AFloppyInUseIsRefused) {
    const fs::path floppy = made((dir / "demo" / "TOPHALF.BIN").string());
    const Bytes before = floppies::readHost(floppy);
    const int held = ::open(floppy.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_EQ(board("", floppy, "Enter \"A:\\BACKUP.BIN\" Enter y").status, 2);
    ::close(held);
    EXPECT_EQ(floppies::readHost(floppy), before);
}

}  // namespace

namespace {

const std::string overwriteQuestion = "Backup file already exists.  Overwrite? (y/n)";

// A file another system wrote under a long name is there under its short
// name, as on MS-DOS 5 and 6: Verify finds it, a Backup onto that name asks
// before it writes over it, and "n" leaves the floppy as it was; "y" replaces
// it, and the long name of a file the run did not touch stays.
TEST_F(FloppyRun, ALongNamedFileIsThereUnderItsShortName) {
    const fs::path floppy = dir / "long.img";
    floppies::format(floppy, 1440);
    floppies::put(floppy, "longname1.bin", Bytes(demoImage().size(), 0x5A));
    floppies::put(floppy, "untouchedlongname.txt", std::string("kept"));
    std::vector<std::string> screens[2];
    const std::vector<std::string> chosen = targetOptions();
    for (size_t t = 0; t < chosen.size(); ++t) {
        SCOPED_TRACE(chosen[t].empty() ? "native" : "emulated");
        const fs::path image = copyFor(floppy, t);
        const Bytes before = floppies::readHost(image);
        Ran ran = board(chosen[t], image, "2 Enter \"A:\\LONGNA~1.BIN\" Enter y");
        EXPECT_TRUE(shows(ran, "Failure!  Backup file does NOT match Flash image.")) << ran.screen;
        screens[t].push_back(ran.screen);

        ran = board(chosen[t], image, "Enter \"A:\\LONGNA~1.BIN\" Enter y");
        EXPECT_TRUE(shows(ran, overwriteQuestion)) << ran.screen;
        ran = board(chosen[t], image, "Enter \"A:\\LONGNA~1.BIN\" Enter y n");
        EXPECT_EQ(floppies::readHost(image), before) << "a backup written over the file unasked";
        screens[t].push_back(ran.screen);

        ran = board(chosen[t], image, "Enter \"A:\\LONGNA~1.BIN\" Enter y y");
        EXPECT_TRUE(shows(ran, "Backup completed successfully.")) << ran.screen;
        EXPECT_EQ(floppies::files(image).at("LONGNA~1.BIN"), demoImage());
        const std::vector<std::string> names = floppies::ownNames(image);
        EXPECT_NE(std::find(names.begin(), names.end(), "untouchedlongname.txt"), names.end());
        EXPECT_TRUE(floppies::sound(image));
        screens[t].push_back(ran.screen);
    }
    if (chosen.size() == 2) {
        EXPECT_EQ(screens[0], screens[1]);
    }
}

// The root directory's fixed number of entries. The first backup takes one
// (a fresh name, renamed where it stands); replacing one takes two, the new
// copy and the old one's name aside. Where DOS would find no free entry the
// program shows its disk-error panel and the image stays byte for byte.
struct RootCase {
    const char* name;
    int kilobytes;
    int slotsLeft;
    bool oldBackup;
    bool made;
    const char* longName = nullptr;  // a file's, whose entries (one for each 13 characters) count too
};

class FullRoot : public FloppyRun, public ::testing::WithParamInterface<RootCase> {};

TEST_P(FullRoot, BackupAsDosWouldDoIt) {
    const RootCase& c = GetParam();
    const fs::path floppy = dir / "root.img";
    floppies::format(floppy, c.kilobytes);
    if (c.oldBackup) floppies::put(floppy, "BACKUP.BIN", Bytes(demoImage().size(), 0x5A));
    if (c.longName) floppies::put(floppy, c.longName, std::string("long"));
    floppies::fillRootDirectory(floppy, c.slotsLeft);
    const std::string keys = std::string("Enter \"A:\\BACKUP.BIN\" Enter y") + (c.oldBackup ? " y" : "");
    ASSERT_NO_FATAL_FAILURE(expectBackupOnBothTargets(floppy, keys, "BACKUP.BIN", c.made));
}

INSTANTIATE_TEST_SUITE_P(
    Floppies, FullRoot,
    ::testing::Values(RootCase{"Full144", 1440, 0, false, false}, RootCase{"OneLeft144", 1440, 1, false, true},
                      RootCase{"OneLeftReplacing144", 1440, 1, true, false},
                      RootCase{"TwoLeftReplacing144", 1440, 2, true, true},
                      RootCase{"Full720", 720, 0, false, false},
                      RootCase{"FullWithALongName", 1440, 0, false, false, "a-rather-long-file-name.bin"},
                      RootCase{"OneLeftWithALongName", 1440, 1, false, true, "a-rather-long-file-name.bin"},
                      RootCase{"OneLeftReplacing720", 720, 1, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An image that is no sound FAT12 floppy is refused before the run: exit 2,
// a message naming the user's file, the file as it was and nothing beside it.
struct Damage {
    const char* name;
    void (*apply)(const fs::path& image);
};

// The fixture's floppy: 1.44 MB, one reserved sector, two FATs of nine
// sectors, the root directory at sector 19; A.BIN and B.BIN its first entries.
constexpr size_t sectorBytes = 512, secondFat = 10 * sectorBytes, rootDirectory = 19 * sectorBytes;
constexpr size_t startCluster = 26;  // in a directory entry

void patch(const fs::path& image, size_t at, const Bytes& bytes) {
    Bytes all = floppies::readHost(image);
    std::copy(bytes.begin(), bytes.end(), all.begin() + static_cast<std::ptrdiff_t>(at));
    floppies::writeHost(image, all);
}

const Damage damages[] = {
    {"Truncated", [](const fs::path& image) { fs::resize_file(image, 1000000); }},
    {"LongerThanItsGeometry", [](const fs::path& image) { fs::resize_file(image, 1474560 + 512); }},
    {"FatCopiesDiffer", [](const fs::path& image) { patch(image, secondFat + 7, {0x12}); }},
    // Cluster 2, A.BIN's first, points at cluster 3000, beyond the image's 2848.
    {"ChainBeyondTheImage",
     [](const fs::path& image) {
         for (size_t fat : {sectorBytes, secondFat}) patch(image, fat + 3, {0xB8, 0x0B});
     }},
    {"CrossLinked",
     [](const fs::path& image) {
         const Bytes all = floppies::readHost(image);
         const size_t a = rootDirectory + startCluster;
         patch(image, rootDirectory + 32 + startCluster, {all[a], all[a + 1]});
     }},
    {"DirectoryUnreadable", [](const fs::path& image) { patch(image, rootDirectory, Bytes(512, 0x41)); }},
    {"Fat16",
     [](const fs::path& image) {
         fs::remove(image);
         ASSERT_EQ(std::system(("mkfs.fat -F 16 -s 1 -C " + image.string() + " 8192 >/dev/null 2>&1").c_str()), 0);
     }},
};

class DamagedImage : public FloppyRun, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedImage, IsRefusedAtStart) {
    const fs::path folder = dir / "floppy";
    fs::create_directories(folder);
    const fs::path image = folder / "damaged.img";
    floppies::format(image, 1440);
    floppies::put(image, "A.BIN", Bytes(3000, 0x11));
    floppies::put(image, "B.BIN", Bytes(5000, 0x22));
    GetParam().apply(image);
    const Bytes before = floppies::readHost(image);
    for (const std::string& target : targetOptions()) {
        SCOPED_TRACE(target.empty() ? "native" : "emulated");
        std::string said;
        EXPECT_EQ(tool(target + " --floppy " + image.string() + " --keys '" + accept +
                           "Enter \"A:\\BACKUP.BIN\" Enter y'",
                       said),
                  2);
        EXPECT_NE(said.find("the floppy image " + image.string() + " "), std::string::npos) << said;
        EXPECT_EQ(floppies::readHost(image), before);
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"damaged.img"});
    }
}

INSTANTIATE_TEST_SUITE_P(Floppies, DamagedImage, ::testing::ValuesIn(damages),
                         [](const auto& info) { return std::string(info.param.name); });

// A boot sector's volume label that the root directory does not share is no
// fault to DOS (fsck.fat would mend it): the floppy is taken as it is.
TEST_F(FloppyRun, ALabelOnlyTheBootSectorHoldsIsNoFault) {
    constexpr size_t bootSectorLabel = 43;
    const fs::path image = dir / "label.img";
    floppies::format(image, 1440);
    patch(image, bootSectorLabel, Bytes{'O', 'T', 'H', 'E', 'R', ' ', ' ', ' ', ' ', ' ', ' '});
    Ran ran = board("", image, "Enter \"A:\\BACKUP.BIN\" Enter y");
    EXPECT_EQ(ran.status, 0);
    EXPECT_TRUE(shows(ran, "Backup completed successfully.")) << ran.screen;
    EXPECT_EQ(floppies::file(image, "BACKUP.BIN"), demoImage());
}

// A write-back run by root keeps the image's owner, group and mode.
TEST_F(FloppyRun, AWriteBackKeepsOwnerAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
    const fs::path floppy = made((dir / "demo" / "TOPHALF.BIN").string());
    constexpr uid_t someone = 65534;
    ASSERT_EQ(::chown(floppy.c_str(), someone, someone), 0);
    fs::permissions(floppy, fs::perms(0664));
    Ran ran = board("", floppy, "Enter \"A:\\BACKUP.BIN\" Enter y");
    EXPECT_TRUE(shows(ran, "Backup completed successfully.")) << ran.screen;
    struct stat st {};
    ASSERT_EQ(::stat(floppy.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, someone);
    EXPECT_EQ(st.st_gid, someone);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(floppies::files(floppy).at("BACKUP.BIN"), demoImage());
}

}  // namespace

namespace {

// An interactive run on a terminal of its own, killed by a signal once it
// holds its temporaries (the new image's copy beside the old, drive A:'s
// folder in the temporary folder): afterwards neither is there, and the
// image is as it was.
struct Kill {
    int signal;
    const char* name;
};

class KilledRun : public FloppyRun, public ::testing::WithParamInterface<Kill> {
protected:
    // Reads what the run draws, so that it never waits on a full terminal;
    // true once something came.
    bool drain(int master) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, pollMilliseconds) <= 0) return false;
        char chunk[4096];
        return ::read(master, chunk, sizeof chunk) > 0;
    }
    enum : int { pollMilliseconds = 50, pollLimit = 400 };  // 20 s, far beyond an unloaded host's need
};

TEST_P(KilledRun, LeavesNoTemporaryFile) {
    const fs::path folder = dir / "floppy", temporary = dir / "tmp";
    fs::create_directories(folder);
    fs::create_directories(temporary);
    const fs::path image = folder / "run.img";
    fs::copy_file(made((dir / "demo" / "TOPHALF.BIN").string()), image);
    const Bytes before = floppies::readHost(image);

    int master = -1;
    winsize size{};
    size.ws_row = 26;
    size.ws_col = 80;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("TMPDIR", temporary.c_str(), 1);
        ::setenv("TERM", "xterm", 1);
        ::execl(builtTool.c_str(), "flashsim", "--floppy", image.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bool drawn = false, holding = false;
    for (int i = 0; i < pollLimit && !(drawn && holding); ++i) {
        drawn |= drain(master);
        holding = namesIn(folder).size() == 2 && namesIn(temporary).size() == 1;
    }
    EXPECT_TRUE(drawn && holding) << "the run never started";
    // A hang-up comes as the terminal goes away; the run then ends as with F12.
    if (GetParam().signal == SIGHUP) {
        ::close(master);
        master = -1;
    }
    ::kill(child, GetParam().signal);
    int status = 0;
    for (int i = 0; i < pollLimit && ::waitpid(child, &status, WNOHANG) == 0; ++i)
        if (master < 0 || !drain(master)) std::this_thread::sleep_for(std::chrono::milliseconds(pollMilliseconds));
    if (master >= 0) ::close(master);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"run.img"});
    EXPECT_EQ(namesIn(temporary), std::vector<std::string>{});
    EXPECT_EQ(floppies::readHost(image), before);
}

INSTANTIATE_TEST_SUITE_P(Floppies, KilledRun,
                         ::testing::Values(Kill{SIGINT, "SIGINT"}, Kill{SIGTERM, "SIGTERM"}, Kill{SIGHUP, "SIGHUP"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A writable image on a host that cannot take its new copy is a
// write-protected floppy too, from the first call: a folder the user may not
// write in, a disk without room (here a file-size limit below the image's
// size). The backup ends in the disk-error panel, never a success the image
// cannot keep; the image is as it was and nothing is left beside it.
struct Host {
    const char* name;
    std::string (*prefix)(const fs::path& folder);  // how the tool is started
};

const Host hosts[] = {
    {"FolderNotWritable",
     [](const fs::path& folder) {
         if (::chown(folder.c_str(), 0, 0) != 0 || ::chown((folder / "run.img").c_str(), 65534, 65534) != 0)
             return std::string();
         return std::string("setpriv --reuid=65534 --regid=65534 --clear-groups ");
     }},
    {"NoRoomForTheNewImage",
     [](const fs::path&) { return std::string("sh -c 'trap \"\" XFSZ; ulimit -f 2000; exec \"$0\" \"$@\"' "); }},
};

class HostRefuses : public FloppyRun, public ::testing::WithParamInterface<Host> {};

TEST_P(HostRefuses, TheFloppyIsWriteProtected) {
    if (::geteuid() != 0) GTEST_SKIP() << "the cases are laid out by root";
    fs::permissions(dir, fs::perms(0755));  // another user reaches the floppy's folder
    const fs::path folder = dir / "floppy", temporary = dir / "tmp";
    fs::create_directories(folder);
    fs::create_directories(temporary);
    fs::permissions(temporary, fs::perms::all);
    const fs::path image = folder / "run.img";
    fs::copy_file(made((dir / "demo" / "TOPHALF.BIN").string()), image);
    const Bytes before = floppies::readHost(image);
    const std::string prefix = GetParam().prefix(folder);
    ASSERT_FALSE(prefix.empty());
    // The other user reads the executable from here: the build folder may
    // lie below a folder only root can enter (a clone in /root).
    const fs::path exe = dir / "FLASHLDR.EXE";
    std::vector<std::string> targets{""};
    if (scenario::emulatedTargetAvailable()) {
        fs::copy_file(scenario::flashldrExe(), exe);
        targets.push_back("--exe " + exe.string());
    }
    std::vector<std::string> screens;
    for (const std::string& target : targets) {
        SCOPED_TRACE(target.empty() ? "native" : "emulated");
        const fs::path screen = temporary / "screen.txt";
        const std::string command = "TMPDIR=" + temporary.string() + " " + prefix + builtTool.string() + " " +
                                    target + " --floppy " + image.string() + " --screen " + screen.string() +
                                    " --keys '" + accept + "Enter \"A:\\BACKUP.BIN\" Enter y'";
        const int status = std::system((command + " </dev/null >/dev/null 2>&1").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        const Ran ran{0, slurp(screen)};
        EXPECT_TRUE(shows(ran, "Disk error.  Backup file not generated.")) << ran.screen;
        screens.push_back(ran.screen);
        fs::remove(screen);
        EXPECT_EQ(floppies::readHost(image), before);
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"run.img"});
        EXPECT_EQ(namesIn(temporary), std::vector<std::string>{});
    }
    if (screens.size() == 2) {
        EXPECT_EQ(screens[0], screens[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Floppies, HostRefuses, ::testing::ValuesIn(hosts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A folder's entries lie in its clusters: SUB, one 512-byte cluster, full
// with 14 files. A backup into it takes a cluster for the folder before its
// own 256, as DOS takes it: with 256 free the backup does not fit and ends
// in the disk-error panel, the image unchanged; with 257 it is made.
struct FolderCase {
    const char* name;
    uint64_t freeClusters;
    bool made;
};

class FullFolder : public FloppyRun, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FullFolder, TakesAClusterForTheFolderFirst) {
    constexpr uint64_t clusterBytes = 512;
    const fs::path floppy = dir / "folder.img";
    floppies::format(floppy, 1440);
    floppies::makeFolder(floppy, "SUB");
    for (int i = 0; i < 14; ++i) floppies::put(floppy, "SUB/F" + std::to_string(i) + ".BIN", std::string("x"));
    const uint64_t free = floppies::freeBytes(floppy);
    floppies::put(floppy, "FILLER.BIN", Bytes(free - GetParam().freeClusters * clusterBytes, 0x33));
    ASSERT_EQ(floppies::freeBytes(floppy), GetParam().freeClusters * clusterBytes);
    ASSERT_NO_FATAL_FAILURE(expectBackupOnBothTargets(floppy, "Enter \"A:\\SUB\\BACKUP.BIN\" Enter y",
                                                      "SUB/BACKUP.BIN", GetParam().made));
}

INSTANTIATE_TEST_SUITE_P(Floppies, FullFolder,
                         ::testing::Values(FolderCase{"OneClusterShort", 256, false},
                                           FolderCase{"JustEnough", 257, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
