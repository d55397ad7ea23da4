// SPDX-License-Identifier: GPL-2.0-or-later
// A program run in a real terminal, tmux on a socket of its own: keys sent
// as tmux names them, the screen captured as text, and bounded waits for
// what it shows.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

namespace support {

inline std::string capture(const std::string& command) {
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

inline void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// Polls a condition every 50 ms, at most `tries` times: by default 20 s, far
// beyond what an unloaded host needs, so that a loaded one does not fail.
template <typename Condition>
bool pollFor(Condition condition, int tries = 400) {
    for (int i = 0; i < tries; ++i) {
        if (condition()) return true;
        pause();
    }
    return false;
}

class Tmux {
public:
    Tmux() : socket_("flashldr-test-" + std::to_string(::getpid())) {}
    ~Tmux() { kill(); }

    // rows 26 leaves the row below the board's screen for the status line.
    bool start(const std::string& program, int rows = 25, int columns = 80) {
        return run("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " +
                   std::to_string(rows) +
                   " -e TERM=tmux-256color '" + program + "; sleep 30'") == 0;
    }
    void keys(const std::string& keys) { run("send-keys " + keys); }
    std::string screen() { return capture("tmux -L " + socket_ + " capture-pane -p"); }
    void kill() { run("kill-server"); }

    // Waits (bounded) until the screen shows text.
    bool waitFor(const std::string& text, int tries = 400) {
        return pollFor([&] { return screen().find(text) != std::string::npos; }, tries);
    }

    // The screen once tmux has drawn everything written to it (two captures
    // alike), for a program that stands still.
    std::string settledScreen() {
        std::string last = screen();
        for (int i = 0; i < settleTries; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::string now = screen();
            if (now == last) break;
            last = std::move(now);
        }
        return last;
    }

private:
    enum { settleTries = 200 };
    int run(const std::string& args) {
        return std::system(("tmux -L " + socket_ + " " + args + " >/dev/null 2>&1").c_str());
    }
    std::string socket_;
};

inline bool haveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

}  // namespace support
