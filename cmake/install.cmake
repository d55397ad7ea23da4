# The installation, laid out as Debian lays out a tool: flashsim in bin/, the
# DOS programs (files it hands to the emulated 386, not host programs) in
# share/flashldr/, the README and the guides (docs/, with their pictures) in
# share/doc/flashldr/, where the README's links find them.
# flashsim finds its FLASHLDR.EXE by the path from bin/ to share/flashldr/
# (FLASHLDR_EXE_FROM_BIN, flashsim/CMakeLists.txt), whatever the prefix. cpack
# makes a Debian package of the same.
install(TARGETS flashsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/FLASHLDR.EXE ${CMAKE_BINARY_DIR}/PROBE.EXE
        DESTINATION ${FLASHLDR_EXE_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flashldr)
set(CPACK_PACKAGE_VENDOR "FLASHLDR")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "BIOS flash loader for the Zurari 28F001 board, and the virtual board it is proven on")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "FLASHLDR developers")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
