// SPDX-License-Identifier: GPL-2.0-or-later
// The warning screen that must be answered with o, k and Enter.
#include "app/risk_screen.h"

#include "app/screen_texts.h"
#include "app/startup.h"
#include "console/key_codes.h"
#include "console/program_state.h"
#include "console/screen.h"

namespace {

enum : uint8_t {
    echoAttribute = 0x07,
    echoO = 'O',
    echoK = 'K',
};

ScreenPos drawBanner() {
    const bool colour = colourProfile();
    ScreenPos next = 0;
    for (uint16_t i = 0; i < riskBanner.count; ++i) {
        const BannerLine& line = riskBanner.lines[i];
        uint8_t attribute = colour ? line.colourAttr : line.monoAttr;
        next = drawText(line.pos, drawExplicit, attribute, line.text);
    }
    return next;
}

}  // namespace

// Keys after the first are not flushed: o, k, Enter typed quickly count.
void acceptRisk() {
    ScreenPos next = drawBanner();
    if (waitKey() != keyLowerO) exitProgram();
    next = fillCells(next, drawExplicit, echoAttribute, echoO, 1);
    if (dos().readKey() != keyLowerK) exitProgram();
    fillCells(next, drawExplicit, echoAttribute, echoK, 1);
    if (dos().readKey() != keyMainEnter) exitProgram();
}
