// SPDX-License-Identifier: GPL-2.0-or-later
// What the compiler may call on its own in freestanding code: block copies and
// fills (ES = DS holds whenever compiled code runs) and the pure-virtual slot.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* to, const void* from, size_t count) {
    void* start = to;
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return start;
}

void* memmove(void* to, const void* from, size_t count) {
    if (to <= from) return memcpy(to, from, count);
    void* start = to;
    const char* last = static_cast<const char*>(from) + count - 1;
    char* lastTo = static_cast<char*>(to) + count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(lastTo), "+S"(last), "+c"(count) : : "memory");
    return start;
}

void* memset(void* to, int value, size_t count) {
    void* start = to;
    asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
    return start;
}

int memcmp(const void* a, const void* b, size_t count) {
    const uint8_t* x = static_cast<const uint8_t*>(a);
    const uint8_t* y = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < count; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

void __cxa_pure_virtual() {
    for (;;) asm volatile("hlt");
}

}
