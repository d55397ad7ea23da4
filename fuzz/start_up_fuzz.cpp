// SPDX-License-Identifier: GPL-2.0-or-later
// The preflight's start-up follower fed arbitrary tops of parts and images.
// Every chain must end, in one of the verdicts the follower gives or in none,
// and the chain must be the one the processor runs:
// - the first jump is at 0x1FFF0, and each jump but the last leads to the
//   next, a jump opcode among the top 16 bytes;
// - with no verdict the last jump leads into the part's shown top, at or
//   above the image, to bytes other than FF FF, and not to another jump
//   among the top 16 bytes;
// - "leads to ..., outside" exactly when the last target is outside the
//   part's top; "itself", "back", "below the image" and "blank" as the last
//   target shows them;
// - the report for people and scripts is made without an exception, a line
//   and a JSON step for each jump.
//
// Input: byte 0 the image's size in KiB less one (bits 0-6: the image starts
// at 1 KiB steps from 0x00000 to 0x1FC00), byte 1 the part's filler below the
// input (bit 0: 0xFF, else 0x90), then the bytes that end the part (the last
// input byte lands at 0x1FFFF).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "flashsim/report/start_up.h"

namespace {

enum : uint32_t {
    partSize = 0x20000,
    startUpOffset = 0x1FFF0,
    shownOffset = 0x10000,
    kib = 1024,
    // Where the processor can be in the top 16 bytes: 16 offsets, each with
    // reset's code segment or one a far jump there set.
    chainBound = 16 * 17 + 1,
};

[[noreturn]] void fail(const char* what, const flashsim::StartUpCheck& check) {
    std::fprintf(stderr, "start-up follower: %s\n  bytes %s\n  verdict %s\n  %zu jumps\n", what,
                 check.bytes.c_str(), check.fault ? check.fault->c_str() : "(none)",
                 check.jumps.size());
    std::abort();
}

bool isJump(uint8_t opcode) { return opcode == 0xEA || opcode == 0xE9 || opcode == 0xEB; }
bool inStartUpBytes(uint32_t offset) { return offset >= startUpOffset && offset < partSize; }
bool has(const std::string& text, const char* piece) { return text.find(piece) != std::string::npos; }

void checkChain(const std::vector<uint8_t>& part, uint32_t imageFirst,
                const flashsim::StartUpCheck& check) {
    const std::vector<flashsim::StartUpJump>& jumps = check.jumps;
    if (jumps.size() > chainBound) fail("the chain runs past its bound", check);
    if (jumps.empty()) {
        if (isJump(part[startUpOffset])) fail("a jump at 0x1FFF0 not followed", check);
        if (!check.fault || check.fault->rfind("its first instruction", 0) != 0)
            fail("no jump at 0x1FFF0 without its verdict", check);
        return;
    }
    if (jumps[0].at != startUpOffset) fail("the first jump is not at 0x1FFF0", check);
    for (size_t i = 0; i + 1 < jumps.size(); ++i) {
        const std::optional<uint32_t> to = jumps[i].to;
        if (!to || !inStartUpBytes(*to) || !isJump(part[*to]) || jumps[i + 1].at != *to)
            fail("a jump followed that the one before does not lead to", check);
    }
    const flashsim::StartUpJump& last = jumps.back();
    for (const flashsim::StartUpJump& jump : jumps)
        if (part[jump.at] == 0xEA ? jump.kind != "far"
                                  : jump.kind != (part[jump.at] == 0xEB ? "short" : "near"))
            fail("a jump of the wrong kind", check);
    if (!check.fault) {
        if (!last.to || *last.to < shownOffset) fail("a start into nowhere", check);
        const uint32_t to = *last.to;
        if (to < imageFirst) fail("a start below the image", check);
        if (part[to] == 0xFF && (to + 1 == partSize || part[to + 1] == 0xFF))
            fail("a start in the blank", check);
        if (inStartUpBytes(to) && isJump(part[to])) fail("a jump left unfollowed", check);
        return;
    }
    const std::string& fault = *check.fault;
    const std::string what = "its " + last.kind + " jump at ";
    const bool outside = has(fault, ", outside the part's top 64 KiB");
    if (fault.rfind(what, 0) != 0 && !has(fault, "never lead out of them"))
        fail("a verdict of no known form", check);
    if (outside != !last.to) fail("outside said where the target is inside, or not said", check);
    if (outside) return;
    const uint32_t to = *last.to;
    if (has(fault, "jumps to itself") && to != last.at) fail("itself, elsewhere", check);
    if (has(fault, "jumps back to the jump at") &&
        std::none_of(jumps.begin(), jumps.end(), [&](const auto& j) { return j.at == to; }))
        fail("back to a jump that never ran", check);
    if (has(fault, "below the image") && to >= imageFirst) fail("below, at or above", check);
    if (has(fault, "where the part will be blank (0xFF)") && part[to] != 0xFF)
        fail("blank, where the part is not", check);
    if (!has(fault, "itself") && !has(fault, "back to") && !has(fault, "below the image") &&
        !has(fault, "blank (0xFF)") && !has(fault, "never lead out of them"))
        fail("a verdict of no known form", check);
}

void checkReport(const std::vector<uint8_t>& part, const flashsim::StartUpCheck& check) {
    const flashsim::StartUpReport told = flashsim::reportStartUp(check, part);
    if (told.facts.size() != std::max<size_t>(1, check.jumps.size()))
        fail("a report line missing", check);
    if (told.report["startsMachine"] != !check.fault) fail("the report's startsMachine", check);
    if (!check.jumps.empty() && told.report["jumps"].size() != check.jumps.size())
        fail("a JSON step missing", check);
    (void)told.report.dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t imageFirst = uint32_t(data[0] & 0x7F) * kib;
    std::vector<uint8_t> part(partSize, (data[1] & 1) ? 0xFF : 0x90);
    const size_t tail = std::min<size_t>(size - 2, partSize);
    std::copy(data + size - tail, data + size, part.end() - long(tail));
    const flashsim::StartUpCheck check = flashsim::checkStartUp(part, imageFirst);
    checkChain(part, imageFirst, check);
    checkReport(part, check);
    return 0;
}
