// SPDX-License-Identifier: GPL-2.0-or-later
// The exit statuses of flashsim, for every kind of run: a run of the
// program, the preflight, a floppy made or checked.
#pragma once

namespace flashsim {

enum ExitStatus : int {
    exitGood = 0,      // a run that ended as a program may; an image that fits, nothing warning
    exitFailed = 1,    // a run that broke a rule or met its limit; an image refused
    exitBadInput = 2,  // a bad command line, an unreadable input, an output not written in full
    exitWarns = 3,     // an image that fits, with warnings
};

}  // namespace flashsim
