// SPDX-License-Identifier: GPL-2.0-or-later
// The host build's binding: the core holds its platform by the interfaces,
// bound at run time (binding.cpp beside it).
#pragma once
#include "platform/dos_bios.h"
#include "platform/machine.h"

using BoundDos = DosBios;
using BoundMachine = MachinePort;
