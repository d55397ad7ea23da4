// The figures of FLASHLDR, all measured in one run: the modelled time of a
// full upload on the real machine against the part's own time and the
// algorithm's floor, the board accesses per programmed byte against the
// floor of each timing, the wall time
// of an upload natively and on the emulated 386, and what FLASHLDR.EXE needs.
// Prints a table and writes it as JSON (bench-results.json in the build
// folder unless --json PATH says otherwise). --uploads-only measures the
// native and emulated uploads alone.
#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "board/flash.h"
#include "platform/binding.h"
#include "sim/board/board.h"
#include "sim/board/flash_part.h"
#include "sim/run/native_platform.h"
#include "sim/scenario/scenario.h"
#include "sim/scenario/upload_cases.h"
#include "sim/services/virtual_pc.h"

namespace fs = std::filesystem;
using nlohmann::json;
using scenario::Target;
using uploadcases::Bytes;

namespace {

// ------------------------------------------------------------ the upload runs

constexpr double programMicroseconds = 10;  // the part's own byte program, as the board models it
constexpr double mainEraseSeconds = 0.6;
constexpr double otherEraseSeconds = 0.3;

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

const std::string declineKeys = R"(3 Enter "NEW.BIN" Enter n)";

struct UploadRun {
    uint32_t imageBytes = 131072;
    sim::TimingProfile timing = sim::TimingProfile::instant;
    bool confirmed = true;  // false: the upload is declined at its question
    Target target = Target::native;
    std::FILE* trace = nullptr;
    std::vector<std::string> faults;
    fs::path exe;  // emulated: another build of the program
};

// Ends while the restart waits for its key (or, declined, at the menu).
sim::RunResult runUpload(const UploadRun& run) {
    scenario::Scenario s = uploadcases::uploadScenario(uploadcases::imageFile(run.imageBytes),
                                                       run.faults, uploadcases::uploadPart(), "");
    if (!run.confirmed) s.keys = std::string(scenario::acceptRiskKeys) + " " + declineKeys;
    s.board.timing = run.timing;
    s.trace = run.trace;
    s.exe = run.exe;
    return scenario::runScenario(s, run.target).result;
}

// ------------------------------------------------------------ traces

// Hands a run's trace to lineOf line by line (each line one board access,
// '#' lines aside).
template <typename Reader>
sim::RunResult readTrace(UploadRun run, Reader& reader) {
    struct Cookie {
        Reader& reader;
        std::string partial;
    } cookie{reader, {}};
    auto write = [](void* raw, const char* data, size_t size) -> ssize_t {
        auto* c = static_cast<Cookie*>(raw);
        for (size_t i = 0; i < size; ++i) {
            if (data[i] != '\n') {
                c->partial += data[i];
                continue;
            }
            if (!c->partial.empty() && c->partial[0] != '#') c->reader.line(c->partial);
            c->partial.clear();
        }
        return static_cast<ssize_t>(size);
    };
    cookie_io_functions_t io{nullptr, write, nullptr, nullptr};
    run.trace = ::fopencookie(&cookie, "w", io);
    sim::RunResult result = runUpload(run);
    std::fclose(run.trace);
    return result;
}

// "w8 0xADDRESS 0xVALUE" and "r8 0xADDRESS -> 0xVALUE" of the flash window.
bool windowByte(const std::string& text, char kind, uint32_t& address, uint8_t& value) {
    const char* format = kind == 'w' ? "w8 0x%8" SCNx32 " 0x%2hhx" : "r8 0x%8" SCNx32 " -> 0x%2hhx";
    return text.size() > 3 && text[0] == kind && text[1] == '8' &&
           std::sscanf(text.c_str(), format, &address, &value) == 2 &&
           address >= sim::flash::windowBase;
}

// ------------------------------------------------------------ modelled time

double blockEraseSeconds(uint32_t address) {
    const uint32_t offset = address - sim::flash::windowBase;
    for (const sim::flash::Block& b : sim::flash::blockLayout(sim::flash::deviceTopBoot))
        if (offset >= b.start && offset - b.start < b.size)
            return b.kind == sim::flash::BlockKind::main ? mainEraseSeconds : otherEraseSeconds;
    return 0;
}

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
                busyUs = was == Expect::data ? programMicroseconds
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
    run.timing = sim::TimingProfile::typical;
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
    m.partSeconds = partEraseSeconds(m.erases) + double(m.programmed) * programMicroseconds / 1e6;
    return m;
}

