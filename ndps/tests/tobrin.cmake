# The snap-in's tests: its readers, its page and dialogs, and the snap-in as
# the administrator loads it.

brelloc_test(NAME tobrin_reader_tests LABEL unit
  SOURCES tobrin_readers_test.cpp
  LIBS tobrin_objects ndpsclient nwclient platform::ui Qt6::Gui)
target_compile_definitions(tobrin_reader_tests PRIVATE FENNICK_DIR="$<TARGET_FILE_DIR:fennick>")
add_dependencies(tobrin_reader_tests fennick)

brelloc_test(NAME tobrin_page_tests LABEL gui
  SOURCES tobrin_page_test.cpp
  LIBS tobrin_objects tobrin_host_code ndpsclient nwclient platform::registry platform::clock
       platform::process platform::ui Qt6::Widgets
  ENV "QT_QPA_PLATFORM=offscreen;BRELLOC_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
target_compile_definitions(tobrin_page_tests PRIVATE FENNICK_DIR="$<TARGET_FILE_DIR:fennick>")
add_dependencies(tobrin_page_tests fennick)

# The snap-in as the administrator loads it, through the host program's code.
brelloc_test(NAME tobrin_host_tests LABEL gui
  SOURCES tobrin_host_test.cpp
  LIBS tobrin_host_code ndpsclient nwclient platform::registry platform::clock platform::ui Qt6::Widgets
  ENV "QT_QPA_PLATFORM=offscreen;BRELLOC_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
target_compile_definitions(tobrin_host_tests PRIVATE FENNICK_DIR="$<TARGET_FILE_DIR:fennick>"
  TOBRIN_PLUGIN="$<TARGET_FILE:tobrin>")
add_dependencies(tobrin_host_tests tobrin fennick)
