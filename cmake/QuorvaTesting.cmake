if(QUORVA_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# quorva_add_test(<name> SOURCES <files...> [LIBS <targets...>])
# Every test runs with a private configuration folder and the offscreen Qt
# platform, so a bare `ctest` never touches the user's settings or display.
function(quorva_add_test name)
  if(NOT QUORVA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE quorva_testsupport GTest::gtest_main GTest::gmock ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    QUORVA_BINARY="$<TARGET_FILE:quorva>"
    QUORVA_TEST_TMP="${CMAKE_BINARY_DIR}/test-tmp")
  add_dependencies(${name} quorva)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # One value per property: the discovery script would split a list.
    PROPERTIES
      ENVIRONMENT "QUORVA_CONFIG_DIR=${CMAKE_BINARY_DIR}/test-config"
      ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
endfunction()
