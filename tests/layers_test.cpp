// SPDX-License-Identifier: GPL-2.0-or-later
// The tree's folders include one way: each from itself or from a folder
// below it, so no two folders form a circle, and no file reaches a file that
// leads back to it. Read from the sources' quoted includes, resolved as the
// compiler resolves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The core's layers first: console/ and board/ share a level in the design,
// but board/ may use console/'s tables and not the other way round. Folders of
// one rank are independent of each other. A subfolder belongs to the nearest
// folder named here (dos/bound/ to dos/, tests/sim/ to tests/).
const std::map<std::string, int> rankOf = {
    {"platform", 0}, {"console", 1}, {"board", 2}, {"ops", 3}, {"app", 4},
    {"dos", 5},
    {"sim/board", 5}, {"sim/services", 5}, {"sim/emulator", 5}, {"sim/run", 5},
    {"sim/scenario", 5},
    {"probe", 6}, {"bench", 6},
    {"flashsim/options", 6}, {"flashsim/files", 6}, {"flashsim/report", 6},
    {"flashsim/preflight", 6}, {"flashsim/floppy", 6}, {"flashsim/interactive", 6},
    {"flashsim", 6},
    // The fuzz targets exercise pieces of flashsim/ as well as of the core.
    {"fuzz", 7},
    {"tests/support", 7}, {"tests", 8},
};

// Within sim/, each folder stands on the ones before it: the board's devices,
// the BIOS, DOS and key script on them, the emulated 386, the runs, the
// scenario. sim/ holds no source of its own.
const std::vector<std::string> simOrder = {
    "sim/board", "sim/services", "sim/emulator", "sim/run", "sim/scenario",
};

// Within flashsim/, likewise: what the command line asks for, the tool's
// files, what it says about a run, the preflight, the floppy, the terminal,
// then the command line and the run at its root.
const std::vector<std::string> flashsimOrder = {
    "flashsim/options", "flashsim/files", "flashsim/report", "flashsim/preflight",
    "flashsim/floppy", "flashsim/interactive", "flashsim",
};

// platform/binding.h names its binding by the include path alone: every build
// puts one of these folders on it (the host's interfaces, FLASHLDR.EXE's
// real-mode classes). Each holds the header, and nothing else includes it.
const char* const bindingInclude = "bound_platform.h";
const char* const bindingUser = "platform/binding.h";
const std::vector<std::string> bindingFolders = {"platform/interfaces", "dos/bound"};

const fs::path root = FLASHLDR_SOURCE_DIR;

std::string unitOf(const std::string& file) {
    for (fs::path folder = fs::path(file).parent_path(); !folder.empty();
         folder = folder.parent_path())
        if (rankOf.count(folder.generic_string())) return folder.generic_string();
    return "";
}

// Whether a file of unit may include a file of unit to.
bool mayInclude(const std::string& unit, const std::string& to) {
    if (to == unit || rankOf.at(to) < rankOf.at(unit)) return true;
    for (const auto* order : {&simOrder, &flashsimOrder}) {
        const auto from = std::find(order->begin(), order->end(), unit);
        const auto below = std::find(order->begin(), order->end(), to);
        if (from != order->end() && below < from) return true;
    }
    return false;
}

bool isSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".S";
}

// Every source below the tree's root, by path from the root; build folders
// (those holding a CMakeCache.txt) and hidden ones are not the tree's.
std::vector<std::string> treeSources() {
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        if (it->is_directory()) {
            const bool hidden = it->path().filename().string()[0] == '.';
            if (hidden || fs::exists(it->path() / "CMakeCache.txt"))
                it.disable_recursion_pending();
            continue;
        }
        if (isSource(it->path())) files.push_back(fs::relative(it->path(), root).generic_string());
    }
    return files;
}

std::vector<std::string> quotedIncludes(const std::string& file) {
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> names;
    std::ifstream in(root / file);
    std::smatch match;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, match, include)) names.push_back(match[1]);
    return names;
}

// The files an include of name in file reaches: the including file's folder
// first, then the include path (tests/ before the root for the tests). Empty
// when it reaches none.
std::vector<std::string> resolve(const std::string& file, const std::string& name) {
    if (name == bindingInclude && file == bindingUser) {
        std::vector<std::string> bindings;
        for (const std::string& folder : bindingFolders) bindings.push_back(folder + "/" + name);
        return bindings;
    }
    std::vector<fs::path> candidates = {fs::path(file).parent_path() / name};
    if (unitOf(file).rfind("tests", 0) == 0) candidates.push_back(fs::path("tests") / name);
    candidates.push_back(name);
    for (const fs::path& candidate : candidates)
        if (fs::is_regular_file(root / candidate))
            return {candidate.lexically_normal().generic_string()};
    return {};
}

struct IncludeGraph {
    std::map<std::string, std::vector<std::string>> edges;  // file -> files it includes
    std::vector<std::string> problems;
};

