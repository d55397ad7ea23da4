# SPDX-License-Identifier: GPL-2.0-or-later
# Real mode: the one set of flags that compiles C++ for an 80386 in real mode,
# and the one way a real-mode MZ program is linked (by g++, which runs the
# link-time optimisation before GNU ld). Both the core's freestanding check
# and every real-mode program use them.
find_program(GNU_AS NAMES as REQUIRED)

# -mregparm=3 passes the first three arguments in EAX, EDX and ECX: the
# startup code relies on it. The 4-byte stack boundary and no frame pointer
# keep both the code and the 512-byte stack small; -Oz and data aligned only
# as the ABI needs (not to 32 bytes) keep the code and tables small. Small
# structures come back in registers, not through a hidden pointer, and a
# function pops its own stack arguments (-mrtd): nothing but compiled code
# calls or is called with either (the assembly takes and passes one argument,
# in EAX, and returns nothing).
set(REAL_MODE_CXX_FLAGS -std=c++20 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti
    -nostdlib -fno-pic -fno-pie -Oz -ffunction-sections -fdata-sections
    -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector
    -fcf-protection=none -fomit-frame-pointer -mpreferred-stack-boundary=2 -mregparm=3
    -freg-struct-return -mrtd -malign-data=abi ${WARNING_FLAGS})

# The flags are GCC's, so a real-mode program is GCC's work whatever compiles
# the host parts: the host compiler when it is GCC, else the first GCC found
# that compiles a probe with them (FLASHLDR_REAL_MODE_CXX names one outright).
set(FLASHLDR_REAL_MODE_CXX "" CACHE FILEPATH "g++ that builds the real-mode programs (found when empty)")

function(real_mode_compiles cxx result)
  set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/real_mode_probe)
  file(WRITE ${probe}.cpp "int probe(int x) { return x + 1; }\n")
  execute_process(COMMAND ${cxx} ${REAL_MODE_CXX_FLAGS} -c ${probe}.cpp -o ${probe}.o
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(find_real_mode_compiler)
  if(FLASHLDR_REAL_MODE_CXX)
    set(candidates ${FLASHLDR_REAL_MODE_CXX})
  else()
    set(candidates)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      list(APPEND candidates ${CMAKE_CXX_COMPILER})
    endif()
    foreach(name g++ g++-14 g++-13 g++-12 i686-linux-gnu-g++ x86_64-linux-gnu-g++)
      find_program(found_${name} NAMES ${name} NO_CACHE)
      if(found_${name})
        list(APPEND candidates ${found_${name}})
      endif()
    endforeach()
  endif()
  foreach(cxx IN LISTS candidates)
    real_mode_compiles(${cxx} works)
    if(works)
      message(STATUS "Real-mode compiler: ${cxx}")
      set(REAL_MODE_CXX ${cxx} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "No GCC that compiles for an 80386 in real mode (g++ -m16) was found; "
    "FLASHLDR.EXE and PROBE.EXE need one: install Debian's g++, or name one with "
    "-DFLASHLDR_REAL_MODE_CXX=/path/to/g++")
endfunction()
find_real_mode_compiler()

# A program is optimised whole at its link (the core, the platform and the
# startup's callers together): calls across files are inlined, code and data
# no one reaches are dropped.
set(REAL_MODE_LTO_FLAGS -flto)

# Compiles one source (C++ or GNU as) for real mode into out, with the
# folders of includes on the include path after the tree's root, through the
# host build's compiler launcher if any (ccache); the object is rebuilt when
# the source or any header it includes changes (the compiler's own list of
# them).
function(real_mode_object src out includes)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
  if(src MATCHES "\\.S$")
    add_custom_command(OUTPUT ${out}
      COMMAND ${GNU_AS} --32 ${src} -o ${out}
      DEPENDS ${src}
      COMMENT "real mode ${rel}" VERBATIM)
    return()
  endif()
  set(includeFlags ${includes})
  list(TRANSFORM includeFlags PREPEND -I)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} ${REAL_MODE_CXX} ${REAL_MODE_CXX_FLAGS} ${REAL_MODE_LTO_FLAGS}
            -I${CMAKE_SOURCE_DIR} ${includeFlags} -MD -MF ${out}.d -c ${src} -o ${out}
    DEPENDS ${src}
    DEPFILE ${out}.d
    COMMENT "real mode ${rel}" VERBATIM)
endfunction()

