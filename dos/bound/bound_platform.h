// SPDX-License-Identifier: GPL-2.0-or-later
// The DOS build's binding: the core calls the real-mode platform directly,
// with no table of virtual functions in between. There is one DOS and one
// machine, so binding them is nothing.
#pragma once
#include "dos/real_mode_dos.h"
#include "dos/real_mode_machine.h"

using BoundDos = RealModeDos;
using BoundMachine = RealModeMachine;

extern RealModeDos realModeDos;          // dos/entry.cpp
extern RealModeMachine realModeMachine;  // dos/entry.cpp

inline BoundDos& dos() { return realModeDos; }
inline BoundMachine& machine() { return realModeMachine; }
inline void bindPlatform(BoundDos&, BoundMachine&) {}
