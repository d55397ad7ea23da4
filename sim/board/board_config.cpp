#include "sim/board/board_config.h"

#include <stdexcept>

#include "sim/board/text_screen.h"

namespace sim {

namespace {

enum : uint8_t { equipmentMonochrome = 0x30 };  // both video bits: 80 columns, monochrome

enum : uint32_t { maxPartOffset = 0x1FFFF };
enum : uint64_t { maxBit = 7 };

const std::string onceSuffix = ",once";

[[noreturn]] void bad(const std::string& option, const std::string& why) {
    throw std::invalid_argument("bad fault '" + option + "': " + why);
}

uint64_t parseNumber(const std::string& option, const std::string& text, const char* what) {
    const ParsedNumber number = parseNumberText(text, NumberBase::decimalOrHex);
    switch (number.fault) {
    case NumberFault::none: break;
    case NumberFault::missing: bad(option, std::string("missing ") + what);
    case NumberFault::notANumber: bad(option, std::string(what) + " '" + text + "' is not a number");
    case NumberFault::tooLarge: bad(option, std::string(what) + " is too large");
    }
    return number.value;
}

uint32_t parseOffset(const std::string& option, const std::string& text) {
    const uint64_t offset = parseNumber(option, text, "offset");
    if (offset > maxPartOffset) bad(option, "offset " + text + " is beyond 0x1FFFF");
    return static_cast<uint32_t>(offset);
}

// OFFSET:BIT
void parseOffsetBit(const std::string& option, const std::string& arg, FlashFault& fault) {
    const size_t colon = arg.find(':');
    if (colon == std::string::npos) bad(option, "expected OFFSET:BIT");
    fault.offset = parseOffset(option, arg.substr(0, colon));
    const uint64_t bit = parseNumber(option, arg.substr(colon + 1), "bit");
    if (bit > maxBit) bad(option, "bit " + arg.substr(colon + 1) + " is beyond 7");
    fault.bit = static_cast<uint8_t>(bit);
}

struct KindName {
    const char* name;
    FlashFaultKind kind;
    enum Arg { none, offset, offsetBit } arg;
};

constexpr KindName flashKinds[] = {
    {"erase-error", FlashFaultKind::eraseError, KindName::offset},
    {"erase-timeout", FlashFaultKind::eraseTimeout, KindName::offset},
    {"program-error", FlashFaultKind::programError, KindName::offset},
    {"program-timeout", FlashFaultKind::programTimeout, KindName::offset},
    {"vpp-low", FlashFaultKind::vppLow, KindName::none},
    {"stuck0", FlashFaultKind::stuck0, KindName::offsetBit},
    {"stuck1", FlashFaultKind::stuck1, KindName::offsetBit},
    {"program-wrong", FlashFaultKind::programWrong, KindName::offset},
    {"weak0", FlashFaultKind::weak0, KindName::offsetBit},
    {"flaky", FlashFaultKind::flaky, KindName::offsetBit},
    {"boot-locked", FlashFaultKind::bootLocked, KindName::none},
};

const KindName* findFlashKind(const std::string& name) {
    for (const KindName& k : flashKinds)
        if (name == k.name) return &k;
    return nullptr;
}

const std::string nthPrefix = "nth:";

uint32_t parseNth(const std::string& option, const std::string& text) {
    const uint64_t nth = parseNumber(option, text, "N");
    if (nth == 0 || nth > UINT32_MAX) bad(option, "N must be 1 or more");
    return static_cast<uint32_t>(nth);
}

void parseFlashArg(const std::string& option, const KindName& k, const std::string& arg,
                   bool hasArg, FlashFault& fault) {
    if (k.arg == KindName::none) {
        if (hasArg) bad(option, std::string(k.name) + " takes no '@'");
        return;
    }
    if (!hasArg) bad(option, std::string(k.name) + " needs '@OFFSET'");
    if (k.arg == KindName::offsetBit) return parseOffsetBit(option, arg, fault);
    if (k.kind == FlashFaultKind::eraseError && arg.rfind(nthPrefix, 0) == 0) {
        fault.nth = parseNth(option, arg.substr(nthPrefix.size()));
        return;
    }
    fault.offset = parseOffset(option, arg);
}

struct DiskKindName {
    const char* prefix;
    DiskFaultKind kind;
    enum Arg { bytes, name, nameOrNth, nameAtBytes } arg;
};

constexpr DiskKindName diskKinds[] = {
    {"disk-full:", DiskFaultKind::diskFull, DiskKindName::bytes},
    {"short-read:", DiskFaultKind::shortRead, DiskKindName::name},
    {"critical:", DiskFaultKind::critical, DiskKindName::name},
    {"delete-error:", DiskFaultKind::deleteError, DiskKindName::nameOrNth},
    {"rename-error:", DiskFaultKind::renameError, DiskKindName::nameOrNth},
    {"write-error:", DiskFaultKind::writeError, DiskKindName::nameAtBytes},
    {"close-error:", DiskFaultKind::closeError, DiskKindName::name},
};

// The part after the kind's prefix: N, NAME, NAME or nth:N, NAME@N.
void parseDiskArg(const std::string& option, const DiskKindName& k, std::string arg,
                  DiskFault& fault) {
    if (k.arg == DiskKindName::bytes) {
        fault.bytes = parseNumber(option, arg, "N");
        return;
    }
    if (k.arg == DiskKindName::nameOrNth && arg.rfind(nthPrefix, 0) == 0) {
        fault.nth = parseNth(option, arg.substr(nthPrefix.size()));
        return;
    }
    if (k.arg == DiskKindName::nameAtBytes) {
        const size_t at = arg.rfind('@');
        if (at == std::string::npos) bad(option, "expected NAME@N");
        fault.bytes = parseNumber(option, arg.substr(at + 1), "N");
        arg.resize(at);
    }
    if (arg.empty()) bad(option, "missing NAME");
    fault.name = arg;
}

bool addDiskFault(BoardConfig& config, const std::string& option, const std::string& body,
                  bool once) {
    for (const DiskKindName& k : diskKinds) {
        const std::string prefix = k.prefix;
        if (body.rfind(prefix, 0) != 0) continue;
        DiskFault fault;
        fault.kind = k.kind;
        fault.once = once;
        parseDiskArg(option, k, body.substr(prefix.size()), fault);
        config.diskFaults.push_back(fault);
        return true;
    }
    return false;
}

}  // namespace

void addFault(BoardConfig& config, const std::string& option) {
    std::string body = option;
    const bool once = body.size() > onceSuffix.size() &&
                      body.compare(body.size() - onceSuffix.size(), onceSuffix.size(),
                                   onceSuffix) == 0;
    if (once) body.resize(body.size() - onceSuffix.size());
    if (addDiskFault(config, option, body, once)) return;

    const size_t at = body.find('@');
    const KindName* kind = findFlashKind(body.substr(0, at));
    if (!kind) bad(option, "unknown kind");
    FlashFault fault;
    fault.kind = kind->kind;
    fault.once = once;
    parseFlashArg(option, *kind, at == std::string::npos ? "" : body.substr(at + 1),
                  at != std::string::npos, fault);
    config.flashFaults.push_back(fault);
}

ParsedNumber parseNumberText(const std::string& text, NumberBase base) {
    const bool prefixed = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const uint64_t radix = prefixed || base == NumberBase::hex ? 16 : 10;
    const std::string digits = prefixed ? text.substr(2) : text;
    ParsedNumber number;
    if (text.empty()) number.fault = NumberFault::missing;
    else if (digits.empty()) number.fault = NumberFault::notANumber;
    for (char c : digits) {
        uint64_t digit = radix;
        if (c >= '0' && c <= '9') digit = static_cast<uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<uint64_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<uint64_t>(c - 'A' + 10);
        if (digit >= radix) return {0, NumberFault::notANumber};
        if (number.value > (UINT64_MAX - digit) / radix) number.fault = NumberFault::tooLarge;
        else number.value = number.value * radix + digit;
    }
    return number;
}

void useMonochromeAdapter(BoardConfig& config) {
    config.equipment |= equipmentMonochrome;
    config.videoMode = monoVideoMode;
}

}  // namespace sim
