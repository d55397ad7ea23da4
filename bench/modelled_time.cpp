// SPDX-License-Identifier: GPL-2.0-or-later
// The modelled time of a full upload on the real machine, against the part's
// own erase and program times and the algorithm's floor, from the board's
// clock with typical timing.
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/uploads.h"
#include "board/flash.h"
#include "sim/board/flash_part.h"

namespace bench {

namespace {

constexpr sim::TimingProfile timing = sim::TimingProfile::typical;

double blockEraseSeconds(uint32_t address) {
    const uint32_t offset = address - sim::flash::windowBase;
    for (const sim::flash::Block& b : sim::flash::blockLayout(sim::flash::deviceTopBoot))
        if (offset >= b.start && offset - b.start < b.size)
            return double(sim::flash::eraseTime(timing, b.kind)) / 1e6;
    return 0;
}

double programMicroseconds() { return double(sim::flash::programTime(timing)); }

double partEraseSeconds(const std::vector<uint32_t>& eraseAddresses) {
    double seconds = 0;
    for (uint32_t address : eraseAddresses) seconds += blockEraseSeconds(address);
    return seconds;
}

// The floor of a run's modelled time: each of its own accesses at 1 us, but
// every wait on the part (from the command that starts an erase or a byte
// program to the status read that sees ready) replaced by the part's busy
// time alone. A program that polls no slower than the part finishes meets
// it exactly.
struct TimeFloor {
    enum class Expect { command, eraseConfirm, data } expect = Expect::command;
    double busyUs = 0;  // while waiting: the part's time for the work in hand
    bool waiting = false;
    double microseconds = 0;

    void line(const std::string& text) {
        uint32_t address;
        uint8_t value;
        if (waiting) {
            if (!windowByte(text, 'r', address, value) || !(value & flashStatusReady)) return;
            waiting = false;
            microseconds += busyUs;
        } else if (windowByte(text, 'w', address, value)) {
            const Expect was = expect;
            expect = value == flashEraseSetup     ? Expect::eraseConfirm
                     : value == flashProgramSetup ? Expect::data
                                                  : Expect::command;
            if (was == Expect::data || (was == Expect::eraseConfirm && value == flashEraseConfirm)) {
                expect = Expect::command;
                waiting = true;
                busyUs = was == Expect::data ? programMicroseconds()
                                             : blockEraseSeconds(address) * 1e6;
                return;
            }
        }
        ++microseconds;
    }
};

struct ModelledUpload {
    uint32_t imageBytes;
    double seconds;       // the program's upload on the modelled machine
    double floorSeconds;  // the algorithm's floor for the same work
    double partSeconds;   // the part's own erase and program times for the same work
    std::vector<uint32_t> erases;
    uint64_t programmed;
    std::string ending;
};

// The upload's own time: the run that uploads less the run that declines at
// the question, which shares everything before it (and waits on nothing).
ModelledUpload modelledUpload(uint32_t imageBytes) {
    UploadRun run;
    run.imageBytes = imageBytes;
    run.timing = timing;
    TimeFloor uploadFloor, declineFloor;
    sim::RunResult uploaded = readTrace(run, uploadFloor);
    run.confirmed = false;
    sim::RunResult declined = readTrace(run, declineFloor);
    ModelledUpload m{imageBytes,
                     (double(uploaded.microseconds) - double(declined.microseconds)) / 1e6,
                     (uploadFloor.microseconds - declineFloor.microseconds) / 1e6,
                     0,
                     uploaded.counts.eraseAddresses,
                     uploaded.counts.programmed,
                     sim::runEndName(uploaded.end)};
    m.partSeconds = partEraseSeconds(m.erases) + double(m.programmed) * programMicroseconds() / 1e6;
    return m;
}

}  // namespace

void modelledUploadFigures(Figures& f) {
    for (uint32_t size : {131072u, 65536u}) {
        ModelledUpload m = modelledUpload(size);
        const std::string kib = std::to_string(size / 1024) + " KiB";
        f.table.add("upload of a " + kib + " image, typical timing (modelled s vs the part's own)",
                    fixed(m.seconds, 3, " s"), fixed(m.partSeconds, 3, " s"),
                    fixed(m.seconds / m.partSeconds, 4));
        f.table.add("  its floor: the algorithm's own accesses at 1 us beside the part's busy time",
                    fixed(m.floorSeconds, 3, " s"), fixed(m.partSeconds, 3, " s"),
                    fixed(m.floorSeconds / m.partSeconds, 4));
        f.out["modelledUpload"].push_back({{"imageBytes", size},
                                           {"modelledSeconds", m.seconds},
                                           {"floorSeconds", m.floorSeconds},
                                           {"partSeconds", m.partSeconds},
                                           {"ratio", m.seconds / m.partSeconds},
                                           {"floorRatio", m.floorSeconds / m.partSeconds},
                                           {"eraseAddresses", m.erases},
                                           {"programmedBytes", m.programmed},
                                           {"ending", m.ending}});
    }
}

}  // namespace bench
