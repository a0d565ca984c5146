# Both manuals name every main-window command, editor menu entry and window
# title, and stay readable by screen readers.
add_test(NAME user_manual_complete
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/manual/check_manual.py ${CMAKE_SOURCE_DIR})
set_tests_properties(user_manual_complete PROPERTIES LABELS docs)