// ------------------------------------------------------------ accesses per byte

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

// ------------------------------------------------------------ FLASHLDR.EXE

struct ExeFigures {
    uint64_t fileBytes = 0;
    uint64_t loadImageBytes = 0;
    uint64_t memoryNeeded = 0;  // conventional memory to pass the memory check
    uint16_t sp = 0;
};

constexpr uint32_t pspBytes = 256;
constexpr uint32_t spareParagraphs = 0x4001;  // above the image, for the two image buffers
constexpr uint32_t stackBytes = 512;

uint16_t le16(const Bytes& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

std::optional<ExeFigures> exeFigures(const fs::path& exe) {
    std::ifstream in(exe, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes b{std::istreambuf_iterator<char>(in), {}};
    if (b.size() < 28 || le16(b, 0) != 0x5A4D) return std::nullopt;
    const uint32_t lastPage = le16(b, 2), pages = le16(b, 4), headerParas = le16(b, 8);
    const uint32_t minExtraParas = le16(b, 10);
    const uint32_t fileFromHeader = pages * 512 - (lastPage ? 512 - lastPage : 0);
    ExeFigures f;
    f.fileBytes = b.size();
    f.loadImageBytes = fileFromHeader - headerParas * 16;
    f.memoryNeeded = pspBytes + f.loadImageBytes + minExtraParas * 16 + spareParagraphs * 16;
    f.sp = le16(b, 16);
    return f;
}

// ------------------------------------------------------------ loops

// The core's flash primitives on the virtual PC, bound as the native run
// binds them: the figures say what one call costs on the host.
struct BoundBoard {
    sim::VirtualPc pc;

    BoundBoard() : pc(blankPart(), ".", {}) {
        pc.board.setMaxSteps(UINT64_MAX);
        pc.board.flatAccessEntered();
    }
    static sim::BoardConfig blankPart() {
        sim::BoardConfig config;
        config.flash = Bytes(uploadcases::partBytes, 0xFF);
        config.xbcs = 0x07;  // the BIOS window open, writes enabled, as the upload leaves it
        return config;
    }
    // The loop must hold nothing with a destructor: a run the board ends
    // leaves it by longjmp.
    void run(const std::function<void()>& loop) {
        sim::runNativeCall(pc, [&loop](DosBios& dosBios, MachinePort& port) {
            bindPlatform(dosBios, port);
            loop();
        });
    }
};

void programByteLoop(benchmark::State& state) {
    BoundBoard bound;
    bound.run([&state] {
        uint32_t offset = 0;
        for (auto _ : state) {
            uint8_t status = programByte(flashWindowBase + offset, 0x00);
            benchmark::DoNotOptimize(programFailed(status));
            offset = (offset + 1) & (flashBytes - 1);
        }
        readArrayMode(flashWindowLast);
    });
}

void eraseBlockLoop(benchmark::State& state) {
    BoundBoard bound;
    bound.run([&state] {
        for (auto _ : state) benchmark::DoNotOptimize(eraseBlock(0xFFFFC000));
    });
}

void flashWordReadLoop(benchmark::State& state) {
    BoundBoard bound;
    bound.run([&state] {
        uint32_t offset = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(machine().memRead32(flashWindowBase + offset));
            offset = (offset + 4) & (flashBytes - 1);
        }
    });
}

// ------------------------------------------------------------ native against emulated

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
    emulated.target = Target::emulated;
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

// Keeps each loop's time per iteration, in seconds, for the table.
// Coloured only on a terminal: a file or pipe gets the plain table.
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    KeepingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    std::map<std::string, double> seconds;
    // Run names carry their settings after the registered name ("/min_time:...").
    double of(const std::string& name) const {
        for (const auto& [run, s] : seconds)
            if (run == name || run.rfind(name + "/", 0) == 0) return s;
        return 0;
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.iterations > 0 && !r.error_occurred)
                seconds[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

// ------------------------------------------------------------ the table

std::string today() {
    std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
    return text;
}

struct Table {
    std::vector<std::vector<std::string>> rows;
    void add(std::string figure, std::string measured, std::string against, std::string ratio) {
        rows.push_back({std::move(figure), std::move(measured), std::move(against),
                        std::move(ratio)});
    }
    void print() const {
        size_t width[4] = {0, 0, 0, 0};
        for (const auto& r : rows)
            for (size_t i = 0; i < 4; ++i) width[i] = std::max(width[i], r[i].size());
        for (size_t n = 0; n < rows.size(); ++n) {
            std::printf("| %-*s | %*s | %*s | %*s |\n", int(width[0]), rows[n][0].c_str(),
                        int(width[1]), rows[n][1].c_str(), int(width[2]), rows[n][2].c_str(),
                        int(width[3]), rows[n][3].c_str());
            if (n == 0)
                std::printf("|%s|%s:|%s:|%s:|\n", std::string(width[0] + 2, '-').c_str(),
                            std::string(width[1] + 1, '-').c_str(),
                            std::string(width[2] + 1, '-').c_str(),
                            std::string(width[3] + 1, '-').c_str());
        }
    }
};

std::string fixed(double v, int digits, const char* unit = "") {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f%s", digits, v, unit);
    return text;
}

std::string count(uint64_t v) {
    std::string digits = std::to_string(v), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// ------------------------------------------------------------ the figures

// The table as printed and the same figures as JSON.
struct Figures {
    Table table;
    json out;
    void unavailable(const std::string& figure) { table.add(figure, "unavailable", "", ""); }
};

// Runs the native loops of the core's flash primitives.
void runLoops(KeepingReporter& reporter) {
    benchmark::RegisterBenchmark("programByte", programByteLoop);
    benchmark::RegisterBenchmark("eraseBlock/parameter", eraseBlockLoop);
    benchmark::RegisterBenchmark("flashWordRead", flashWordReadLoop);
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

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

void nativeLoopFigures(Figures& f, const KeepingReporter& reporter) {
    for (const char* loop : {"programByte", "eraseBlock/parameter", "flashWordRead"}) {
        const double ns = reporter.of(loop) * 1e9;
        f.table.add(std::string("native ") + loop + ", one call", fixed(ns, 1, " ns"), "", "");
        f.out["nativeLoops"][loop] = {{"nanoseconds", ns}};
    }
}

void executableFigures(Figures& f, const std::optional<ExeFigures>& exe) {
    if (!exe) {
        f.unavailable("FLASHLDR.EXE sizes and memory");
        f.out["executable"]["unavailable"] =
            scenario::flashldrExe().string() + " has not been built";
        return;
    }
    f.table.add("FLASHLDR.EXE file size", count(exe->fileBytes) + " B", "", "");
    f.table.add("FLASHLDR.EXE load image", count(exe->loadImageBytes) + " B", "", "");
    f.table.add("conventional memory to pass the memory check (PSP + image + 0x4001 paragraphs)",
                count(exe->memoryNeeded) + " B", "", "");
    f.out["executable"] = {{"fileBytes", exe->fileBytes},
                           {"loadImageBytes", exe->loadImageBytes},
                           {"memoryNeededBytes", exe->memoryNeeded}};
}

// The deepest the stack went, all emulated: the 128 KiB upload run, one that
// fails and restores, a Backup and Verify, whose name field and file work go
// deepest, and a Backup that replaces an older one.
std::optional<uint32_t> lowestStack() {
    std::optional<uint32_t> low;
    auto keep = [&low](const sim::RunResult& r) {
        if (r.stackLow) low = std::min(low.value_or(*r.stackLow), *r.stackLow);
    };
    for (const char* fault : {"", "program-error@0x10000,once"}) {
        UploadRun run;
        run.target = Target::emulated;
        if (*fault) run.faults = {fault};
        keep(runUpload(run));
    }
    scenario::Scenario fileWork;
    fileWork.keys = std::string(scenario::acceptRiskKeys) +
                    " Enter \"BACKUP.BIN\" Left Bksp Enter y Enter 2 Enter Enter y";
    keep(scenario::runScenario(fileWork, Target::emulated).result);
    scenario::Scenario replacement;
    replacement.keys = std::string(scenario::acceptRiskKeys) + R"( Enter "OLD.BIN" Enter y y Enter)";
    replacement.files = {{"OLD.BIN", Bytes(16, 0)}};
    keep(scenario::runScenario(replacement, Target::emulated).result);
    return low;
}

void stackFigure(Figures& f, const std::optional<ExeFigures>& exe, bool emulated) {
    if (!exe || !emulated) {
        f.unavailable("stack high-water mark");
        return;
    }
    const std::optional<uint32_t> low = lowestStack();
    if (!low) return;
    const uint32_t used = exe->sp - *low;
    f.table.add("stack high-water mark: backup, replacing backup, verify, upload, restoring upload",
                count(used) + " B", count(stackBytes) + " B", fixed(double(used) / stackBytes, 3));
    f.out["executable"]["stackUsedBytes"] = used;
    f.out["executable"]["stackBytes"] = stackBytes;
}

void writeFigures(Figures& f, const fs::path& jsonPath, double seconds) {
    f.out["benchSeconds"] = seconds;
    std::printf("\nFLASHLDR figures, measured %s\n\n", f.out["date"].get<std::string>().c_str());
    f.table.print();
    std::printf("\n%.1f s in all; written to %s\n", seconds, jsonPath.string().c_str());
    std::fflush(stdout);
    std::ofstream(jsonPath) << f.out.dump(2) << "\n";
}

// Takes --json PATH and --uploads-only; hands the rest to the benchmark library. False: an
// argument neither knows.
bool parseArguments(int argc, char** argv, fs::path& jsonPath, bool& uploadsOnly) {
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0 && i + 1 < argc) jsonPath = argv[++i];
        else if (std::strcmp(argv[i], "--uploads-only") == 0) uploadsOnly = true;
        else rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    return !benchmark::ReportUnrecognizedArguments(restCount, rest.data());
}

}  // namespace

int main(int argc, char** argv) {
    fs::path jsonPath = fs::path(FLASHLDR_BINARY_DIR) / "bench-results.json";
    bool uploadsOnly = false;
    if (!parseArguments(argc, argv, jsonPath, uploadsOnly)) return 2;

    const auto start = std::chrono::steady_clock::now();
    const std::string emulatedGap = scenario::emulatedTargetMissing();
    const bool emulated = emulatedGap.empty();
    Figures figures;
    figures.out["date"] = today();
    figures.table.add("figure", "measured", "against", "ratio");
    if (uploadsOnly) {
        wallTimeFigures(figures, emulatedGap);
        writeFigures(figures, jsonPath,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        return 0;
    }
    KeepingReporter reporter;
    runLoops(reporter);
    modelledUploadFigures(figures);
    accessFigures(figures);
    wallTimeFigures(figures, emulatedGap);
    nativeLoopFigures(figures, reporter);
    const std::optional<ExeFigures> exe = exeFigures(scenario::flashldrExe());
    executableFigures(figures, exe);
    stackFigure(figures, exe, emulated);
    writeFigures(figures, jsonPath,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}
