# What every build of the tree shares, the main one and the fuzz build alike:
# C++20 without extensions, an optimised build with debug information unless
# told otherwise, and warnings as errors on every target (real mode and the
# sanitizers included; real_mode.cmake takes WARNING_FLAGS).
include_guard(GLOBAL)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()
set(WARNING_FLAGS -Wall -Wextra -Werror)
add_compile_options(${WARNING_FLAGS})
