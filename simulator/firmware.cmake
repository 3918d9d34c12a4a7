# Firmware loaders of the simulated print servers (their sources join the
# simulator's library with the others in src/).
brelloc_test(NAME simulator_firmware_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/firmware_loader_test.cpp
  LIBS brelloc_simulator platform::bytes)
