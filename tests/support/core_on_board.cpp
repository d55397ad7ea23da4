// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/core_on_board.h"

#include "app/startup.h"
#include "console/program_state.h"
#include "platform/binding.h"
#include "sim/services/keyscript.h"
#include "sim/run/native_platform.h"
#include "sim/run/run.h"
#include "sim/board/text_screen.h"

namespace support {

namespace {

ssize_t writeTrace(void* cookie, const char* data, size_t size) {
    static_cast<CoreOnBoard*>(cookie)->traced(data, size);
    return static_cast<ssize_t>(size);
}

}  // namespace

CoreOnBoard::CoreOnBoard(const sim::BoardConfig& config, const std::string& keys)
    : pc(config, ".", {}, sim::parseKeyScript(keys)), board(pc.board) {
    startRecord(sim::loadNatively(pc));
    useDisplayProfile(false);
    pc.feeder.start();
}

CoreOnBoard::~CoreOnBoard() {
    board.setTrace(nullptr);
    if (traceFile_) std::fclose(traceFile_);
}

void CoreOnBoard::useMonochrome() { useDisplayProfile(true); }

sim::RunEnd CoreOnBoard::call(const std::function<void()>& routine) {
    return callMain([&routine](DosBios& dosBios, MachinePort& port) {
        bindPlatform(dosBios, port);
        routine();
    });
}

sim::RunEnd CoreOnBoard::callMain(const std::function<void(DosBios&, MachinePort&)>& routine) {
    sim::runNativeCall(pc, routine);
    return board.ended();
}

sim::RunEnd CoreOnBoard::runProgram() {
    sim::runNative(pc);
    return board.ended();
}

uint32_t CoreOnBoard::cellAddress(int row, int column) const {
    return programState.videoSegment * 16u + (row * sim::textColumns + column) * 2;
}

std::string CoreOnBoard::text(int row, int column, int length) const {
    std::string out;
    for (int i = 0; i < length; ++i) out += static_cast<char>(board.ram()[cellAddress(row, column + i)]);
    return out;
}

uint8_t CoreOnBoard::attr(int row, int column) const {
    return board.ram()[cellAddress(row, column) + 1];
}

void CoreOnBoard::fillScreen(uint8_t character, uint8_t attribute) {
    for (uint32_t cell = 0; cell < sim::textCells; ++cell) {
        board.ram()[cellAddress(0, cell)] = character;
        board.ram()[cellAddress(0, cell) + 1] = attribute;
    }
}

void CoreOnBoard::startTrace() {
    accesses_.clear();
    partial_.clear();
    if (traceFile_) return;
    traceFile_ = fopencookie(this, "w", {nullptr, writeTrace, nullptr, nullptr});
    std::setvbuf(traceFile_, nullptr, _IONBF, 0);  // each piece as it is written
    board.setTrace(traceFile_);
}

void CoreOnBoard::traced(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\n') {
            partial_ += data[i];
            continue;
        }
        accesses_.push_back({partial_, board.interrupts()});
        partial_.clear();
    }
}

std::vector<std::string> CoreOnBoard::trace() const {
    std::vector<std::string> lines;
    for (const TracedAccess& access : accesses_) lines.push_back(access.line);
    return lines;
}

size_t CoreOnBoard::count(const std::string& line) const {
    size_t n = 0;
    for (const TracedAccess& access : accesses_) n += access.line == line;
    return n;
}

size_t CoreOnBoard::countPrefix(const std::string& prefix) const {
    size_t n = 0;
    for (const TracedAccess& access : accesses_) n += access.line.rfind(prefix, 0) == 0;
    return n;
}

std::string lpString(const uint8_t* text) {
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

}  // namespace support
