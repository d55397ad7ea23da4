// SPDX-License-Identifier: GPL-2.0-or-later
// The wall time of a 128 KiB upload natively and on the emulated 386, and the
// host instructions each takes; the emulated runs once more with the code
// 0x110 bytes higher in the image (FLASHLDR-PADDED.EXE), to show the emulated
// speed does not hang on where the code ends.
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/uploads.h"

namespace bench {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The machine's count of the host instructions this process runs in user
// space (its threads too), where the kernel offers one.
class InstructionCounter {
public:
    InstructionCounter() {
        perf_event_attr attr{};
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_HARDWARE;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        attr.inherit = 1;
        fd_ = static_cast<int>(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~InstructionCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool available() const { return fd_ >= 0; }
    uint64_t read() const {
        uint64_t value = 0;
        if (fd_ < 0 || ::read(fd_, &value, sizeof value) != sizeof value) return 0;
        return value;
    }

private:
    int fd_ = -1;
};

// Native and emulated uploads measured in pairs, one right after the other,
// so that what else the machine does weighs on both alike: each pair's ratio
// is the emulated upload's time over the native one's (the mean of
// nativeRunsPerPair runs, which together take about as long), and the pairs
// alternate which goes first.
constexpr int uploadPairs = 7;
constexpr int nativeRunsPerPair = 10;

struct Sample {
    double seconds = 0;
    uint64_t instructions = 0;
};

struct PairedUploads {
    std::vector<double> nativeSeconds, emulatedSeconds, ratios, instructionRatios;
    std::string failure;  // an upload that did not install
};

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

Sample timedUploads(const UploadRun& run, int runs, const InstructionCounter& counter,
                    std::string& failure) {
    const uint64_t before = counter.read();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        sim::RunResult result = runUpload(run);
        if (result.end != sim::RunEnd::waitingKey || result.counts.programmed != 131072)
            failure = "the upload did not install";
    }
    Sample s;
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                runs;
    s.instructions = (counter.read() - before) / runs;
    return s;
}

PairedUploads pairedUploads(const fs::path& exe, const InstructionCounter& counter) {
    UploadRun native, emulated;
    emulated.target = scenario::Target::emulated;
    emulated.exe = exe;
    PairedUploads p;
    timedUploads(native, 1, counter, p.failure);  // warm-up: files, caches, the allocator
    timedUploads(emulated, 1, counter, p.failure);
    for (int pair = 0; pair < uploadPairs; ++pair) {
        Sample n, e;
        if (pair % 2) {
            e = timedUploads(emulated, 1, counter, p.failure);
            n = timedUploads(native, nativeRunsPerPair, counter, p.failure);
        } else {
            n = timedUploads(native, nativeRunsPerPair, counter, p.failure);
            e = timedUploads(emulated, 1, counter, p.failure);
        }
        p.nativeSeconds.push_back(n.seconds);
        p.emulatedSeconds.push_back(e.seconds);
        p.ratios.push_back(e.seconds / n.seconds);
        if (n.instructions) p.instructionRatios.push_back(double(e.instructions) / n.instructions);
    }
    return p;
}

std::string spread(const std::vector<double>& values, int digits) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return fixed(median(values), digits) + " (" + fixed(*low, digits) + "-" +
           fixed(*high, digits) + ")";
}

json spreadJson(const std::vector<double>& values) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return {{"median", median(values)}, {"low", *low}, {"high", *high}, {"pairs", values}};
}

// One program's pairs: the emulated wall time against the native one, and
// the host instructions the same way. The ratio column: the median pair with
// the lowest and highest beside it.
void pairedFigures(Figures& f, const std::string& what, const char* key, const PairedUploads& p) {
    const double native = median(p.nativeSeconds);
    f.table.add("wall time of a 128 KiB upload, emulated vs native" + what,
                fixed(median(p.emulatedSeconds), 3, " s"), fixed(native, 3, " s"),
                spread(p.ratios, 1));
    json& out = f.out["wallTime"][key];
    out = {{"nativeSeconds", native},
           {"emulatedSeconds", median(p.emulatedSeconds)},
           {"ratio", spreadJson(p.ratios)}};
    if (!p.failure.empty()) out["failure"] = p.failure;
    if (p.instructionRatios.empty()) {
        f.table.add("host instructions of a 128 KiB upload, emulated vs native" + what,
                    "unavailable", "", "");
        out["hostInstructionRatio"] = "unavailable";
        return;
    }
    f.table.add("host instructions of a 128 KiB upload, emulated vs native" + what, "", "",
                spread(p.instructionRatios, 1));
    out["hostInstructionRatio"] = spreadJson(p.instructionRatios);
}

}  // namespace

void wallTimeFigures(Figures& f, const std::string& emulatedGap) {
    InstructionCounter counter;
    if (!emulatedGap.empty()) {
        std::string failure;
        UploadRun native;
        const Sample n = timedUploads(native, nativeRunsPerPair, counter, failure);
        f.table.add("wall time of a 128 KiB upload, native", fixed(n.seconds, 3, " s"), "", "");
        f.table.add("wall time of a 128 KiB upload, emulated vs native", "unavailable", "", "-");
        f.out["wallTime"] = {{"nativeSeconds", n.seconds}, {"emulatedUnavailable", emulatedGap}};
        return;
    }
    const PairedUploads plain = pairedUploads({}, counter);
    f.table.add("wall time of a 128 KiB upload, native (median of " +
                    std::to_string(uploadPairs) + " pairs, lowest-highest)",
                fixed(median(plain.nativeSeconds), 3, " s"), "", "");
    f.out["wallTime"]["nativeSeconds"] = median(plain.nativeSeconds);
    pairedFigures(f, "", "emulated", plain);
    const fs::path padded = fs::path(FLASHLDR_BINARY_DIR) / "FLASHLDR-PADDED.EXE";
    if (!fs::exists(padded)) {
        f.unavailable("the same, the code 0x110 bytes higher (" + padded.string() + " not built)");
        return;
    }
    pairedFigures(f, ", the code 0x110 bytes higher", "codePadded", pairedUploads(padded, counter));
}

}  // namespace bench
