// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/services/keyscript.h"

#include <cctype>
#include <map>
#include <optional>
#include <stdexcept>

#include "sim/services/bios.h"
#include "sim/board/board.h"

namespace sim {

namespace {

constexpr int scriptFunctionKeys = 10;  // F1 to F10

// The script's names for the keys of bios_keys.h.
const std::map<std::string, uint8_t>& cursorKeyScanCodes() {
    static const std::map<std::string, uint8_t> keys = {
        {"Up", scanUp},     {"Down", scanDown}, {"Left", scanLeft},
        {"Right", scanRight}, {"Home", scanHome}, {"End", scanEnd},
        {"Ins", scanInsert}, {"Del", scanDelete},
    };
    return keys;
}

const std::map<std::string, uint16_t>& namedKeys() {
    static const std::map<std::string, uint16_t> keys = {
        {"Enter", keyEnter},     {"KpEnter", keyKeypadEnter}, {"Esc", keyEsc},
        {"Bksp", keyBackspace},  {"Tab", keyTab},             {"Space", keySpace},
        {"C-Home", keyCtrlHome}, {"C-End", keyCtrlEnd},       {"C-Bksp", keyCtrlBackspace},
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
        return keyToken(cursorKeyCode(it->second, grey), typedAhead, it->second == scanInsert);
    if (word.size() == 3 && word[0] == 'C' && word[1] == '-' && std::isalpha(static_cast<unsigned char>(word[2])))
        return keyToken(ctrlLetterCode(word[2]), typedAhead);
    if (word.size() >= 2 && word.size() <= 3 && word[0] == 'F' && std::isdigit(static_cast<unsigned char>(word[1]))) {
        if (word.size() == 3 && !std::isdigit(static_cast<unsigned char>(word[2]))) return std::nullopt;
        int n = std::stoi(word.substr(1));
        if (n < 1 || n > scriptFunctionKeys || word[1] == '0') return std::nullopt;
        return keyToken(functionKeyCode(n), typedAhead);
    }
    if (word.size() == 3 && word[0] == 'K' && word[1] == 'p' && std::isdigit(static_cast<unsigned char>(word[2])))
        return keyToken(keypadDigitCode(word[2] - '0'), typedAhead);
    if (auto raw = rawCode(word)) return keyToken(*raw, typedAhead);
    return std::nullopt;
}

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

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
    board_.keyWaited();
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
