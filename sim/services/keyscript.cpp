#include "sim/services/keyscript.h"

#include <cctype>
#include <map>
#include <optional>
#include <stdexcept>

#include "sim/services/bios.h"
#include "sim/board/board.h"

namespace sim {

namespace {

// Scan code of the key that gives each printable character on a US keyboard
// (Shift is implied by the character itself), indexed by character - 0x20.
constexpr uint8_t printableScanCodes[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

constexpr uint8_t keypadDigitScanCodes[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                              0x4C, 0x4D, 0x47, 0x48, 0x49};
constexpr uint16_t firstFunctionKey = 0x3B00;
constexpr int functionKeys = 10;
constexpr uint8_t greyKeyCharacter = 0xE0;

// The cursor block: the keypad form has character 0x00, the grey form 0xE0.
const std::map<std::string, uint8_t>& cursorKeyScanCodes() {
    static const std::map<std::string, uint8_t> keys = {
        {"Up", 0x48},   {"Down", 0x50}, {"Left", 0x4B}, {"Right", 0x4D},
        {"Home", 0x47}, {"End", 0x4F},  {"Ins", 0x52},  {"Del", 0x53},
    };
    return keys;
}
constexpr uint8_t insertScanCode = 0x52;

const std::map<std::string, uint16_t>& namedKeys() {
    static const std::map<std::string, uint16_t> keys = {
        {"Enter", 0x1C0D},  {"KpEnter", 0xE00D}, {"Esc", 0x011B},
        {"Bksp", 0x0E08},   {"Tab", 0x0F09},     {"Space", 0x3920},
        {"C-Home", 0x7700}, {"C-End", 0x7500},   {"C-Bksp", 0x0E7F},
    };
    return keys;
}

[[noreturn]] void badToken(const std::string& token) {
    throw std::invalid_argument("bad key token: " + token);
}

KeyToken keyToken(uint16_t code, bool typedAhead, bool flipsInsert = false) {
    KeyToken t;
    t.code = code;
    t.typedAhead = typedAhead;
    t.flipsInsert = flipsInsert;
    return t;
}

std::optional<uint16_t> rawCode(const std::string& word) {
    if (word.size() < 3 || word.size() > 6 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X'))
        return std::nullopt;
    for (size_t i = 2; i < word.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(word[i]))) return std::nullopt;
    return static_cast<uint16_t>(std::stoul(word.substr(2), nullptr, 16));
}

// One word that is not quoted text: a name, a character or a raw code.
std::optional<KeyToken> parseWord(const std::string& word, bool typedAhead) {
    if (word.size() == 1) {
        uint16_t code = keyCodeOfChar(word[0]);
        if (code == 0) return std::nullopt;
        return keyToken(code, typedAhead);
    }
    if (word == "CtrlDown" || word == "CtrlUp") {
        KeyToken t;
        t.kind = word == "CtrlDown" ? KeyToken::ctrlDown : KeyToken::ctrlUp;
        t.typedAhead = typedAhead;
        return t;
    }
    if (auto it = namedKeys().find(word); it != namedKeys().end())
        return keyToken(it->second, typedAhead);
    bool grey = word[0] == 'G';
    if (auto it = cursorKeyScanCodes().find(grey ? word.substr(1) : word); it != cursorKeyScanCodes().end())
        return keyToken(static_cast<uint16_t>(it->second << 8 | (grey ? greyKeyCharacter : 0)), typedAhead,
                        it->second == insertScanCode);
    if (word.size() == 3 && word[0] == 'C' && word[1] == '-' && std::isalpha(static_cast<unsigned char>(word[2]))) {
        char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(word[2])));
        uint16_t scan = keyCodeOfChar(upper) & 0xFF00;
        return keyToken(static_cast<uint16_t>(scan | (upper - 'A' + 1)), typedAhead);
    }
    if (word.size() >= 2 && word.size() <= 3 && word[0] == 'F' && std::isdigit(static_cast<unsigned char>(word[1]))) {
        if (word.size() == 3 && !std::isdigit(static_cast<unsigned char>(word[2]))) return std::nullopt;
        int n = std::stoi(word.substr(1));
        if (n < 1 || n > functionKeys || word[1] == '0') return std::nullopt;
        return keyToken(static_cast<uint16_t>(firstFunctionKey + ((n - 1) << 8)), typedAhead);
    }
    if (word.size() == 3 && word[0] == 'K' && word[1] == 'p' && std::isdigit(static_cast<unsigned char>(word[2]))) {
        int d = word[2] - '0';
        return keyToken(static_cast<uint16_t>(keypadDigitScanCodes[d] << 8 | word[2]), typedAhead);
    }
    if (auto raw = rawCode(word)) return keyToken(*raw, typedAhead);
    return std::nullopt;
}

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

uint16_t keyCodeOfChar(char c) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E) return 0;
    return static_cast<uint16_t>(printableScanCodes[u - 0x20] << 8 | u);
}

