// SPDX-License-Identifier: GPL-2.0-or-later
// Cases kept once for the whole test program, each test holding a pointer to
// its own: a case that carries whole images would otherwise be copied for
// every test at the program's start, which every test run pays (seconds
// under the sanitizers).
#pragma once
#include <deque>
#include <vector>

namespace support {

template <typename Case>
std::vector<const Case*> kept(std::vector<Case> cases) {
    static std::deque<std::vector<Case>> store;
    const std::vector<Case>& held = store.emplace_back(std::move(cases));
    std::vector<const Case*> pointers;
    for (const Case& c : held) pointers.push_back(&c);
    return pointers;
}

}  // namespace support
