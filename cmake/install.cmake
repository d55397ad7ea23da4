# SPDX-License-Identifier: GPL-2.0-or-later
# The installation, laid out as Debian lays out a tool: flashsim in bin/ with
# its manual page, the DOS programs (files it hands to the emulated 386, not
# host programs) in share/flashldr/, the README and the guides (docs/, with
# their pictures) in share/doc/flashldr/, where the README's links find them,
# beside the package's copyright and changelog.
# flashsim finds its FLASHLDR.EXE by the path from bin/ to share/flashldr/
# (FLASHLDR_EXE_FROM_BIN, flashsim/CMakeLists.txt), whatever the prefix. cpack
# makes a Debian package of the same.
install(TARGETS flashsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/FLASHLDR.EXE ${CMAKE_BINARY_DIR}/PROBE.EXE
        DESTINATION ${FLASHLDR_EXE_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The project has no mail address of its own: the maintainer is the
# project's developers at a name under .invalid (RFC 2606), which says so.
set(FLASHLDR_MAINTAINER "FLASHLDR developers <developers@flashldr.invalid>")

# The manual page, made from flashsim's --help by help2man whenever flashsim
# changes (without help2man, a build without it).
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(manualPage ${CMAKE_BINARY_DIR}/flashsim.1.gz)
  add_custom_command(OUTPUT ${manualPage}
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN} -DPROGRAM=$<TARGET_FILE:flashsim>
            "-DNAME=runs the BIOS flash loader on a virtual 430FX board" -DOUT=${manualPage}
            -P ${CMAKE_SOURCE_DIR}/cmake/manual_page.cmake
    DEPENDS flashsim ${CMAKE_SOURCE_DIR}/cmake/manual_page.cmake
    COMMENT "manual page flashsim(1)" VERBATIM)
  add_custom_target(manual_page ALL DEPENDS ${manualPage})
  install(FILES ${manualPage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no manual page for flashsim")
endif()

# The package's copyright (Debian's machine-readable form) and changelog,
# gzip'd as Debian wants it (-n: no name or time, the same bytes every build).
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
execute_process(COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/changelog
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flashldr)
set(CPACK_PACKAGE_VENDOR "FLASHLDR")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BIOS flash loader for one 430FX board, and its virtual board")
set(CPACK_PACKAGE_DESCRIPTION
"FLASHLDR.EXE is a full-screen DOS utility for one motherboard, the Dudez
Zurari Zirozuvo-2 (430FX chipset), whose system BIOS lives in a 28F001
flash part of 128 KiB: it backs up the part into a file, verifies a file
against it, and uploads a new BIOS image, programming the old contents back
if the rewrite fails.
.
flashsim runs the program on a virtual board, natively or as the real
executable on an emulated 386, in a terminal or headless from key scripts;
it judges and rehearses an upload before it meets the real board, and makes
and checks the floppy the program is carried on.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FLASHLDR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries flashsim links come from dpkg-shlibdeps; mtools is what it
# runs to make and read floppy images, and dosfstools (fsck.fat) what judges
# them sound; the console font is what --screenshot draws in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "mtools, dosfstools")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS console-setup-linux)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
