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

uint8_t pacedIn8(uint16_t port) {
    const uint8_t value = boundMachine->portIn8(port);
    boundMachine->ioDelay();
    return value;
}

uint16_t pacedIn16(uint16_t port) {
    const uint16_t value = boundMachine->portIn16(port);
    boundMachine->ioDelay();
    return value;
}

uint32_t pacedIn32(uint16_t port) {
    const uint32_t value = boundMachine->portIn32(port);
    boundMachine->ioDelay();
    return value;
}

void pacedOut8(uint16_t port, uint8_t value) {
    boundMachine->portOut8(port, value);
    boundMachine->ioDelay();
}

void pacedOut32(uint16_t port, uint32_t value) {
    boundMachine->portOut32(port, value);
    boundMachine->ioDelay();
}
