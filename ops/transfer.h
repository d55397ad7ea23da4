// SPDX-License-Identifier: GPL-2.0-or-later
// DOS transfers into and out of the image buffers, and the loading of an
// image file that Verify and Upload share.
#pragma once
#include <stdint.h>
#include "console/program_state.h"
#include "console/screen.h"

enum : uint16_t { dosPieceBytes = 0x8000 };  // one DOS read or write

// The buffers start on a paragraph boundary, so offset 0 of the segment is
// the byte at the given buffer offset.
inline uint16_t workImageSegment(uint32_t offset) {
    return static_cast<uint16_t>((programState.workImage + offset) >> 4);
}

// What an operation accepts as an image file, and the result panels that
// say why a file was not loaded.
struct ImageFileRule {
    bool (*sizeFits)(uint32_t size);
    const TextGroup* notFound;
    const TextGroup* diskError;
    const TextGroup* sizeWrong;
};

// openRead for the operations' files. A name DOS opens as a device (NUL,
// CON, LPT1 ... in any folder, with any extension) is no file: its handle is
// closed again at once, nothing read, and the name answers with DOS error 5
// (access denied), so each operation ends in its disk-error panel before
// anything is created or written.
DosResult openFileOnly(const char* name);

// The whole file into workImage and its size into imageSize; the file is
// closed on every road. On failure the rule's panel has been shown.
bool loadImageFile(const char* name, const ImageFileRule& rule);