std::vector<KeyToken> parseKeyScript(const std::string& script) {
    std::vector<KeyToken> tokens;
    size_t i = 0;
    while (i < script.size()) {
        if (isSpace(script[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        bool typedAhead = script[i] == '+' && i + 1 < script.size() && !isSpace(script[i + 1]);
        size_t body = typedAhead ? i + 1 : i;
        // Quoted text runs to the next quote, spaces included; a quote with
        // no partner after it is the '"' key itself.
        size_t close = script[body] == '"' ? script.find('"', body + 1) : std::string::npos;
        bool loneQuote = script[body] == '"' && close == std::string::npos &&
                         (body + 1 == script.size() || isSpace(script[body + 1]));
        if (script[body] == '"' && !loneQuote) {
            if (close == std::string::npos) badToken(script.substr(start));
            std::string text = script.substr(body + 1, close - body - 1);
            i = close + 1;
            if (text.empty() || (i < script.size() && !isSpace(script[i]))) {
                while (i < script.size() && !isSpace(script[i])) ++i;
                badToken(script.substr(start, i - start));
            }
            for (char c : text) {
                uint16_t code = keyCodeOfChar(c);
                if (code == 0) badToken(script.substr(start, i - start));
                tokens.push_back(keyToken(code, typedAhead));
            }
            continue;
        }
        while (i < script.size() && !isSpace(script[i])) ++i;
        std::string word = script.substr(body, i - body);
        auto token = parseWord(word, typedAhead);
        if (!token) badToken(script.substr(start, i - start));
        tokens.push_back(*token);
    }
    return tokens;
}

KeyFeeder::KeyFeeder(Board& board, SimBios& bios, std::vector<KeyToken> tokens)
    : board_(board), bios_(bios), tokens_(std::move(tokens)) {}

void KeyFeeder::start() { typeTypedAhead(); }

void KeyFeeder::onWait() {
    if (exhausted()) {
        if (waitHandler_)
            waitHandler_();
        else
            board_.end(RunEnd::waitingKey);
        return;
    }
    if (!applyCtrlTokens()) type(tokens_[next_++]);
    typeTypedAhead();
}

bool KeyFeeder::exhausted() const { return next_ >= tokens_.size(); }

void KeyFeeder::typeKey(uint16_t code, bool flipsInsert) {
    if (flipsInsert) board_.ram()[bdaKeyboardFlags] ^= keyFlagInsert;
    if (board_.interrupts())
        bios_.typeKey(code);
    else
        board_.kbcReceiveScanCode(static_cast<uint8_t>(code >> 8));
}

void KeyFeeder::setWaitHandler(std::function<void()> handler) { waitHandler_ = std::move(handler); }

void KeyFeeder::type(const KeyToken& token) {
    uint8_t& flags = board_.ram()[bdaKeyboardFlags];
    switch (token.kind) {
    case KeyToken::ctrlDown: flags |= keyFlagCtrl; break;
    case KeyToken::ctrlUp: flags &= static_cast<uint8_t>(~keyFlagCtrl); break;
    case KeyToken::key: typeKey(token.code, token.flipsInsert); break;
    }
}

void KeyFeeder::typeTypedAhead() {
    while (!exhausted() && tokens_[next_].typedAhead) type(tokens_[next_++]);
}

bool KeyFeeder::applyCtrlTokens() {
    bool applied = false;
    while (!exhausted() && tokens_[next_].kind != KeyToken::key) {
        type(tokens_[next_++]);
        applied = true;
    }
    return applied;
}

}  // namespace sim
