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
    // Each jump followed lands at a byte of the top 16 or leaves them, so no
    // more jumps than that can be run there without one coming back.
    jumpLimit = startUpBytes,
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

// Decodes the jump at `place` (its bytes all within the part) and moves place
// to its target.
StartUpJump follow(const std::vector<uint8_t>& part, Place& place) {
    uint8_t code[5] = {};
    for (uint16_t i = 0; i < sizeof code; ++i)
        if (std::optional<uint32_t> at = offsetOf(place, i)) code[i] = part[*at];
    StartUpJump jump;
    jump.at = *offsetOf(place);
    if (code[0] == opFarJump) {
        const uint16_t ip = static_cast<uint16_t>(code[1] | code[2] << 8);
        const uint16_t segment = static_cast<uint16_t>(code[3] | code[4] << 8);
        char pointer[16];
        std::snprintf(pointer, sizeof pointer, "%04X:%04X", segment, ip);
        const std::string linear = hexFigure(uint32_t{segment} * 16 + ip, 5);
        jump.kind = "far";
        jump.target = std::string(pointer) + " (linear " + linear + ")";
        jump.report = {{"target", pointer}, {"linear", linear}};
        place = {uint32_t{segment} * 16, ip};
        return jump;
    }
    const bool isShort = code[0] == opShortJump;
    const uint16_t length = isShort ? 2 : 3;
    const int32_t displacement = isShort ? static_cast<int8_t>(code[1])
                                         : static_cast<int16_t>(code[1] | code[2] << 8);
    place.ip = static_cast<uint16_t>(place.ip + length + displacement);
    jump.kind = isShort ? "short" : "near";
    if (std::optional<uint32_t> to = offsetOf(place)) {
        jump.target = describe(*to);
        jump.report = {{"partOffset", hexFigure(*to, 5)},
                       {"address", hexFigure(partAddress + *to, 8)}};
    }
    return jump;
}

bool inStartUpBytes(uint32_t offset) { return offset >= startUpOffset && offset < partSize; }

// Why the code at the target of `jump` would not run; none when it may.
std::optional<std::string> targetFault(const std::vector<uint8_t>& part, const Place& place,
                                       const StartUpJump& jump,
                                       const std::vector<StartUpJump>& before,
                                       uint32_t imageFirst) {
    const std::string what = "its " + jump.kind + " jump at " + hexFigure(jump.at, 5);
    const std::optional<uint32_t> to = offsetOf(place);
    if (!to)
        return what + " leads to " + jump.target +
               ", outside the part's top 64 KiB, which is all of the part the machine reaches "
               "at power-on";
    if (*to == jump.at) return what + " jumps to itself: the processor would loop there for ever";
    for (const StartUpJump& earlier : before)
        if (earlier.at == *to)
            return what + " jumps back to the jump at " + hexFigure(*to, 5) +
                   ": the processor would loop for ever";
    if (*to < imageFirst)
        return what + " jumps to " + hexFigure(*to, 5) +
               ", below the image, where the part will be blank";
    // FF FF is no instruction the processor runs.
    if (part[*to] == blank && (*to + 1 == partSize || part[*to + 1] == blank))
        return what + " jumps to " + hexFigure(*to, 5) + ", where the part will be blank (0xFF)";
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
    for (;;) {
        StartUpJump jump = follow(part, place);
        check.fault = targetFault(part, place, jump, check.jumps, imageFirst);
        check.jumps.push_back(std::move(jump));
        if (check.fault || check.jumps.size() == jumpLimit) return check;
        const uint32_t to = *offsetOf(place);
        if (!inStartUpBytes(to) || !isJump(part[to])) return check;
    }
}

}  // namespace flashsim
