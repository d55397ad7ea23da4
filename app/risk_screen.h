#pragma once

// Returns only when the user typed o, k and Enter; otherwise ends the program.
void acceptRisk();
