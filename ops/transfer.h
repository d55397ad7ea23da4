// Real-mode segments for DOS transfers into and out of the image buffers.
#pragma once
#include <stdint.h>
#include "app/program_state.h"

enum : uint16_t { dosPieceBytes = 0x8000 };  // one DOS read or write

// The buffers start on a paragraph boundary, so offset 0 of the segment is
// the byte at the given buffer offset.
inline uint16_t workImageSegment(uint32_t offset) {
    return static_cast<uint16_t>((programState.workImage + offset) >> 4);
}
