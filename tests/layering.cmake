add_test(NAME engine_layering
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/layering/check_layering.py
          ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/compile_commands.json)
set_tests_properties(engine_layering PROPERTIES LABELS unit)
