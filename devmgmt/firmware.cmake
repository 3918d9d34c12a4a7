# Firmware update: update files of every family and the update procedures.
target_sources(kestrad_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/update_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/firmware.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/firmware_device.cpp)
target_link_libraries(kestrad_objects PUBLIC platform::paths)

brelloc_test(NAME kestrad_firmware_tests LABEL unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/update_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/firmware_procedure_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/firmware_dm_test.cpp
  LIBS kestrad_objects brelloc_simulator brelloc_test_support platform::clock platform::bytes
    platform::paths)

# The whole stack: DM API, transport library and simulated print servers on the hub.
brelloc_test(NAME kestrad_firmware_stack_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/firmware_stack_test.cpp
  LIBS kestrad_objects brelloc_simulator brelloc_test_support platform::registry platform::net
    platform::clock platform::bytes platform::text)

# Over the UDP carriages on loopback.
brelloc_test(NAME kestrad_firmware_udp_tests LABEL peer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/firmware_udp_test.cpp
  LIBS kestrad_objects brelloc_simulator brelloc_test_support platform::registry platform::net
    platform::clock)
