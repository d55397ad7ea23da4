// The board tool as users and scripts meet it: exit statuses, the board folder
// that survives an upload and its reset, the demo disk, the outputs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string tool = std::string(FLASHLDR_BINARY_DIR) + "/flashsim";

int run(const std::string& args) {
    int status = std::system((tool + " " + args + " >/dev/null 2>&1 </dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class FlashsimCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("flashsim-cli-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "disk");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string disk() const { return "--disk " + (dir / "disk").string(); }
    fs::path dir;
};

TEST_F(FlashsimCli, ExitStatusTellsHowTheRunEnded) {
    EXPECT_EQ(run(disk() + " --keys 'o +k +Enter 4 Enter'"), 0);            // exit
    EXPECT_EQ(run(disk() + " --keys 'o +k +Enter'"), 0);                    // waiting-key
    EXPECT_EQ(run(disk() + " --keys 'o +k +Enter' --max-steps 10"), 1);     // limit
    EXPECT_EQ(run(disk() + " --keys 'o' --part-id zz"), 2);
    EXPECT_EQ(run(disk() + " --keys 'NoSuchKey'"), 2);
    EXPECT_EQ(run(disk() + " --keys o --fault 'erase-error@0x20000'"), 2);
    EXPECT_EQ(run(disk() + " --no-such-option"), 2);
    std::ofstream(dir / "short.bin") << "too short";
    EXPECT_EQ(run(disk() + " --keys o --flash " + (dir / "short.bin").string()), 2);
    EXPECT_EQ(run(disk() + " --keys o --flash " + (dir / "missing.bin").string()), 2);
    EXPECT_EQ(run(disk() + " --keys-file " + (dir / "missing.keys").string()), 2);
    EXPECT_EQ(run(disk() + " --keys o --exe " + (dir / "missing.exe").string()), 2);
    EXPECT_EQ(run("--help"), 0);
}

TEST_F(FlashsimCli, HeadlessRunWithoutScriptOrTerminalIsRefused) {
    EXPECT_EQ(run(disk()), 2);
}

// An upload resets the machine; the board folder keeps the new part and the
// cleared CMOS, and the next run's Verify finds the uploaded image.
TEST_F(FlashsimCli, BoardFolderSurvivesAnUploadAndTheReset) {
    ASSERT_EQ(run("--demo-disk " + (dir / "disk").string()), 0);
    ASSERT_TRUE(fs::exists(dir / "disk" / "NEWBIOS.BIN"));
    std::string board = "--board " + (dir / "board").string();
    fs::path report = dir / "report.json";
    ASSERT_EQ(run(disk() + " " + board + " --report " + report.string() +
                  " --keys 'o +k +Enter 3 Enter \"NEWBIOS.BIN\" Enter y Space'"),
              0);
    nlohmann::json first = nlohmann::json::parse(slurp(report));
    EXPECT_EQ(first["end"], "reset");
    EXPECT_EQ(slurp(dir / "board" / "flash.bin"), slurp(dir / "disk" / "NEWBIOS.BIN"));
    std::string cmos = first["cmos"];
    EXPECT_EQ(cmos.substr(0x0E * 2, (0x32 - 0x0E) * 2), std::string((0x32 - 0x0E) * 2, '0'));

    fs::path screen = dir / "screen.txt";
    ASSERT_EQ(run(disk() + " " + board + " --screen " + screen.string() +
                  " --keys 'o +k +Enter 2 Enter \"NEWBIOS.BIN\" Enter y'"),
              0);
    EXPECT_NE(slurp(screen).find("Flash compared OK with backup file."), std::string::npos)
        << slurp(screen);
}

TEST_F(FlashsimCli, WritesScreenAttrsTraceFlashAndPicture) {
    fs::path out = dir / "out";
    fs::create_directories(out);
    ASSERT_EQ(run(disk() + " --keys 'o +k +Enter' --screen " + (out / "s").string() +
                  " --attrs " + (out / "a").string() + " --trace " + (out / "t").string() +
                  " --flash-out " + (out / "f").string() + " --screenshot " +
                  (out / "p.png").string()),
              0);
    std::string attrs = slurp(out / "a");
    EXPECT_EQ(attrs.size(), 25u * 161u);
    EXPECT_EQ(attrs.substr(11 * 161 + 38, 2), "20");  // the selected entry
    EXPECT_EQ(fs::file_size(out / "f"), 131072u);
    EXPECT_NE(slurp(out / "t").find("w8 0xFFFE0000 0x90"), std::string::npos);
    EXPECT_NE(slurp(out / "s").find("Zurari 28F001 Flash Loader Utility"), std::string::npos);
    EXPECT_EQ(slurp(out / "p.png").substr(1, 3), "PNG");
}

}  // namespace
