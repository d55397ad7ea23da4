// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "dos_fixture.h"
#include "sim/services/dos.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

// root/ holds the drive; outside/ is a neighbour no name may reach.
struct DosNames : ::testing::Test {
    testing::TempFolder tmp;
    fs::path root = tmp.path() / "root";
    fs::path outside = tmp.path() / "outside";

    void SetUp() override {
        testing::writeHostFile(root / "Upper.TXT", "u");
        testing::writeHostFile(root / "sub" / "Data.Bin", "d");
        testing::writeHostFile(outside / "secret", "s");
        fs::create_directory_symlink(outside, root / "link_out");
        fs::create_symlink(outside / "secret", root / "file_out");
        fs::create_symlink(outside / "nothing", root / "dangling");
        fs::create_directory_symlink("sub", root / "link_in");
        fs::create_symlink("sub/Data.Bin", root / "file_in");
        testing::writeHostFile(root / "twin.bin", "t");
        testing::writeHostFile(root / "TWIN.BIN", "T");
        testing::writeHostFile(root / "dup" / "x", "x");
        testing::writeHostFile(root / "LONGNAME.BIN", "8.3");
        testing::writeHostFile(root / "longname1.bin", "long");
        testing::writeHostFile(root / "longhostname.txt", "long");
        testing::writeHostFile(root / "two.dots.txt", "2");
        testing::writeHostFile(root / "DUP" / "x", "x");
    }
};

TEST_F(DosNames, NamesMapInsideTheFolderRegardlessOfCase) {
    const std::pair<const char*, const char*> table[] = {
        {"upper.txt", "Upper.TXT"},
        {"UPPER.TXT", "Upper.TXT"},
        {"C:\\SUB\\data.bin", "sub/Data.Bin"},
        {"c:/sub/DATA.BIN", "sub/Data.Bin"},
        {"\\sub\\data.bin", "sub/Data.Bin"},
        {"C:sub\\data.bin", "sub/Data.Bin"},
        {"sub\\.\\..\\upper.txt", "Upper.TXT"},
        {"new.bin", "NEW.BIN"},
        {"Sub\\New.Bin", "sub/NEW.BIN"},
        {"link_in\\data.bin", "sub/Data.Bin"},
        {"COM5", "COM5"},
        {"console.txt", "CONSOLE.TXT"},
        {"a long name.text", "A LONG N.TEX"},
        {"longname1.bin", "LONGNAME.BIN"},
        {"LONGNAME.BINARY", "LONGNAME.BIN"},
        {"longhost.txt", "LONGHOST.TXT"},
        {"trailing.", "TRAILING"},
        {"C:\\", ""},
    };
    const fs::path jail = fs::canonical(root);
    for (auto [name, host] : table) {
        MappedName m = mapDosName(root, name);
        ASSERT_TRUE(m.path) << name << " error " << m.error;
        EXPECT_EQ(*m.path, *host ? jail / host : jail) << name;
    }
}

TEST_F(DosNames, NamesThatLeaveTheFolderOrNameADeviceAreRefused) {
    const std::pair<const char*, uint16_t> table[] = {
        {"..\\..\\x", 3},        {"..\\outside\\secret", 3}, {"C:\\..\\x", 3},     {"sub\\..\\..\\x", 3},
        {"D:\\x", 3},            {"d:x", 3},                 {"/etc/passwd", 3},   {"\\\\server\\x", 3},
        {"sub\\\\data.bin", 3},  {"sub\\", 3},               {"nodir\\x", 3},      {"upper.txt\\x", 3},
        {"a*.bin", 3},           {"a?.bin", 3},              {"a:b", 3},           {"C:\\a:b", 3},
        {"tab\there", 3},        {"del\x7f", 3},             {"a<b.txt", 3},       {"a|b", 3},
        {"two.dots.txt", 2},     {"A.B.C", 2},               {"x.y.z\\data.bin", 3}, {".txt", 2},
        {"sub\\a.b.\\x", 3},
        {"link_out\\secret", 3}, {"LINK_OUT\\x", 3},          {"dangling\\x", 3},
        // A link that leads out of the folder, or nowhere, is not there.
        {"file_out", 2},         {"dangling", 2},            {"link_out", 2},
        {"prn.a.b", 2},          {"CON\\x", 3},              {"nosuch\\NUL", 3},   {"NUL\\NUL", 3},
        {"twin.bin", 5},         {"TWIN.BIN", 5},            {"Twin.Bin", 5},      {"dup\\x", 5},
    };
    for (auto [name, error] : table) {
        MappedName m = mapDosName(root, name);
        EXPECT_FALSE(m.path) << name << " -> " << m.path.value_or("");
        EXPECT_EQ(m.error, error) << name;
    }
}

// A device is one in any folder that exists and with any extension; its
// name never reaches the host.
TEST_F(DosNames, DeviceNamesAreDevicesInEveryFolder) {
    const std::pair<const char*, const char*> table[] = {
        {"NUL", "NUL"},         {"nul.bin", "NUL"},       {"sub\\NUL", "NUL"},   {"C:\\SUB\\nul.txt", "NUL"},
        {"CON", "CON"},         {"Aux.", "AUX"},          {"prn.x", "PRN"},      {"com4", "COM4"},
        {"sub\\LPT1.BIN", "LPT1"}, {"clock$", "CLOCK$"}, {"COM1 .X", "COM1"},   {"lpt3.longext", "LPT3"},
    };
    for (auto [name, device] : table) {
        MappedName m = mapDosName(root, name);
        EXPECT_FALSE(m.path) << name;
        EXPECT_EQ(m.error, 0) << name;
        EXPECT_EQ(m.device, device) << name;
    }
}

// Delete and rename need the entry a name ends at, which for a link is the
// link itself; everything else follows it.
TEST_F(DosNames, TheEntryOfALinkIsTheLink) {
    const fs::path jail = fs::canonical(root);
    const std::tuple<const char*, const char*, const char*> table[] = {
        {"FILE_IN", "sub/Data.Bin", "file_in"},
        {"link_in\\data.bin", "sub/Data.Bin", "sub/Data.Bin"},
        {"upper.txt", "Upper.TXT", "Upper.TXT"},
        {"sub\\..", "", ""},
    };
    for (auto [name, path, entry] : table) {
        MappedName m = mapDosName(root, name);
        ASSERT_TRUE(m.path) << name;
        EXPECT_EQ(*m.path, *path ? jail / path : jail) << name;
        EXPECT_EQ(m.entry, *entry ? jail / entry : jail) << name;
    }
}

}  // namespace
}  // namespace sim
