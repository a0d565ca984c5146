add_test(NAME french_catalogue_complete COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-catalogue.sh)
set_tests_properties(french_catalogue_complete PROPERTIES LABELS catalogue)
