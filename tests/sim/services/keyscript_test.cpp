// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <stdexcept>

#include "sim/services/bios.h"
#include "sim/board/board.h"
#include "sim/services/keyscript.h"

namespace sim {
namespace {

uint16_t single(const std::string& token) {
    auto tokens = parseKeyScript(token);
    EXPECT_EQ(tokens.size(), 1u) << token;
    return tokens.empty() ? 0 : tokens[0].code;
}

TEST(KeyScriptParse, TokensGiveTheirKeyCodes) {
    const std::pair<const char*, uint16_t> table[] = {
        {"o", 0x186F}, {"O", 0x184F}, {"k", 0x256B}, {"K", 0x254B}, {"3", 0x0433}, {".", 0x342E},
        {"0", 0x0B30}, {"!", 0x0221}, {"@", 0x0340}, {"~", 0x297E}, {"`", 0x2960}, {"\\", 0x2B5C},
        {"|", 0x2B7C}, {":", 0x273A}, {"?", 0x353F}, {"_", 0x0C5F}, {"+", 0x0D2B}, {"\"", 0x2822},
        {"{", 0x1A7B}, {"y", 0x1579}, {"Y", 0x1559}, {"z", 0x2C7A},
        {"Enter", 0x1C0D}, {"KpEnter", 0xE00D}, {"Esc", 0x011B}, {"Bksp", 0x0E08}, {"Tab", 0x0F09},
        {"Space", 0x3920},
        {"Up", 0x4800}, {"Down", 0x5000}, {"Left", 0x4B00}, {"Right", 0x4D00}, {"Home", 0x4700},
        {"End", 0x4F00}, {"Ins", 0x5200}, {"Del", 0x5300},
        {"GUp", 0x48E0}, {"GDown", 0x50E0}, {"GLeft", 0x4BE0}, {"GRight", 0x4DE0}, {"GHome", 0x47E0},
        {"GEnd", 0x4FE0}, {"GIns", 0x52E0}, {"GDel", 0x53E0},
        {"C-Home", 0x7700}, {"C-End", 0x7500}, {"C-Bksp", 0x0E7F},
        {"C-A", 0x1E01}, {"C-C", 0x2E03}, {"C-Z", 0x2C1A}, {"C-M", 0x320D},
        {"F1", 0x3B00}, {"F2", 0x3C00}, {"F10", 0x4400},
        {"Kp0", 0x5230}, {"Kp1", 0x4F31}, {"Kp2", 0x5032}, {"Kp5", 0x4C35}, {"Kp9", 0x4939},
        {"0x1C0D", 0x1C0D}, {"0x50e0", 0x50E0}, {"0x0", 0x0000}, {"0xFFFF", 0xFFFF},
    };
    for (auto [token, code] : table) EXPECT_EQ(single(token), code) << token;
}

TEST(KeyScriptParse, EveryPrintableCharacterHasTheKeyOfAUsKeyboard) {
    // Shifted and unshifted characters on one key share its scan code.
    const char* keys[] = {"`~", "1!", "2@", "3#", "4$", "5%", "6^", "7&", "8*", "9(", "0)", "-_", "=+",
                          "[{", "]}", "\\|", ";:", "'\"", ",<", ".>", "/?"};
    for (const char* pair : keys)
        EXPECT_EQ(keyCodeOfChar(pair[0]) >> 8, keyCodeOfChar(pair[1]) >> 8) << pair;
    for (char c = 'a'; c <= 'z'; ++c) {
        EXPECT_EQ(keyCodeOfChar(c) >> 8, keyCodeOfChar(static_cast<char>(c - 32)) >> 8) << c;
        EXPECT_EQ(keyCodeOfChar(c) & 0xFF, static_cast<uint8_t>(c));
    }
    const std::string qwerty = "qwertyuiop";
    for (size_t i = 0; i < qwerty.size(); ++i) EXPECT_EQ(keyCodeOfChar(qwerty[i]) >> 8, 0x10 + i);
    EXPECT_EQ(keyCodeOfChar(' '), 0x3920);
    for (int c = 0x20; c <= 0x7E; ++c) EXPECT_NE(keyCodeOfChar(static_cast<char>(c)) >> 8, 0) << c;
    EXPECT_EQ(keyCodeOfChar('\t'), 0);
    EXPECT_EQ(keyCodeOfChar('\x7F'), 0);
}

TEST(KeyScriptParse, QuotedTextAndMarks) {
    auto tokens = parseKeyScript("  \"a B\"\n+Enter\tCtrlDown +CtrlUp Ins GIns Del");
    ASSERT_EQ(tokens.size(), 9u);
    EXPECT_EQ(tokens[0].code, 0x1E61);
    EXPECT_EQ(tokens[1].code, 0x3920);
    EXPECT_EQ(tokens[2].code, 0x3042);
    EXPECT_FALSE(tokens[2].typedAhead);
    EXPECT_EQ(tokens[3].code, 0x1C0D);
    EXPECT_TRUE(tokens[3].typedAhead);
    EXPECT_EQ(tokens[4].kind, KeyToken::ctrlDown);
    EXPECT_EQ(tokens[5].kind, KeyToken::ctrlUp);
    EXPECT_TRUE(tokens[5].typedAhead);
    EXPECT_TRUE(tokens[6].flipsInsert);
    EXPECT_TRUE(tokens[7].flipsInsert);
    EXPECT_FALSE(tokens[8].flipsInsert);

    auto ahead = parseKeyScript("+\"ok\" ++ + \"");
    ASSERT_EQ(ahead.size(), 5u);
    EXPECT_TRUE(ahead[0].typedAhead && ahead[1].typedAhead);
    EXPECT_EQ(ahead[2].code, 0x0D2B);  // "++": a '+' typed ahead
    EXPECT_TRUE(ahead[2].typedAhead);
    EXPECT_EQ(ahead[3].code, 0x0D2B);  // a lone '+' is the key itself
    EXPECT_FALSE(ahead[3].typedAhead);
    EXPECT_EQ(ahead[4].code, 0x2822);  // a quote with no partner
    EXPECT_TRUE(parseKeyScript(" \n\t").empty());
}

TEST(KeyScriptParse, BadTokensAreNamed) {
    const char* bad[] = {"enter", "F11", "F0", "F01", "Kp", "Kp10", "0x", "0x12345", "0xG1", "C-1", "C-",
                         "GEnter", "GC-Home", "ab", "\"abc", "\"\"", "\"ab\"c", "\"tab\there\"", "Ctrl", "é"};
    for (const char* token : bad) {
        try {
            parseKeyScript(std::string("Enter ") + token + " Esc");
            ADD_FAILURE() << "accepted " << token;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(token), std::string::npos) << e.what();
        }
    }
}

// Delivery: the board, its BIOS and a feeder, with the BIOS asking the feeder.
struct Delivery : ::testing::Test {
    Board board{BoardConfig{}};
    SimBios bios{board};
    std::unique_ptr<KeyFeeder> feeder;

