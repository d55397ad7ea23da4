// SPDX-License-Identifier: GPL-2.0-or-later
// Every upload and backup fault case on each target, one row each: the
// ending, the panel, whether the part ends as it was, where a complete backup
// lies afterwards (backup rows), the board accesses spent. Exits 1 when any
// row gives other than its table says (a run that reaches its step guard ends
// in limit, which no row expects).
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/scenario/backup_cases.h"
#include "sim/scenario/scenario.h"
#include "sim/scenario/upload_cases.h"

namespace {

using backupcases::BackupCase;
using uploadcases::Result;
using uploadcases::UploadCase;
using Clock = std::chrono::steady_clock;

// Step guards: a normal case needs a few million accesses, one that waits out
// the erase poll limit (0x5400000 reads, each with its delay; an erase that
// never ends, or the first erase after a byte that never did) some 178 million.
constexpr uint64_t quickCaseSteps = 20'000'000;
constexpr uint64_t slowCaseSteps = 200'000'000;

// What a row gave; plain bytes so that a child process can hand it back.
struct RowResult {
    bool available = true;  // false: the target could not run here
    bool ok = false;
    char ending[16] = {};
    char panel[81] = {};
    bool original = false;  // the part ends equal to what it held at power-on
    char backup[8] = "-";   // where a complete backup lies: name, beside, none
    bool asExpected = false;
    uint64_t steps = 0;
    double seconds = 0;
    char problem[160] = {};
};

void copyText(char* to, size_t size, const std::string& from) {
    std::snprintf(to, size, "%s", from.c_str());
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
}

std::string panelOf(const scenario::Outcome& o) {
    std::string row = trimmed(o.result.row(19));
    const std::string label = "Result:  ";
    return row.rfind(label, 0) == 0 ? row.substr(label.size()) : row;
}

// A case of either table: its scenario, and the judge of what it gave, which
// fills in the row's own fields and says what is wrong (empty: nothing).
struct MatrixCase {
    std::string name;
    std::vector<std::string> faults;
    bool slow = false;
    scenario::Scenario scenario;
    std::function<std::string(const scenario::Outcome&, RowResult&)> judge;
};

RowResult runRow(const MatrixCase& c, scenario::Target target) {
    RowResult r;
    scenario::Scenario s = c.scenario;
    s.maxSteps = c.slow ? slowCaseSteps : quickCaseSteps;
    const Clock::time_point start = Clock::now();
    scenario::Outcome o;
    try {
        o = scenario::runScenario(s, target);
    } catch (const std::exception& e) {
        r.available = false;
        copyText(r.problem, sizeof r.problem, e.what());
        return r;
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    copyText(r.ending, sizeof r.ending, sim::runEndName(o.result.end));
    copyText(r.panel, sizeof r.panel, panelOf(o));
    r.steps = o.result.counts.steps;
    const std::string problem = c.judge(o, r);
    r.ok = problem.empty();
    copyText(r.problem, sizeof r.problem, problem);
    return r;
}

// Besides the table's own judgement, a panel that tells the user the part is
// unchanged must stand over the part as it was before the upload, byte for byte.
std::string judgeUpload(const UploadCase& c, const scenario::Outcome& o, RowResult& r) {
    r.original = o.result.flash == uploadcases::uploadPart();
    r.asExpected = o.result.flash == uploadcases::expectedPart(c);
    if (std::string(r.panel) == uploadcases::expectedMessage(Result::restored) && !r.original)
        return "\"unchanged\" over a changed part";
    if (std::string(r.panel) == uploadcases::expectedMessage(Result::notRestored) && r.original)
        return "\"NOT restored\" over the part as it was";
    if (std::string(r.ending) != uploadcases::expectedEnding(c.result))
        return std::string("ending should be ") + uploadcases::expectedEnding(c.result);
    if (std::string(r.panel) != uploadcases::expectedMessage(c.result))
        return "panel should be \"" + uploadcases::expectedMessage(c.result) + "\"";
    if (!r.asExpected) return "the part is not as the case leaves it";
    if (!o.result.violations.empty()) return "violation: " + o.result.violations.front();
    return {};
}

MatrixCase uploadRow(const UploadCase& c) {
    return {"upload/" + c.name, c.faults, c.slow, uploadcases::caseScenario(c),
            [c](const scenario::Outcome& o, RowResult& r) { return judgeUpload(c, o, r); }};
}

// A backup row: the table's own judgement, the panel, and a complete backup
// under the name or beside it wherever one was there before the run.
std::string judgeBackup(const BackupCase& c, const scenario::Outcome& o, RowResult& r) {
    r.original = o.result.flash == backupcases::part();
    r.asExpected = true;
    copyText(r.backup, sizeof r.backup, backupcases::completeBackupPlace(c, o));
    if (std::string(r.panel) != c.message)
        return "panel should be \"" + c.message + "\"";
    return backupcases::problemOf(c, o);
}

MatrixCase backupRow(const std::string& group, const BackupCase& c) {
    return {group + c.name, c.faults, false, backupcases::caseScenario(c),
            [c](const scenario::Outcome& o, RowResult& r) { return judgeBackup(c, o, r); }};
}

std::vector<MatrixCase> allCases() {
    std::vector<MatrixCase> cases;
    for (const UploadCase& c : uploadcases::allSizes()) cases.push_back(uploadRow(c));
    for (const BackupCase& c : backupcases::newFileCases())
        cases.push_back(backupRow("backup-new/", c));
    for (const BackupCase& c : backupcases::replacementCases())
        cases.push_back(backupRow("backup-replace/", c));
    return cases;
}

// Runs the row in a child process, so that rows can run side by side (the
// native runner keeps its state in globals).
struct Child {
    pid_t pid;
    int fd;
    size_t index;
};

Child startRow(const MatrixCase& c, scenario::Target target, size_t index) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(fds[0]);
        RowResult r = runRow(c, target);
        const char* p = reinterpret_cast<const char*>(&r);
        size_t left = sizeof r;
        while (left > 0) {
            ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) ::_exit(2);
            p += n;
            left -= static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    return {pid, fds[0], index};
}

RowResult finishRow(const Child& child) {
    RowResult r;
    char* p = reinterpret_cast<char*>(&r);
    size_t got = 0;
    while (got < sizeof r) {
        ssize_t n = ::read(child.fd, p + got, sizeof r - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(child.fd);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    if (got != sizeof r) {
        r = RowResult{};
        copyText(r.ending, sizeof r.ending, "crash");
        copyText(r.problem, sizeof r.problem, "the run's process died");
    }
    return r;
}

struct Row {
    const MatrixCase* c;
    scenario::Target target;
};

// A child writes its row once, as it ends: a readable pipe is a finished row.
size_t firstFinished(const std::vector<Child>& running) {
    std::vector<pollfd> fds;
    for (const Child& c : running) fds.push_back({c.fd, POLLIN, 0});
    while (::poll(fds.data(), fds.size(), -1) < 0)
        if (errno != EINTR) throw std::runtime_error("poll failed");
    for (size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents != 0) return i;
    return 0;
}

// The long rows start first, so that the others fill the remaining jobs.
std::vector<size_t> startOrder(const std::vector<Row>& rows) {
    std::vector<size_t> order;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].c->slow == (pass == 0)) order.push_back(i);
    return order;
}

// Fills results (one a row); each row is handed to `finished` as it ends,
// so a long run shows its rows as they come.
void runAll(const std::vector<Row>& rows, unsigned jobs, std::vector<RowResult>& results,
            const std::function<void(size_t)>& finished) {
    results.assign(rows.size(), RowResult{});
    std::vector<Child> running;
    const std::vector<size_t> order = startOrder(rows);
    size_t next = 0;
    while (next < order.size() || !running.empty()) {
        while (next < order.size() && running.size() < jobs) {
            const Row& row = rows[order[next]];
            running.push_back(startRow(*row.c, row.target, order[next]));
            ++next;
        }
        const size_t done = firstFinished(running);
        results[running[done].index] = finishRow(running[done]);
        finished(running[done].index);
        running.erase(running.begin() + static_cast<long>(done));
    }
}

const char* targetName(scenario::Target t) {
    return t == scenario::Target::native ? "native" : "emulated";
}

std::string faultsText(const MatrixCase& c) {
    std::string text;
    for (const std::string& f : c.faults) text += (text.empty() ? "" : " ") + f;
    return text.empty() ? "none" : text;
}

struct Options {
    bool native = true;
    bool emulated = true;
    std::string filter;
    unsigned jobs = 0;
};

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--target native|emulated|both] [--filter TEXT] [--jobs N]\n"
                 "Runs every upload and backup fault case; exits 1 when a row differs from\n"
                 "its table.\n",
                 program);
    return 2;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string value = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--target" && i + 1 < argc) {
            ++i;
            if (value == "native") o.emulated = false;
            else if (value == "emulated") o.native = false;
            else if (value != "both") return false;
        } else if (a == "--filter" && i + 1 < argc) {
            o.filter = argv[++i];
        } else if (a == "--jobs" && i + 1 < argc) {
            o.jobs = static_cast<unsigned>(std::stoul(argv[++i]));
        } else {
            return false;
        }
    }
    return true;
}

