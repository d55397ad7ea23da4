// The program's one static record.
#include "console/program_state.h"

// Lies in the load image, all zero at load: no constructor runs.
ProgramState programState;
