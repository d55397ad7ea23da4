// SPDX-License-Identifier: GPL-2.0-or-later
// The board accesses the program's upload takes per programmed byte, counted
// from its trace, against the floor of each timing.
#include <string>

#include "bench/figures.h"
#include "bench/uploads.h"
#include "board/flash.h"

namespace bench {

namespace {

// The fewest board accesses a programmed byte can take, at 1 us an access:
// Program Setup, the data byte and the status read that sees ready, each
// followed by its ioDelay. A part ready at once is ready at the first read;
// with typical timing the data byte, its delay and four status read/delay
// pairs fill the part's 10 us, and only the fifth read can see ready.
struct AccessFloor {
    const char* name;
    sim::TimingProfile timing;
    double perByte;
    const char* why;
};
constexpr AccessFloor accessFloors[] = {
    {"instant", sim::TimingProfile::instant, 6, "the part ready at once"},
    {"typical", sim::TimingProfile::typical, 14, "the part busy 10 us a byte"},
};

// Counts the accesses of the program phase: from its first Program Setup to
// the Read Array written at the part's last byte.
struct ProgramPhaseCounter {
    bool started = false;
    bool done = false;
    uint64_t accesses = 0;

    void line(const std::string& text) {
        if (done) return;
        if (!started) {
            uint32_t address;
            uint8_t value;
            if (windowByte(text, 'w', address, value) && value == flashProgramSetup) {
                started = true;
                accesses = 1;
            }
            return;
        }
        if (text == "w8 0xFFFFFFFF 0xFF") {
            done = true;
            return;
        }
        ++accesses;
    }
};

struct AccessFigure {
    uint64_t accesses;
    uint64_t programmed;
    double perByte() const { return programmed ? double(accesses) / double(programmed) : 0; }
};

AccessFigure programPhaseAccesses(sim::TimingProfile timing) {
    ProgramPhaseCounter counter;
    UploadRun run;
    run.timing = timing;
    sim::RunResult result = readTrace(run, counter);
    // A successful upload programs every byte once, in the program phase alone.
    return {counter.done ? counter.accesses : 0, result.counts.programmed};
}

}  // namespace

void accessFigures(Figures& f) {
    for (const AccessFloor& floor : accessFloors) {
        AccessFigure a = programPhaseAccesses(floor.timing);
        f.table.add(std::string("board accesses per programmed byte, ") + floor.name +
                        " timing (vs the floor, " + floor.why + ")",
                    fixed(a.perByte(), 3), fixed(floor.perByte, 0),
                    fixed(a.perByte() / floor.perByte, 3));
        f.out["accessesPerProgrammedByte"][floor.name] = {{"accesses", a.accesses},
                                                          {"programmedBytes", a.programmed},
                                                          {"perByte", a.perByte()},
                                                          {"floor", floor.perByte}};
    }
}

}  // namespace bench