// The processors this process may run on (as nproc counts them).
unsigned usableProcessors() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

// What ran: each row and what it gave.
struct Matrix {
    std::vector<Row> rows;
    std::vector<RowResult> results;
};

// Wall time of the rows that wait out the erase poll limit, by target.
struct SlowRows {
    std::map<std::string, double> seconds;
    std::map<std::string, int> count;
};

Options withDefaults(Options options) {
    if (options.jobs == 0) options.jobs = usableProcessors();
    return options;
}

// The targets asked for that can run here; an emulated target asked for alone
// and missing is a failure.
std::vector<scenario::Target> availableTargets(const Options& options, int& failures) {
    std::vector<scenario::Target> targets;
    if (options.native) targets.push_back(scenario::Target::native);
    if (!options.emulated) return targets;
    const std::string missing = scenario::emulatedTargetMissing();
    if (missing.empty()) {
        targets.push_back(scenario::Target::emulated);
    } else {
        std::printf("emulated target unavailable: %s\n", missing.c_str());
        if (!options.native) failures = 1;
    }
    return targets;
}

Matrix plan(const std::vector<MatrixCase>& cases, const std::vector<scenario::Target>& targets,
            const Options& options) {
    Matrix m;
    for (scenario::Target t : targets)
        for (const MatrixCase& c : cases)
            if (options.filter.empty() || c.name.find(options.filter) != std::string::npos)
                m.rows.push_back({&c, t});
    return m;
}

