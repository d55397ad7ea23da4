// flashsim --floppy: the board run on a floppy image as drive A:, on both
// targets, with the guide's A:\ names; what the image holds afterwards is read
// with mtools and must be exactly what the runs left, the same on both.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/floppies.h"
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
        dir = fs::temp_directory_path() /
              ("floppy-run-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_EQ(tool("--demo-disk " + (dir / "demo").string()), 0);
        ASSERT_EQ(tool("--flash-out " + (dir / "demo.bin").string() + " --disk " + dir.string() +
                       " --keys ''"),
                  0);
    }
    void TearDown() override { fs::remove_all(dir); }

    int tool(const std::string& args) const {
        const int status = std::system((builtTool.string() + " " + args + " </dev/null >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    fs::path made(const std::string& args) const {
        const fs::path out = dir / "made.img";
        EXPECT_NE(tool("--make-floppy " + out.string() + " " + args), 1);
        return out;
    }
    fs::path dir;
};

bool shows(const Ran& ran, const std::string& text) { return ran.screen.find(text) != std::string::npos; }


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
