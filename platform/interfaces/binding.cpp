// SPDX-License-Identifier: GPL-2.0-or-later
// The host build's binding behind dos() and machine(): the platform the
// program's entry hands over (the DOS build's accessors are inline).
#include "platform/binding.h"

namespace {

BoundDos* boundDos;
BoundMachine* boundMachine;

}  // namespace

BoundDos& dos() { return *boundDos; }
BoundMachine& machine() { return *boundMachine; }

void bindPlatform(BoundDos& dosBios, BoundMachine& port) {
    boundDos = &dosBios;
    boundMachine = &port;
}