IncludeGraph readTree() {
    IncludeGraph graph;
    for (const std::string& file : treeSources()) {
        if (unitOf(file).empty()) {
            graph.problems.push_back(file + " is in no ranked folder");
            continue;
        }
        auto& to = graph.edges[file];
        for (const std::string& name : quotedIncludes(file)) {
            std::vector<std::string> reached = resolve(file, name);
            if (reached.empty())
                graph.problems.push_back(file + " includes \"" + name + "\", not in the tree");
            to.insert(to.end(), reached.begin(), reached.end());
        }
    }
    return graph;
}

TEST(Layers, EveryFolderIncludesFromItselfOrBelow) {
    IncludeGraph graph = readTree();
    ASSERT_GT(graph.edges.count(bindingUser), 0u) << "the tree was not read";
    std::vector<std::string> wrong = graph.problems;
    for (const auto& [from, targets] : graph.edges) {
        const std::string unit = unitOf(from);
        for (const std::string& to : targets)
            if (from == bindingUser && to.find(bindingInclude) != std::string::npos) {
                continue;  // the build's binding, checked below
            } else if (!mayInclude(unit, unitOf(to)))
                wrong.push_back(from + " -> " + to);
    }
    for (const std::string& folder : bindingFolders)
        if (!fs::is_regular_file(root / folder / bindingInclude))
            wrong.push_back(folder + " holds no " + bindingInclude);
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

// Depth first; a file met again while it is still open closes a circle.
void walk(const IncludeGraph& graph, const std::string& file, std::map<std::string, int>& state,
          std::vector<std::string>& path, std::set<std::string>& circles) {
    enum { open = 1, done = 2 };
    state[file] = open;
    path.push_back(file);
    auto edges = graph.edges.find(file);
    if (edges != graph.edges.end()) {
        for (const std::string& to : edges->second) {
            if (state[to] == open) {
                std::string circle;
                for (auto it = std::find(path.begin(), path.end(), to); it != path.end(); ++it)
                    circle += *it + " -> ";
                circles.insert(circle + to);
            } else if (state[to] != done) {
                walk(graph, to, state, path, circles);
            }
        }
    }
    path.pop_back();
    state[file] = done;
}

TEST(Layers, NoFileReachesItselfAgain) {
    IncludeGraph graph = readTree();
    std::map<std::string, int> state;
    std::vector<std::string> path;
    std::set<std::string> circles;
    for (const auto& entry : graph.edges)
        if (state[entry.first] == 0) walk(graph, entry.first, state, path, circles);
    EXPECT_EQ(circles, std::set<std::string>{});
}

// Within board/, each device is a pair of its own that includes no other
// device; the flash part's access stands on the devices, the start-up checks
// (their texts beside them) on both. Every file of board/ has its place here.
const std::vector<std::vector<std::string>> boardOrder = {
    {"board/cmos", "board/flat_access", "board/floppy", "board/kbc8042", "board/pci_config"},
    {"board/flash"},
    {"board/platform_checks", "board/check_texts"},
};

int boardLevel(const std::string& stem) {
    for (size_t level = 0; level < boardOrder.size(); ++level)
        for (const std::string& name : boardOrder[level])
            if (name == stem) return static_cast<int>(level);
    return -1;
}

TEST(Layers, BoardDevicesStandAloneAndTheFlashAndChecksOnThem) {
    IncludeGraph graph = readTree();
    std::vector<std::string> wrong;
    for (const auto& [from, targets] : graph.edges) {
        if (unitOf(from) != "board") continue;
        const std::string stem = fs::path(from).replace_extension().generic_string();
        const int level = boardLevel(stem);
        if (level < 0) {
            wrong.push_back(from + " has no place in boardOrder");
            continue;
        }
        for (const std::string& to : targets) {
            if (unitOf(to) != "board") continue;
            const std::string toStem = fs::path(to).replace_extension().generic_string();
            const int toLevel = boardLevel(toStem);
            const bool allowed = toStem == stem || (toLevel >= 0 && toLevel < level) ||
                                 (toLevel == level && level > 0);
            if (!allowed) wrong.push_back(from + " -> " + to);
        }
    }
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

// The program's operations and screens reach the hardware through the
// devices of board/ (and the screen of console/), which name its ports once:
// no port access of their own.
TEST(Layers, OperationsLeavePortsToTheDevices) {
    static const std::regex portAccess(R"re(\b(portIn|portOut|pacedIn|pacedOut)(8|16|32)\s*\()re");
    std::vector<std::string> wrong;
    for (const std::string& file : treeSources()) {
        const std::string unit = unitOf(file);
        if (unit != "ops" && unit != "app") continue;
        std::ifstream in(root / file);
        int number = 0;
        for (std::string line; std::getline(in, line);)
            if (++number, std::regex_search(line, portAccess))
                wrong.push_back(file + ":" + std::to_string(number));
    }
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

}  // namespace
