# SPDX-License-Identifier: GPL-2.0-or-later
# What every build of the tree shares, the main one and the fuzz build alike:
# C++20 without extensions, an optimised build with debug information unless
# told otherwise, and the warnings on every target (real mode and the
# sanitizers included; real_mode.cmake takes WARNING_FLAGS). Warnings are
# errors only with FLASHLDR_WERROR=ON, as the project's own scripts and CI
# build: a user's plain build must not stop at a newer compiler's new warning.
include_guard(GLOBAL)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()
option(FLASHLDR_WERROR "Treat warnings as errors" OFF)
set(WARNING_FLAGS -Wall -Wextra)
if(FLASHLDR_WERROR)
  list(APPEND WARNING_FLAGS -Werror)
endif()
add_compile_options(${WARNING_FLAGS})
