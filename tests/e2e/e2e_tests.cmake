# End-to-end tests: each test_*.py module runs the real program in its own
# headless desktop session. They need the system Python, which has pyatspi.
#
# A module shares nothing with another (its own X display, buses, home,
# configuration and temporary folders, servers on ports the system picks), so
# modules run side by side; but each keeps a desktop, the program and its
# converters busy, so never more than two at once, on any machine. ctest reads
# the two slots from this build's resource file by itself, with or without -j.
set(TOVRELLE_E2E_SLOTS 2)
set(TOVRELLE_E2E_RESOURCES ${CMAKE_BINARY_DIR}/e2e_resources.json)
file(CONFIGURE OUTPUT ${TOVRELLE_E2E_RESOURCES} CONTENT
  "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"desktops\": [{\"id\": \"e2e\", \"slots\": ${TOVRELLE_E2E_SLOTS}}]}]}\n")
set(CTEST_RESOURCE_SPEC_FILE ${TOVRELLE_E2E_RESOURCES})
set(TOVRELLE_E2E_INSTALL_PREFIX ${CMAKE_BINARY_DIR}/_e2e_install)
add_test(NAME e2e_install_layout
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${TOVRELLE_E2E_INSTALL_PREFIX})
set_tests_properties(e2e_install_layout PROPERTIES FIXTURES_SETUP e2e_installed LABELS e2e)

# A converter that holds a run until the test releases it (see its source).
add_executable(tovrelle-held-ffmpeg ${CMAKE_SOURCE_DIR}/tests/e2e/held_ffmpeg.cpp)

file(GLOB TOVRELLE_E2E_MODULES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/test_*.py)
# The Windows program under Wine is a module of its own: it runs where the
# Windows build is, named here or found in build-win/app.
list(REMOVE_ITEM TOVRELLE_E2E_MODULES ${CMAKE_SOURCE_DIR}/tests/e2e/test_windows_msaa.py)
set(TOVRELLE_WINDOWS_APP_DIR "" CACHE PATH "The Windows build's folder holding Tovrelle.exe and tovrelle-msaa-probe.exe")
set(windows_app_dir "${TOVRELLE_WINDOWS_APP_DIR}")
if(NOT windows_app_dir AND EXISTS ${CMAKE_SOURCE_DIR}/build-win/app/Tovrelle.exe)
  set(windows_app_dir ${CMAKE_SOURCE_DIR}/build-win/app)
endif()
if(windows_app_dir)
  add_test(NAME e2e_test_windows_msaa
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/test_windows_msaa.py ${windows_app_dir})
  # Its own X display and Wine prefix: it can run beside the other modules.
  set_tests_properties(e2e_test_windows_msaa PROPERTIES LABELS "e2e;windows" TIMEOUT 600
    ENVIRONMENT "TOVRELLE_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output/windows_msaa;PYTHONDONTWRITEBYTECODE=1")
endif()
foreach(module ${TOVRELLE_E2E_MODULES})
  get_filename_component(module_name ${module} NAME_WE)
  add_test(NAME e2e_${module_name} COMMAND /usr/bin/python3 ${module})
  set_tests_properties(e2e_${module_name} PROPERTIES
    LABELS e2e
    RESOURCE_GROUPS desktops:1
    # Started first: the long runs, with the unit tests filling the cores beside them.
    COST 1000
    TIMEOUT 600
    FIXTURES_REQUIRED e2e_installed
    ENVIRONMENT "TOVRELLE_BINARY=$<TARGET_FILE:Tovrelle>;TOVRELLE_HELD_FFMPEG=$<TARGET_FILE:tovrelle-held-ffmpeg>;TOVRELLE_INSTALLED_BINARY=${TOVRELLE_E2E_INSTALL_PREFIX}/lib/Tovrelle/Tovrelle;PYTHONDONTWRITEBYTECODE=1")
  # Orca refuses to start while another Orca of the same user runs: one Orca
  # module at a time (beside a module without Orca, which has its own buses).
  # The module also waits for the machine-wide Orca lock, so its time-out
  # leaves room for another user's Orca run to end.
  if(module_name MATCHES "_speech$")
    set_tests_properties(e2e_${module_name} PROPERTIES RESOURCE_LOCK orca TIMEOUT 1500)
  endif()
endforeach()
