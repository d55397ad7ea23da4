// SPDX-License-Identifier: GPL-2.0-or-later
// The probe's log: lines of text built in memory, written to the log file
// at the end. Freestanding, like the program's core.
#pragma once
#include <stdint.h>
#include "platform/dos_bios.h"

// Each line starts with its group; "machine" lines tell readings that belong
// to the particular machine and are kept out of any comparison; "chipset"
// lines hold the answers of the board's own chipset (its 82371FB bridge),
// compared only with a machine that has one; "typed" lines tell keys typed
// on the machine's keyboard, compared only with a machine that types them.
enum class LogGroup : uint8_t { dos, bios, cpu, machine, chipset, typed };

class ProbeLog {
public:
    enum : uint16_t { capacity = 12288 };

    void clear() { length_ = 0; }
    ProbeLog& start(LogGroup group, const char* call);
    ProbeLog& text(const char* s);
    ProbeLog& name(const char* s);      // quoted, so an empty name shows
    ProbeLog& hex(uint32_t value, uint8_t digits);
    ProbeLog& dec(uint32_t value);
    ProbeLog& yesNo(bool value);
    ProbeLog& result(DosResult r);      // "ok N" or "error N"
    ProbeLog& size(DosSize s);          // "ok N" or "error"
    void end();                         // CR LF, as DOS text files have it

    const char* data() const { return text_; }
    uint16_t length() const { return length_; }

private:
    ProbeLog& put(char c);

    char text_[capacity];
    uint16_t length_;
};
