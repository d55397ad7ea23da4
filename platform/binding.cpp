// The binding behind dos() and machine().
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
