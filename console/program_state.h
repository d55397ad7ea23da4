// SPDX-License-Identifier: GPL-2.0-or-later
// The program's one static record, all zero at load. It sits in console/, the
// lowest layer that reads it, where board/ beside it and the layers above reach it.
#pragma once
#include <stdint.h>

#include "console/crtc.h"

enum : uint16_t {
    nameCapacity = 80,
    uniqueNameRoom = 13,  // DOS appends up to 12 characters and a NUL
    freshPathCapacity = nameCapacity + uniqueNameRoom,
};

struct ProgramState {
    uint8_t savedVideoMode;
    uint16_t videoSegment;
    uint16_t crtcPort;
    uint8_t normalAttr;
    uint8_t highlightAttr;
    uint8_t currentItem;
    uint16_t pspSegment;
    uint32_t savedBreakVector;
    uint32_t savedCriticalVector;
    char backupName[nameCapacity];
    char biosName[nameCapacity];
    uint32_t imageSize;
    uint32_t workImage;   // linear address of the first image buffer
    uint32_t savedImage;  // linear address of the second, 131,072 bytes above
    // A backup's fresh files, each the backup's directory and a name DOS
    // made: the new copy, and the name the old copy moves aside onto. Here
    // and not on the stack, which the DOS calls around them leave no room for.
    char newCopyPath[freshPathCapacity];
    char asidePath[freshPathCapacity];
};

extern ProgramState programState;

enum : uint32_t { imageBufferBytes = 0x20000 };
// The paragraphs the two buffers take together, from workImage up.
enum : uint16_t { imageBufferParagraphs = 2 * imageBufferBytes / 16 };

// The two display profiles; colourProfile tells which one is in force.
enum : uint16_t {
    monoVideoSegment = 0xB000,
    colourVideoSegment = 0xB800,
};
enum : uint8_t {
    monoNormalAttr = 0x07,
    monoHighlightAttr = 0x70,
    colourNormalAttr = 0x1B,
    colourHighlightAttr = 0x20,
};

// Puts the record's video segment, CRT controller and attributes in one profile.
void useDisplayProfile(bool mono);
inline bool colourProfile() { return programState.crtcPort == crtcColourIndexPort; }

// The drawing attributes as they were before a part of the screen overrode
// one of them for itself; restoreAttrs puts them back.
struct DrawAttrs {
    uint8_t normal;
    uint8_t highlight;
};
inline DrawAttrs currentAttrs() { return {programState.normalAttr, programState.highlightAttr}; }
inline void restoreAttrs(DrawAttrs saved) {
    programState.normalAttr = saved.normal;
    programState.highlightAttr = saved.highlight;
}
