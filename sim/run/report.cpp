// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/run/report.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>

#include "sim/services/hex.h"

namespace sim {

std::string hexString(const std::vector<uint8_t>& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
    return out;
}

std::string sha256Hex(const std::vector<uint8_t>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex = hexString(std::vector<uint8_t>(digest, digest + length));
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

namespace {
std::vector<std::string> hexAddresses(const std::vector<uint32_t>& addresses) {
    std::vector<std::string> out;
    for (uint32_t address : addresses) out.push_back("0x" + hex(address, 8));
    return out;
}
}  // namespace

nlohmann::json runReport(const RunResult& result) {
    const BoardCounts& counts = result.counts;
    nlohmann::json report = {
        {"end", runEndName(result.end)},
        {"exitCode", result.exitCode},
        {"videoMode", result.videoMode},
        {"cursorCell", result.cursorCell},
        {"cursorShape", result.cursorShape},
        {"insert", result.insert},
        {"interrupts", result.interrupts ? "on" : "off"},
        {"vectorsRestored", result.vectorsRestored},
        {"xbcs", result.xbcs},
        {"a20", result.a20},
        {"cmos", hexString(result.cmos)},
        {"flashSha256", sha256Hex(result.flash)},
        {"counts",
         {{"ioDelay", counts.ioDelay},
          {"flushCaches", counts.flushCaches},
          {"erase", {{"count", counts.eraseAddresses.size()}, {"addresses", hexAddresses(counts.eraseAddresses)}}},
          {"programmed", counts.programmed},
          {"statusReads", counts.statusReads},
          {"dosCallsWithInterruptsOff", counts.dosCallsWithInterruptsOff},
          {"steps", counts.steps}}},
        {"violations", result.violations},
        {"floppyWrites", result.floppyWrites},
    };
    report["stackLow"] = result.stackLow ? nlohmann::json(*result.stackLow) : nlohmann::json();
    return report;
}

}  // namespace sim
