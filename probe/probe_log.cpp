// SPDX-License-Identifier: GPL-2.0-or-later
#include "probe/probe_log.h"

namespace {

const char* const groupNames[] = {"dos", "bios", "cpu", "machine", "chipset", "typed"};

}  // namespace

// A full log keeps its first lines; the comparison then shows the cut.
ProbeLog& ProbeLog::put(char c) {
    if (length_ < capacity) text_[length_++] = c;
    return *this;
}

ProbeLog& ProbeLog::start(LogGroup group, const char* call) {
    return text(groupNames[static_cast<uint8_t>(group)]).put(' ').text(call);
}

ProbeLog& ProbeLog::text(const char* s) {
    while (*s) put(*s++);
    return *this;
}

ProbeLog& ProbeLog::name(const char* s) { return put(' ').put('"').text(s).put('"'); }

ProbeLog& ProbeLog::hex(uint32_t value, uint8_t digits) {
    static const char hexDigits[] = "0123456789ABCDEF";
    put(' ').put('0').put('x');
    // Bits above the asked digits are dropped: 0x12345 with 4 digits gives 0x2345.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) put(hexDigits[(value >> shift) & 15]);
    return *this;
}

ProbeLog& ProbeLog::dec(uint32_t value) {
    char digits[10];
    uint8_t count = 0;
    // Digits come lowest first, so they are put in reverse; testing last lets 0 print one digit.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    put(' ');
    while (count) put(digits[--count]);
    return *this;
}

ProbeLog& ProbeLog::yesNo(bool value) { return text(value ? " yes" : " no"); }

ProbeLog& ProbeLog::result(DosResult r) { return text(r.failed ? " -> error" : " -> ok").dec(r.value); }

ProbeLog& ProbeLog::size(DosSize s) {
    // A failed size logs its low word only.
    if (s.failed) return text(" -> error").dec(s.size & 0xFFFF);
    return text(" -> ok").dec(s.size);
}

void ProbeLog::end() { put('\r').put('\n'); }