# add_real_mode_exe(NAME LINKER_SCRIPT script [MAX_BYTES n] [INCLUDES dir...]
#                   [PADDED_COPY name bytes] [ALSO_LINK name script src]
#                   SOURCES src...)
# Links the real-mode MZ program NAME (e.g. FLASHLDR.EXE) into the build
# folder's root from the sources, in their order (the startup code first),
# compiled with the INCLUDES folders on the include path,
# with the linker script that writes the MZ header; prints its sizes and
# fails above MAX_BYTES. The target is NAME in lower case with '_' for '.'
# (flashldr_exe); the map goes beside the objects. PADDED_COPY links a second
# program from the same objects, in the same target, with the linker symbol
# codePadding set to bytes (the script's to place; the bench's copy with its
# code moved up). ALSO_LINK links another program from the same objects, in
# the same target, by its own linker script and with one source of its own
# put first (the probe's boot floppy: its boot sector).
function(add_real_mode_exe name)
  cmake_parse_arguments(PARSE_ARGV 1 exe "" "LINKER_SCRIPT;MAX_BYTES" "INCLUDES;SOURCES;PADDED_COPY;ALSO_LINK")
  string(TOLOWER ${name} lower)
  string(REPLACE "." "_" target ${lower})
  set(objectDir ${CMAKE_CURRENT_BINARY_DIR}/${target}_objects)
  file(MAKE_DIRECTORY ${objectDir})
  set(objects)
  foreach(src IN LISTS exe_SOURCES)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    string(REPLACE "/" "_" object ${rel})
    real_mode_object(${src} ${objectDir}/${object}.o "${exe_INCLUDES}")
    list(APPEND objects ${objectDir}/${object}.o)
  endforeach()
  set(output ${CMAKE_BINARY_DIR}/${name})
  set(sizeCheck ${CMAKE_SOURCE_DIR}/cmake/print_exe_size.cmake)
  set(linker ${REAL_MODE_CXX} ${REAL_MODE_CXX_FLAGS} ${REAL_MODE_LTO_FLAGS} -fuse-ld=bfd -Wl,--gc-sections)
  set(linkCommand ${linker} -T ${exe_LINKER_SCRIPT})
  set(outputs ${output})
  set(inputs ${objects} ${exe_LINKER_SCRIPT} ${sizeCheck})
  set(commands
    COMMAND ${linkCommand} -Wl,-Map=${objectDir}/${lower}.map -o ${output} ${objects}
    COMMAND ${CMAKE_COMMAND} -DEXE=${output} -DMAX_BYTES=${exe_MAX_BYTES} -P ${sizeCheck})
  # The padded copy is linked by the same rule as the program: each object
  # then has its rule in one target alone, and no parallel build can compile
  # an object again while another target links it (scripts/check-rules.sh
  # fails on a rule written into two targets).
  if(exe_PADDED_COPY)
    list(GET exe_PADDED_COPY 0 paddedName)
    list(GET exe_PADDED_COPY 1 padding)
    string(TOLOWER ${paddedName} paddedLower)
    set(paddedOutput ${CMAKE_BINARY_DIR}/${paddedName})
    list(APPEND outputs ${paddedOutput})
    list(APPEND commands
      COMMAND ${linkCommand} -Wl,--defsym=codePadding=${padding}
              -Wl,-Map=${objectDir}/${paddedLower}.map -o ${paddedOutput} ${objects}
      COMMAND ${CMAKE_COMMAND} -DEXE=${paddedOutput} -P ${sizeCheck})
  endif()
  if(exe_ALSO_LINK)
    list(GET exe_ALSO_LINK 0 alsoName)
    list(GET exe_ALSO_LINK 1 alsoScript)
    list(GET exe_ALSO_LINK 2 alsoSource)
    string(TOLOWER ${alsoName} alsoLower)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${alsoSource})
    string(REPLACE "/" "_" object ${rel})
    set(alsoObject ${objectDir}/${object}.o)
    real_mode_object(${alsoSource} ${alsoObject} "${exe_INCLUDES}")
    set(alsoOutput ${CMAKE_BINARY_DIR}/${alsoName})
    list(APPEND outputs ${alsoOutput})
    list(APPEND inputs ${alsoScript} ${alsoObject})
    list(APPEND commands
      COMMAND ${linker} -T ${alsoScript} -Wl,-Map=${objectDir}/${alsoLower}.map
              -o ${alsoOutput} ${alsoObject} ${objects}
      COMMAND ${CMAKE_COMMAND} -DEXE=${alsoOutput} -P ${sizeCheck})
  endif()
  add_custom_command(OUTPUT ${outputs} ${commands}
    DEPENDS ${inputs}
    COMMENT "linking ${name}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
