// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/report/start_up.h"

#include <algorithm>

#include "sim/board/flash_part.h"
#include "flashsim/report/text_figures.h"

namespace flashsim {

namespace {

using nlohmann::json;

enum : uint32_t {
    partSize = sim::flash::partBytes,
    partAddress = sim::flash::windowBase,
    // The processor's first instruction after reset, at 0xFFFFFFF0, is this
    // byte of the part; CS:IP is then F000:FFF0 with CS based at 0xFFFF0000.
    startUpOffset = 0x1FFF0,
    startUpBytes = 16,
    resetCodeBase = 0xFFFF0000,
    resetIp = 0xFFF0,
    // At power-on the bridge gives the processor only the part's top 64 KiB:
    // at the top of the address space and as the F segment below 1 MiB
    // (the lower window, XBCS bit 6, is off).
    shownOffset = 0x10000,
    shownBytes = 0x10000,
    fSegmentBase = 0xF0000,
    // A jump among the top 16 bytes runs at one of those 16 bytes with one of
    // at most 17 code segments (reset's, and one for each far jump there), so
    // a chain longer than that has come back to a place it ran before; the
    // loop test finds it sooner, and this bound keeps the follower finite.
    jumpLimit = startUpBytes * (startUpBytes + 1) + 1,
};

enum : uint8_t { opFarJump = 0xEA, opNearJump = 0xE9, opShortJump = 0xEB, blank = 0xFF };

// The part offset that a physical address reaches at power-on; none outside
// the part's shown top.
std::optional<uint32_t> shownPartOffset(uint32_t physical) {
    if (physical >= resetCodeBase) return shownOffset + (physical - resetCodeBase);
    if (physical >= fSegmentBase && physical < fSegmentBase + shownBytes)
        return shownOffset + (physical - fSegmentBase);
    return std::nullopt;
}

// Where the processor is: the code segment's base and the instruction pointer.
struct Place {
    uint32_t codeBase;
    uint16_t ip;
};

std::optional<uint32_t> offsetOf(const Place& place, uint16_t ahead = 0) {
    return shownPartOffset(place.codeBase + static_cast<uint16_t>(place.ip + ahead));
}

bool isJump(uint8_t opcode) {
    return opcode == opFarJump || opcode == opNearJump || opcode == opShortJump;
}

std::string describe(uint32_t offset) {
    return "offset " + hexFigure(offset, 5) + " of the part (" + hexFigure(partAddress + offset, 8) +
           ")";
}

// The far pointer and linear address of a place: "FFFF:0018 (linear 0x100008)".
// Reset's code segment is F000 with its base at the top of the address space.
std::string pointerText(const Place& place, std::string& pointer, std::string& linear) {
    const uint16_t segment =
        place.codeBase == resetCodeBase ? uint16_t{0xF000} : static_cast<uint16_t>(place.codeBase >> 4);
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", segment, place.ip);
    pointer = text;
    linear = hexFigure(place.codeBase + place.ip, 5);
    return pointer + " (linear " + linear + ")";
}

// Decodes the jump at `place` (its bytes all within the part) and moves place
// to its target.
StartUpJump follow(const std::vector<uint8_t>& part, Place& place) {
    uint8_t code[5] = {};
    for (uint16_t i = 0; i < sizeof code; ++i)
        if (std::optional<uint32_t> at = offsetOf(place, i)) code[i] = part[*at];
    StartUpJump jump;
    jump.at = *offsetOf(place);
    if (code[0] == opFarJump) {
        jump.kind = "far";
        place = {uint32_t(code[3] | code[4] << 8) * 16, static_cast<uint16_t>(code[1] | code[2] << 8)};
    } else {
        const bool isShort = code[0] == opShortJump;
        const uint16_t length = isShort ? 2 : 3;
        const int32_t displacement = isShort ? static_cast<int8_t>(code[1])
                                             : static_cast<int16_t>(code[1] | code[2] << 8);
        jump.kind = isShort ? "short" : "near";
        place.ip = static_cast<uint16_t>(place.ip + length + displacement);
    }
    jump.to = offsetOf(place);
    std::string pointer, linear;
    if (jump.kind == "far" || !jump.to) {
        // Where a far jump leads, or a near one that leaves the part, is told
        // as the processor's pointer.
        jump.target = pointerText(place, pointer, linear);
        jump.report = {{"target", pointer}, {"linear", linear}};
    } else {
        jump.target = describe(*jump.to);
        jump.report = {{"partOffset", hexFigure(*jump.to, 5)},
                       {"address", hexFigure(partAddress + *jump.to, 8)}};
    }
    return jump;
}

bool inStartUpBytes(uint32_t offset) { return offset >= startUpOffset && offset < partSize; }

// Reset's code segment and F000 reach the same bytes of the part at every IP,
// so a jump runs the same from either.
uint32_t codeBaseReached(uint32_t codeBase) { return codeBase == fSegmentBase ? resetCodeBase : codeBase; }

bool samePlace(const Place& a, const Place& b) {
    return codeBaseReached(a.codeBase) == codeBaseReached(b.codeBase) && a.ip == b.ip;
}

// Why the code at the target of `jump` would not run; none when it may.
// `before` holds where each jump of the chain ran, so a jump that leads to one
// of them (with the same code segment, which a near or short jump depends on)
// closes a loop.
std::optional<std::string> targetFault(const std::vector<uint8_t>& part, const Place& place,
                                       const StartUpJump& jump, const std::vector<Place>& before,
                                       uint32_t imageFirst) {
    const std::string what = "its " + jump.kind + " jump at " + hexFigure(jump.at, 5);
    if (!jump.to)
        return what + " leads to " + jump.target +
               ", outside the part's top 64 KiB, which is all of the part the machine reaches "
               "at power-on";
    const uint32_t to = *jump.to;
    if (to == jump.at)
        return what + " jumps to itself: the processor would loop there for ever";
    for (const Place& earlier : before)
        if (samePlace(place, earlier))
            return what + " jumps back to the jump at " + hexFigure(to, 5) +
                   ": the processor would loop for ever";
    if (to < imageFirst)
        return what + " jumps to " + hexFigure(to, 5) +
               ", below the image, where the part will be blank";
    // FF FF is no instruction the processor runs.
    if (part[to] == blank && (to + 1 == partSize || part[to + 1] == blank))
        return what + " jumps to " + hexFigure(to, 5) + ", where the part will be blank (0xFF)";
    return std::nullopt;
}

}  // namespace

StartUpCheck checkStartUp(const std::vector<uint8_t>& part, uint32_t imageFirst) {
    StartUpCheck check;
    check.bytes = hexBytes(part.data() + startUpOffset, startUpBytes);
    Place place{resetCodeBase, resetIp};
    if (!isJump(part[startUpOffset])) {
        check.fault = "its first instruction (part offset 0x1FFF0, address 0xFFFFFFF0) is no jump: " +
                      check.bytes;
        return check;
    }
    // The jumps run in turn while they stay among the top 16 bytes.
    std::vector<Place> ran;
    for (;;) {
        ran.push_back(place);
        StartUpJump jump = follow(part, place);
        check.fault = targetFault(part, place, jump, ran, imageFirst);
        const std::optional<uint32_t> to = jump.to;
        check.jumps.push_back(std::move(jump));
        if (check.fault) return check;
        if (!inStartUpBytes(*to) || !isJump(part[*to])) return check;
        if (check.jumps.size() == jumpLimit) {
            check.fault = "its jumps among the top 16 bytes never lead out of them: the processor "
                          "would loop for ever";
            return check;
        }
    }
}

StartUpReport reportStartUp(const StartUpCheck& check, const std::vector<uint8_t>& part) {
    StartUpReport told;
    told.report = {{"bytes", check.bytes},
                   {"instruction", check.jumps.empty() ? "none" : check.jumps[0].kind},
                   {"startsMachine", !check.fault}};
    if (check.jumps.empty()) {
        told.facts.push_back("start-up: no jump at 0x1FFF0: " + check.bytes);
        return told;
    }
    told.report.update(check.jumps[0].report);
    json chain = json::array();
    for (const StartUpJump& jump : check.jumps) {
        const uint8_t opcode = part[jump.at];
        told.facts.push_back((chain.empty() ? std::string("start-up: ")
                                            : "start-up, then: at " + hexFigure(jump.at, 5) + " ") +
                             jump.kind + " jump (" + hexBytes(&opcode, 1) + ") to " + jump.target);
        json step = {{"kind", jump.kind}, {"partOffset", hexFigure(jump.at, 5)}};
        step.update(jump.report);
        chain.push_back(step);
    }
    told.report["jumps"] = chain;
    return told;
}

}  // namespace flashsim