void printHeader() {
    std::printf("%-8s %-50s %-72s %-11s %-52s %-8s %-6s %11s %8s  %s\n", "target", "case",
                "faults", "ending", "panel", "original", "backup", "steps", "seconds", "check");
    std::fflush(stdout);
}

// Prints row i's line (at once: the output may be a pipe) and counts it.
void printRow(const Matrix& m, size_t i, SlowRows& slow, int& failures) {
    const RowResult& r = m.results[i];
    const MatrixCase& c = *m.rows[i].c;
    const char* target = targetName(m.rows[i].target);
    if (!r.ok) ++failures;
    if (c.slow) {
        slow.seconds[target] += r.seconds;
        ++slow.count[target];
    }
    std::printf("%-8s %-50s %-72s %-11s %-52s %-8s %-6s %11llu %8.2f  %s%s\n", target,
                c.name.c_str(), faultsText(c).c_str(), r.available ? r.ending : "-", r.panel,
                r.original ? "yes" : "no", r.backup, static_cast<unsigned long long>(r.steps),
                r.seconds, r.ok ? "ok" : "FAIL ", r.ok ? "" : r.problem);
    std::fflush(stdout);
}

void printSlowRows(SlowRows& slow) {
    for (const auto& [target, seconds] : slow.seconds)
        std::printf("%s: %d rows waiting out the erase poll limit took %.1f s of run time in all\n",
                    target.c_str(), slow.count[target], seconds);
}

}  // namespace

int main(int argc, char** argv) {
    Options parsed;
    if (!parse(argc, argv, parsed)) return usage(argv[0]);
    const Options options = withDefaults(parsed);
    const Clock::time_point start = Clock::now();

    int failures = 0;
    const std::vector<scenario::Target> targets = availableTargets(options, failures);
    const std::vector<MatrixCase> cases = allCases();
    Matrix matrix = plan(cases, targets, options);
    SlowRows slow;
    printHeader();
    runAll(matrix.rows, options.jobs, matrix.results,
           [&](size_t i) { printRow(matrix, i, slow, failures); });
    printSlowRows(slow);
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%zu rows, %d failed, %.2f s with %u jobs\n", matrix.rows.size(), failures, total,
                options.jobs);
    return failures == 0 ? 0 : 1;
}
