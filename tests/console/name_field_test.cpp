#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/name_field.h"
#include "console/program_state.h"
#include "support/fake_platform.h"

namespace {

using fake::Key;

// Printable and distinct at every position that matters.
const std::string pattern =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQ";
std::string N(size_t n) { return pattern.substr(0, n); }

enum : KeyCode {
    Right = 0x4D00, GreyRight = 0x4DE0, Left = 0x4B00, GreyLeft = 0x4BE0,
    Home = 0x4700, GreyHome = 0x47E0, CtrlHome = 0x7700, GreyCtrlHome = 0x77E0,
    End = 0x4F00, GreyEnd = 0x4FE0, CtrlEnd = 0x7500, GreyCtrlEnd = 0x75E0,
    Delete = 0x5300, GreyDelete = 0x53E0, Backspace = 0x0E08, Space = 0x3920,
    Enter = 0x1C0D, KeypadEnter = 0xE00D, Esc = 0x011B, Insert = 0x5200,
    GreyInsert = 0x52E0, CtrlBackspace = 0x0E7F, CtrlA = 0x1E01, F1 = 0x3B00,
};
constexpr int insertOn = 0x80, insertOff = 0x00, ctrlAndInsert = 0x84;

Key ch(char c) { return {static_cast<KeyCode>(0x1000 | static_cast<uint8_t>(c))}; }
Key withFlags(KeyCode code, int flags) { return {code, false, flags}; }
std::vector<Key> repeat(KeyCode code, int times) { return std::vector<Key>(times, Key{code}); }
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<Key> keys(std::initializer_list<KeyCode> codes) {
    std::vector<Key> out;
    for (KeyCode code : codes) out.push_back({code});
    return out;
}
const Key toOvertype = withFlags(Insert, insertOff);

struct NameFieldTest : ::testing::Test {
    fake::FakePlatform platform;
    fake::FakeMachine& machine = platform.machine;
    char buffer[80] = {};
    bool accepted = false;

