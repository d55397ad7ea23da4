// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Returns only when the user typed o, k and Enter; otherwise ends the program.
void acceptRisk();
