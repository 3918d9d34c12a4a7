# Firmware update: update files of every family and the update procedures.
add_library(kestrad_update_file STATIC src/update_file.cpp src/firmware.cpp)
target_include_directories(kestrad_update_file PUBLIC ${CMAKE_CURRENT_LIST_DIR}/src)
target_link_libraries(kestrad_update_file PUBLIC platform::bytes platform::paths platform::clock)

brelloc_test(NAME kestrad_update_file_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/update_file_test.cpp
  LIBS kestrad_update_file)
target_include_directories(kestrad_update_file_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)

brelloc_test(NAME kestrad_firmware_procedure_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/firmware_procedure_test.cpp
  LIBS kestrad_update_file brelloc_sim_firmware platform::clock)
target_include_directories(kestrad_firmware_procedure_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