    void script(const std::string& keys) {
        feeder = std::make_unique<KeyFeeder>(board, bios, parseKeyScript(keys));
        bios.setKeyFeeder(feeder.get());
        bios.powerOn(0x20, 3);
        feeder->start();
    }
    uint8_t flags() { return board.ram()[bdaKeyboardFlags]; }
};

TEST_F(Delivery, ReadKeyTypesOneTokenPerWaitAndEndsWhenTheScriptIsOut) {
    script("a b");
    EXPECT_EQ(bios.keysWaiting(), 0u);
    EXPECT_EQ(bios.readKey(), 0x1E61);
    EXPECT_EQ(bios.keysWaiting(), 0u);
    EXPECT_EQ(bios.readKey(), 0x3062);
    EXPECT_EQ(board.ended(), RunEnd::running);
    EXPECT_EQ(bios.readKey(), std::nullopt);
    EXPECT_EQ(board.ended(), RunEnd::waitingKey);
}

TEST_F(Delivery, ASinglePollIsNoWaitTheSecondInARowIs) {
    script("a b");
    EXPECT_FALSE(bios.keyWaiting());
    EXPECT_TRUE(bios.keyWaiting());  // second empty poll: 'a' typed, answered at once
    EXPECT_TRUE(bios.keyWaiting());  // still there, not removed
    EXPECT_EQ(bios.readKey(), 0x1E61);
    EXPECT_FALSE(bios.keyWaiting());
    EXPECT_EQ(bios.readKey(), 0x3062);  // a read with none waiting is a wait of its own
    EXPECT_FALSE(bios.keyWaiting());
    EXPECT_FALSE(bios.keyWaiting());
    EXPECT_EQ(board.ended(), RunEnd::waitingKey);
}

TEST_F(Delivery, AFoundKeyOrAReadStartsTheEmptyPollCountAgain) {
    script("a b");
    EXPECT_FALSE(bios.keyWaiting());   // one empty poll
    bios.typeKey(0x1234);
    EXPECT_TRUE(bios.keyWaiting());    // found: the count starts again
    EXPECT_EQ(bios.readKey(), 0x1234);
    EXPECT_FALSE(bios.keyWaiting());   // so this is a first empty poll again
    bios.typeKey(0x5678);
    EXPECT_EQ(bios.readKey(), 0x5678); // a read starts it again as well
    EXPECT_FALSE(bios.keyWaiting());
    EXPECT_EQ(bios.keysWaiting(), 0u);
    EXPECT_TRUE(bios.keyWaiting());
    EXPECT_EQ(bios.readKey(), 0x1E61);
}

TEST_F(Delivery, TypedAheadTokensArriveWithTheirPredecessor) {
    script("+a +b c +d +e f");
    EXPECT_EQ(bios.keysWaiting(), 2u);  // at power-on
    EXPECT_EQ(bios.readKey(), 0x1E61);
    EXPECT_EQ(bios.readKey(), 0x3062);
    EXPECT_EQ(bios.readKey(), 0x2E63);  // the wait types c, d and e
    EXPECT_EQ(bios.keysWaiting(), 2u);
    EXPECT_EQ(bios.readKey(), 0x2064);
    EXPECT_EQ(bios.readKey(), 0x1265);
    EXPECT_EQ(bios.keysWaiting(), 0u);
    EXPECT_EQ(bios.readKey(), 0x2166);
}

TEST_F(Delivery, TheBufferHoldsFifteenKeysAndDropsTheSixteenth) {
    std::string keys;
    for (int i = 0; i < 16; ++i) {
        keys += '+';
        keys += static_cast<char>('a' + i);
        keys += ' ';
    }
    script(keys);
    EXPECT_EQ(bios.keysWaiting(), typeAheadKeys);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(bios.readKey().value() & 0xFF, 'a' + i);
    EXPECT_EQ(bios.readKey(), std::nullopt);  // 'p' was lost
}

TEST_F(Delivery, InsFlipsTheInsertFlagBeforeItsKeystrokeIsQueued) {
    script("Ins GIns 0x5200");
    EXPECT_EQ(flags() & keyFlagInsert, 0);
    EXPECT_FALSE(bios.keyWaiting());
    EXPECT_TRUE(bios.keyWaiting());
    EXPECT_NE(flags() & keyFlagInsert, 0);  // flipped while the key still waits
    EXPECT_EQ(bios.readKey(), 0x5200);
    EXPECT_EQ(bios.readKey(), 0x52E0);
    EXPECT_EQ(flags() & keyFlagInsert, 0);
    EXPECT_EQ(bios.readKey(), 0x5200);      // a raw code is only a keystroke
    EXPECT_EQ(flags() & keyFlagInsert, 0);
}

TEST_F(Delivery, CtrlIsHeldUntilCtrlUpAndShowsBeforeTheKeyArrives) {
    script("CtrlDown Home End CtrlUp x");
    EXPECT_FALSE(bios.keyWaiting());
    EXPECT_FALSE(bios.keyWaiting());        // this wait pressed Ctrl only
    EXPECT_NE(flags() & keyFlagCtrl, 0);
    EXPECT_FALSE(bios.keyWaiting());
    EXPECT_TRUE(bios.keyWaiting());
    EXPECT_EQ(bios.readKey(), 0x4700);
    EXPECT_EQ(bios.readKey(), 0x4F00);
    EXPECT_NE(flags() & keyFlagCtrl, 0);
    EXPECT_EQ(bios.readKey(), 0x2D78);      // a blocking read waits through CtrlUp
    EXPECT_EQ(flags() & keyFlagCtrl, 0);
}

TEST_F(Delivery, KeysTypedWithInterruptsOffGoToTheKeyboardController) {
    script("a b");
    board.setInterrupts(false);
    feeder->onWait();                       // as the 8042 poll does
    EXPECT_EQ(bios.keysWaiting(), 0u);
    EXPECT_EQ(board.portIn(0x64, 1) & 0x01, 0x01);  // output buffer full
    EXPECT_EQ(board.portIn(0x60, 1), 0x1Eu);         // the scan code of 'a'
    EXPECT_EQ(board.violations().size(), 0u);
    board.setInterrupts(true);
    feeder->typeKey(0x3062);
    EXPECT_EQ(bios.keysWaiting(), 1u);
}

TEST_F(Delivery, AnInteractiveTerminalTypesOnceTheScriptIsOut) {
    script("a");
    int waits = 0;
    feeder->setWaitHandler([&] {
        ++waits;
        feeder->typeKey(0x011B);
    });
    EXPECT_EQ(bios.readKey(), 0x1E61);
    EXPECT_EQ(bios.readKey(), 0x011B);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(board.ended(), RunEnd::running);
}

}  // namespace
}  // namespace sim
