// SPDX-License-Identifier: GPL-2.0-or-later
// Building blocks of the constant text tables: length-prefixed strings made
// from string literals at compile time, so the tables need no start-up code.
#pragma once
#include <stdint.h>
#include <stddef.h>

// bytes[0] is the length n, bytes[1..n] the characters; no terminator.
template <size_t N>
struct LpText {
    static_assert(N >= 2 && N <= 256, "a text holds 1 to 255 characters");
    uint8_t bytes[N];

    constexpr explicit LpText(const char (&literal)[N]) : bytes{} {
        bytes[0] = static_cast<uint8_t>(N - 1);
        for (size_t i = 0; i + 1 < N; ++i) bytes[i + 1] = static_cast<uint8_t>(literal[i]);
    }
    static constexpr size_t length = N - 1;
};

template <size_t N>
constexpr LpText<N> lpText(const char (&literal)[N]) {
    return LpText<N>(literal);
}

// A table (a count and its entries) made from an array, the count taken
// from the array itself.
template <typename Table, typename Entry, size_t N>
constexpr Table tableOf(const Entry (&entries)[N]) {
    using Count = decltype(Table::count);
    static_assert(static_cast<size_t>(static_cast<Count>(N)) == N, "the count cannot hold N");
    return Table{static_cast<Count>(N), entries};
}
