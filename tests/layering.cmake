# The folders' arrows (includes, and the links CMake wrote to library_links.txt),
# window code kept out of the engine and the window models, one path helper,
# PortAudio confined.
add_test(NAME engine_layering
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/layering/check_layering.py
          ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/compile_commands.json ${TOVRELLE_LIBRARY_LINKS_FILE})
set_tests_properties(engine_layering PROPERTIES LABELS unit)
# The check itself fails on a bad include, a bad link and a cycle.
add_test(NAME engine_layering_check_test
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/layering/check_layering_test.py)
set_tests_properties(engine_layering_check_test PROPERTIES LABELS unit)
# The program names none of the libraries loaded on demand, so none of them
# is mapped and relocated before its first window.
add_test(NAME start_libraries
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/startup/check_start_libraries.py $<TARGET_FILE:Tovrelle>)
set_tests_properties(start_libraries PROPERTIES LABELS unit)
