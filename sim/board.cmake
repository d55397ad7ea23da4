# The virtual board: memory, ports, the flash part, bridge, 8042, CMOS and friends.
file(GLOB SIM_BOARD_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/sim/board.cpp
  ${CMAKE_SOURCE_DIR}/sim/board_key_feeder.cpp
  ${CMAKE_SOURCE_DIR}/sim/board_config.cpp
  ${CMAKE_SOURCE_DIR}/sim/run_end.cpp
  ${CMAKE_SOURCE_DIR}/sim/demo_image.cpp
  ${CMAKE_SOURCE_DIR}/sim/flash_part.cpp
  ${CMAKE_SOURCE_DIR}/sim/pci_bridge.cpp
  ${CMAKE_SOURCE_DIR}/sim/kbc8042.cpp
  ${CMAKE_SOURCE_DIR}/sim/cmos.cpp
  ${CMAKE_SOURCE_DIR}/sim/crtc.cpp)
add_library(sim_board STATIC ${SIM_BOARD_SOURCES})
target_include_directories(sim_board PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_features(sim_board PUBLIC cxx_std_20)