    fake::RunEnd edit(const std::string& initial, const std::vector<Key>& script) {
        std::memset(buffer, 0x5A, sizeof buffer);
        std::memcpy(buffer, initial.c_str(), initial.size() + 1);
        machine.poke16(0x460, 0x0607);
        for (const Key& key : script) platform.dos.keys.push_back(key);
        return fake::guarded([&] { accepted = editFileName(buffer, 80); });
    }
    std::string window() const { return machine.text(17, 22, 41); }
};

struct EditCase {
    const char* what;
    std::string initial;
    std::vector<Key> keys;
    std::string name;
    int cursor;
    int firstShown;
};

TEST_F(NameFieldTest, KeysEditTheNameAndScrollTheWindow) {
    const std::string n79 = N(79);
    const EditCase cases[] = {
        {"empty opens at 0", "", {}, "", 0, 0},
        {"nothing acts on an empty name", "",
         keys({Right, Space, End, CtrlEnd, Delete, Left, Home, Backspace}), "", 0, 0},
        {"one letter", "", {ch('x')}, "x", 1, 0},
        {"40 characters open at the end", N(40), {}, N(40), 40, 0},
        {"the 41st character scrolls", N(40), {ch('x')}, N(40) + "x", 41, 1},
        {"41 characters open at the start", N(41), {}, N(41), 0, 0},
        {"End on 45", N(45), keys({End}), N(45), 45, 5},
        {"40 Left stay in view", N(45), keys({End}) + repeat(Left, 40), N(45), 5, 5},
        {"one more Left scrolls", N(45), keys({End}) + repeat(Left, 41), N(45), 4, 4},
        {"full name ignores typing and Right", n79, keys({End, Right}) + std::vector<Key>{ch('x')},
         n79, 79, 39},
        {"Backspace at the end of a full name", n79, keys({End, Backspace}), N(78), 78, 39},
        {"the 79th character is replaced, insert or not", n79,
         keys({End, Left}) + std::vector<Key>{ch('x')}, N(78) + "x", 79, 39},
        {"insert into a full name drops its last character", n79,
         repeat(Right, 10) + std::vector<Key>{ch('x')}, N(10) + "x" + n79.substr(10, 68), 11, 0},
        {"insert into 78 characters loses nothing", N(78),
         repeat(Right, 10) + std::vector<Key>{ch('x')}, N(10) + "x" + N(78).substr(10), 11, 0},
        {"overtype replaces", N(10), std::vector<Key>{toOvertype} + repeat(Left, 3) +
                                         std::vector<Key>{ch('x')},
         N(7) + "x" + N(10).substr(8), 8, 0},
        {"overtype Backspace only moves", N(10),
         std::vector<Key>{toOvertype} + repeat(Backspace, 3), N(10), 7, 0},
        {"overtype appends at the end", N(10), std::vector<Key>{toOvertype, ch('x')}, N(10) + "x",
         11, 0},
        {"insert Backspace deletes", N(10), repeat(Left, 3) + keys({Backspace}),
         N(6) + N(10).substr(7), 6, 0},
        {"Home with Ctrl held deletes before the cursor", N(10),
         repeat(Left, 4) + std::vector<Key>{withFlags(Home, ctrlAndInsert)}, N(10).substr(6), 0, 0},
        {"End with Ctrl held cuts at the cursor", N(10),
         repeat(Left, 4) + std::vector<Key>{withFlags(GreyEnd, ctrlAndInsert)}, N(6), 6, 0},
        {"Ctrl+Home", N(50), repeat(GreyRight, 45) + keys({GreyCtrlHome}), N(50).substr(45), 0, 0},
        {"Ctrl+End", N(10), repeat(GreyLeft, 4) + keys({CtrlEnd}), N(6), 6, 0},
        {"Delete in the middle", N(10), repeat(Left, 4) + keys({GreyDelete}),
         N(6) + N(10).substr(7), 6, 0},
        {"Delete at the end", N(10), keys({Delete, GreyCtrlEnd}), N(10), 10, 0},
        {"Home scrolls back", N(50), keys({GreyEnd, GreyHome}), N(50), 0, 0},
        {"Space only moves right", N(50), keys({Space, Space}), N(50), 2, 0},
        {"backspacing a full name out of view", n79, keys({End}) + repeat(Backspace, 40), N(39),
         39, 39},
        {"and Home brings it back", n79, keys({End}) + repeat(Backspace, 40) + keys({Home}), N(39),
         0, 0},
        {"Ctrl+Backspace enters 0x7F", "ab", keys({CtrlBackspace}), "ab\x7F", 3, 0},
        {"unlisted keys are ignored", "ab",
         keys({Insert, GreyInsert, CtrlA, F1, 0x48E0, 0x1000 | 0xE0, 0x0009}), "ab", 2, 0},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        platform.dos.keys.clear();
        machine.ram[0x417] = 0;
        ASSERT_EQ(edit(c.initial, c.keys), fake::RunEnd::keysExhausted);
        EXPECT_EQ(std::string(buffer), c.name);
        std::string view = c.name.size() > size_t(c.firstShown) ? c.name.substr(c.firstShown) : "";
        view = view.substr(0, 41);
        view.resize(41, ' ');
        EXPECT_EQ(window(), view);
        EXPECT_EQ(machine.cursorCell, 17 * 80 + 22 + c.cursor - c.firstShown);
        EXPECT_EQ(machine.attr(17, 22), 0x20);
    }
}

TEST_F(NameFieldTest, OpensInInsertModeWithLabelMarkerAndWindow) {
    machine.fillScreen('.', 0x01);
    ASSERT_EQ(edit("", {}), fake::RunEnd::keysExhausted);
    EXPECT_EQ(machine.ram[0x417], 0x80);
    EXPECT_EQ(machine.text(17, 10, 11), ".Filename:.");
    EXPECT_EQ(machine.attr(17, 11), 0x1B);
    EXPECT_EQ(machine.attr(17, 21), 0x20);
    EXPECT_EQ(window(), std::string(41, ' '));
    EXPECT_EQ(machine.text(17, 63, 1), ".");
    EXPECT_EQ(machine.cursorCell, 1382);
}

TEST_F(NameFieldTest, EnterLeavesTheWholeNameInTheNormalAttribute) {
    ASSERT_EQ(edit(N(50), keys({End, ch('x').code, KeypadEnter})), fake::RunEnd::returned);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(std::string(buffer), N(50) + "x");
    EXPECT_EQ(window(), N(41));
    EXPECT_EQ(machine.attr(17, 22), 0x1B);
    EXPECT_EQ(machine.text(17, 21, 1), " ");
    EXPECT_EQ(machine.attr(17, 21), 0x1B);
    EXPECT_EQ(machine.cursorCell, 2000);
    EXPECT_EQ(platform.dos.cursorShapes.back(), 0x0607);
}

TEST_F(NameFieldTest, EscCancelsButKeepsTheEdits) {
    ASSERT_EQ(edit("abc", {ch('d'), Key{Esc}}), fake::RunEnd::returned);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(std::string(buffer), "abcd");
}

TEST_F(NameFieldTest, TheCursorShapeFollowsInsertBeforeTheKeyIsRead) {
    // The Insert keystroke arrives with the flags already flipped off, then on.
    ASSERT_EQ(edit("ab", {toOvertype, withFlags(Insert, insertOn), Key{Enter}}),
              fake::RunEnd::returned);
    EXPECT_EQ(platform.dos.cursorShapes, (std::vector<uint16_t>{0x0107, 0x0607, 0x0607}));
    EXPECT_EQ(std::string(buffer), "ab");
}

TEST_F(NameFieldTest, LeavesTheInsertStateAsTheUserLeftIt) {
    ASSERT_EQ(edit("ab", {toOvertype, Key{Enter}}), fake::RunEnd::returned);
    EXPECT_EQ(machine.ram[0x417], 0x00);
}

TEST_F(NameFieldTest, KeysTypedAheadAreHandledAsTyped) {
    std::vector<Key> script{Key{0x1E61, true}, Key{Enter, true}};
    ASSERT_EQ(edit("", script), fake::RunEnd::returned);
    EXPECT_EQ(std::string(buffer), "a");
}

}  // namespace
