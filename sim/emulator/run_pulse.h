// SPDX-License-Identifier: GPL-2.0-or-later
// What keeps a run going and live, shared by the native and the emulated
// runner.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

namespace sim {

constexpr uint64_t defaultMaxSteps = 4'000'000'000ULL;

enum : int { pulseTickMs = 40 };  // 25 ticks a second

// What keeps a run going and live, for both runners: a watch thread that ticks
// every pulseTickMs of wall time (what a tick does to the processor is the
// runner's affair), and the work done on the program's thread once a tick is
// due: the terminal drawn and the keys typed since given to the board, the
// modelled clock paced to the wall clock.
class RunPulse {
public:
    virtual ~RunPulse() = default;
    // onTick runs on the watch thread at every tick.
    virtual void startWatch(std::function<void()> onTick) = 0;
    virtual void stopWatch() = 0;
    // On the program's thread, between two board accesses.
    virtual void serve() = 0;

    bool due() const { return due_.load(std::memory_order_relaxed); }
    // The runner should call serve(): a tick is due, or the modelled clock has
    // passed the next point where pacing looks at the wall clock.
    bool wantsService(uint64_t microseconds) const { return due() || microseconds >= paceAt_; }
    // The host, not the program, has the thread: waiting for the user, pacing.
    bool programHeld() const { return held_.load(std::memory_order_relaxed); }

protected:
    std::atomic<bool> due_{false};
    std::atomic<bool> held_{false};
    uint64_t paceAt_ = UINT64_MAX;
};

}  // namespace sim
