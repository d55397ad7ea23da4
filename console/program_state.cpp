// SPDX-License-Identifier: GPL-2.0-or-later
// The program's one static record.
#include "console/program_state.h"

// Lies in the load image, all zero at load: no constructor runs.
ProgramState programState;

void useDisplayProfile(bool mono) {
    if (mono) {
        programState.videoSegment = monoVideoSegment;
        programState.crtcPort = crtcMonoIndexPort;
        programState.normalAttr = monoNormalAttr;
        programState.highlightAttr = monoHighlightAttr;
        return;
    }
    programState.videoSegment = colourVideoSegment;
    programState.crtcPort = crtcColourIndexPort;
    programState.normalAttr = colourNormalAttr;
    programState.highlightAttr = colourHighlightAttr;
}
