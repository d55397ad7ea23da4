// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/services/fault_option.h"

#include <stdexcept>

#include "sim/services/number_text.h"

namespace sim {

namespace {

// Turns one fault spec, such as "stuck0@0x100:3,once", into a single record on the board's flash
// list or the disk list. The spec loses its ",once" ending first, then is split at the first '@'
// or ':', and its front part is looked up in one table that says which argument form follows and
// which list the fault belongs to. That form picks the parser, which fills a plain set of values
// from which the record is built. Anything malformed throws before either list is touched, so a
// refused spec leaves both as they were.
enum : uint32_t { maxPartOffset = 0x1FFFF };
enum : uint64_t { maxBit = 7 };

const std::string onceSuffix = ",once";

// Being noreturn lets callers use it to close a switch case or a function that returns a value,
// with no break or return after it.
[[noreturn]] void bad(const std::string& option, const std::string& why) {
    throw std::invalid_argument("bad fault '" + option + "': " + why);
}

// The argument what names the value in the message, so one parser serves offsets, bits and counts.
// Range checks are left to the callers, as the result is a full 64 bits.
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

// The limit is inclusive: 0x1FFFF passes, 0x20000 is refused. Checking before the cast keeps a
// large number from wrapping to a small valid offset. The message spells the limit out, so it must
// change along with maxPartOffset.
uint32_t parseOffset(const std::string& option, const std::string& text) {
    const uint64_t offset = parseNumber(option, text, "offset");
    if (offset > maxPartOffset) bad(option, "offset " + text + " is beyond 0x1FFFF");
    return static_cast<uint32_t>(offset);
}

const std::string nthPrefix = "nth:";

// Zero is refused because FaultArgs uses nth 0 when the spec gave no "nth:". The upper bound keeps
// the cast from dropping bits.
uint32_t parseNth(const std::string& option, const std::string& text) {
    const uint64_t nth = parseNumber(option, text, "N");
    if (nth == 0 || nth > UINT32_MAX) bad(option, "N must be 1 or more");
    return static_cast<uint32_t>(nth);
}

// What follows a fault's name and its separator.
enum class Arg { none, offset, offsetOrNth, offsetBit, bytes, name, nameOrNth, nameAtBytes };

// Every fault --fault names, the flash part's and the disk's alike: its name,
// the character between the name and its argument, and the argument's form.
struct FaultKind {
    const char* name;
    char separator;  // '@' or ':'; none when the fault takes no argument
    Arg arg;
    // Chooses the list, and with it which of the two kinds below counts; the other holds only a
    // value-initialised filler.
    bool disk;
    FlashFaultKind flash;
    DiskFaultKind diskKind;
};

constexpr char noSeparator = 0;
constexpr FaultKind flashFault(const char* name, Arg arg, FlashFaultKind kind) {
    return {name, arg == Arg::none ? noSeparator : '@', arg, false, kind, DiskFaultKind{}};
}
constexpr FaultKind diskFault(const char* name, Arg arg, DiskFaultKind kind) {
    return {name, ':', arg, true, FlashFaultKind{}, kind};
}

// The text before the first '@' or ':' is compared with these names in full, so a name holding
// either character could never match.
constexpr FaultKind faultKinds[] = {
    flashFault("erase-error", Arg::offsetOrNth, FlashFaultKind::eraseError),
    flashFault("erase-timeout", Arg::offset, FlashFaultKind::eraseTimeout),
    flashFault("erase-broken", Arg::offset, FlashFaultKind::eraseBroken),
    flashFault("erase-half", Arg::offset, FlashFaultKind::eraseHalf),
    flashFault("program-error", Arg::offset, FlashFaultKind::programError),
    flashFault("program-timeout", Arg::offset, FlashFaultKind::programTimeout),
    flashFault("vpp-low", Arg::none, FlashFaultKind::vppLow),
    flashFault("stuck0", Arg::offsetBit, FlashFaultKind::stuck0),
    flashFault("stuck1", Arg::offsetBit, FlashFaultKind::stuck1),
    flashFault("program-wrong", Arg::offset, FlashFaultKind::programWrong),
    flashFault("weak0", Arg::offsetBit, FlashFaultKind::weak0),
    flashFault("flaky", Arg::offsetBit, FlashFaultKind::flaky),
    flashFault("boot-locked", Arg::none, FlashFaultKind::bootLocked),
    diskFault("disk-full", Arg::bytes, DiskFaultKind::diskFull),
    diskFault("short-read", Arg::name, DiskFaultKind::shortRead),
    diskFault("critical", Arg::name, DiskFaultKind::critical),
    diskFault("delete-error", Arg::nameOrNth, DiskFaultKind::deleteError),
    diskFault("rename-error", Arg::nameOrNth, DiskFaultKind::renameError),
    diskFault("write-error", Arg::nameAtBytes, DiskFaultKind::writeError),
    diskFault("close-error", Arg::name, DiskFaultKind::closeError),
};

// The values a fault's argument can carry; each form fills its own.
struct FaultArgs {
    uint32_t offset = 0;
    uint8_t bit = 0;
    uint32_t nth = 0;
    uint64_t bytes = 0;
    std::string name;
};

// OFFSET:BIT
void parseOffsetBit(const std::string& option, const std::string& arg, FaultArgs& args) {
    // The '@' after the fault's name is already gone here, so for "stuck0@0x100:3" arg is
    // "0x100:3", giving offset 0x100 and bit 3.
    const size_t colon = arg.find(':');
    if (colon == std::string::npos) bad(option, "expected OFFSET:BIT");
    args.offset = parseOffset(option, arg.substr(0, colon));
    const uint64_t bit = parseNumber(option, arg.substr(colon + 1), "bit");
    if (bit > maxBit) bad(option, "bit " + arg.substr(colon + 1) + " is beyond 7");
    args.bit = static_cast<uint8_t>(bit);
}

// Only the fields of the given form are set and the rest keep their defaults. The argument comes
// by value because the NAME@N form cuts it down to the name.
FaultArgs parseArgs(const std::string& option, Arg form, std::string arg) {
    FaultArgs args;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It counts only for the two forms that accept "nth:"; a plain name form keeps such text as
    // the name.
    const bool nth = arg.rfind(nthPrefix, 0) == 0;
    switch (form) {
    case Arg::none: break;
    case Arg::offsetOrNth:
        if (nth) args.nth = parseNth(option, arg.substr(nthPrefix.size()));
        else args.offset = parseOffset(option, arg);
        break;
    case Arg::offset: args.offset = parseOffset(option, arg); break;
    case Arg::offsetBit: parseOffsetBit(option, arg, args); break;
    case Arg::bytes: args.bytes = parseNumber(option, arg, "N"); break;
    case Arg::nameOrNth:
        if (nth) {
            args.nth = parseNth(option, arg.substr(nthPrefix.size()));
            break;
        }
        [[fallthrough]];
    case Arg::name:
    case Arg::nameAtBytes:
        if (form == Arg::nameAtBytes) {
            const size_t at = arg.rfind('@');
            if (at == std::string::npos) bad(option, "expected NAME@N");
            args.bytes = parseNumber(option, arg.substr(at + 1), "N");
            arg.resize(at);
        }
        // Checked after the cut, so "write-error:@512" is refused as well as "short-read:".
        if (arg.empty()) bad(option, "missing NAME");
        args.name = arg;
        break;
    }
    return args;
}

// The reference points into the constant table, so it stays valid after the call.
const FaultKind& findKind(const std::string& option, const std::string& name) {
    for (const FaultKind& k : faultKinds)
        if (name == k.name) return k;
    bad(option, "unknown kind");
}

}  // namespace

// KIND, KIND@ARG or KIND:ARG, each with an optional ",once".
void addFault(BoardConfig& board, std::vector<DiskFault>& disk, const std::string& option) {
    std::string body = option;
    // The strict comparison keeps the subtraction from wrapping on short specs, and leaves a bare
    // ",once" whole, to be refused as an unknown kind.
    const bool once = body.size() > onceSuffix.size() &&
                      body.compare(body.size() - onceSuffix.size(), onceSuffix.size(),
                                   onceSuffix) == 0;
    // Must come before the split, or the suffix would end up in the fault's name, number or file
    // name.
    if (once) body.resize(body.size() - onceSuffix.size());
    // With no separator split is npos, and substr then takes the whole body as the name.
    const size_t split = body.find_first_of("@:");
    const FaultKind& kind = findKind(option, body.substr(0, split));
    const bool hasArg = split != std::string::npos;
    if (kind.arg == Arg::none && hasArg) bad(option, std::string(kind.name) + " takes no argument");
    // The separator must be the kind's own: "disk-full@100" is refused because disk faults take
    // ':'. Testing hasArg first keeps body[split] from being read at npos.
    if (kind.arg != Arg::none && (!hasArg || body[split] != kind.separator))
        bad(option, std::string(kind.name) + " needs '" + kind.separator + "' and its argument");
    const FaultArgs args = parseArgs(option, kind.arg, hasArg ? body.substr(split + 1) : "");
    if (kind.disk) {
        // Filled by position, so the order here must follow the members of DiskFault. Values the
        // form does not carry go in as 0 or an empty name.
        disk.push_back({kind.diskKind, args.bytes, args.name, args.nth, once});
        return;
    }
    FlashFault fault;
    fault.kind = kind.flash;
    fault.offset = args.offset;
    fault.bit = args.bit;
    fault.nth = args.nth;
    fault.once = once;
    board.flashFaults.push_back(fault);
}

}  // namespace sim
