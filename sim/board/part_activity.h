// SPDX-License-Identifier: GPL-2.0-or-later
// What the flash part has been asked to do since the program last waited for
// a key, as plain counts by kind of access, for a tool that shows a run's
// progress. The part knows nothing of the program: which work these accesses
// are is the tool's to tell.
#pragma once
#include <cstdint>

namespace sim {

struct PartActivity {
    // An array byte read, a block erase (its Erase Confirm), a byte programmed.
    enum class Kind { read, erase, program };

    // A run is a stretch of the part's accesses that are all of one kind, each
    // at a higher part offset than the one before; any other access, or one at
    // or below the last, starts the next run. Stamps count the accesses and
    // failures from 1, so that which came first can be told; 0 is never.
    struct Accesses {
        uint64_t count = 0;
        uint32_t runs = 0;
        uint64_t inRun = 0;        // accesses in this kind's latest run
        uint32_t last = 0;         // part offset of the latest
        uint64_t firstStamp = 0;
        uint64_t lastStamp = 0;
    };

    Accesses reads, erases, programs;
    uint64_t failures = 0;           // erases and programs that ended with an error bit
    uint64_t firstFailureStamp = 0;
    uint64_t stamp = 0;              // of the latest access or failure

    Accesses& of(Kind kind) {
        return kind == Kind::read ? reads : kind == Kind::erase ? erases : programs;
    }

    void note(Kind kind, uint32_t offset) {
        Accesses& a = of(kind);
        const bool continues = a.count > 0 && a.lastStamp == lastAccessStamp && offset > a.last;
        if (!continues) {
            ++a.runs;
            a.inRun = 0;
        }
        ++a.count;
        ++a.inRun;
        a.last = offset;
        a.lastStamp = lastAccessStamp = ++stamp;
        if (a.firstStamp == 0) a.firstStamp = a.lastStamp;
    }

    void failed() {
        ++failures;
        ++stamp;
        if (firstFailureStamp == 0) firstFailureStamp = stamp;
    }

private:
    uint64_t lastAccessStamp = 0;  // a failure between two accesses leaves a run whole
};

}  // namespace sim
