#pragma once
[[noreturn]] void restartMachine();
