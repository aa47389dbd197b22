if(QUORVA_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# quorva_add_test(<name> [GUI] SOURCES <files...> [LIBS <targets...>])
# GUI tests get a main() that owns the QApplication, and link the GUI layer.
# Every test runs with a private configuration folder and the offscreen Qt
# platform, so a bare `ctest` never touches the user's settings or display.
function(quorva_add_test name)
  if(NOT QUORVA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/shell/testsupport/GuiTestMain.cpp)
    target_link_libraries(${name} PRIVATE quorva_gui Qt6::Test GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE quorva_testsupport GTest::gmock ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    QUORVA_BINARY="$<TARGET_FILE:quorva>")
  add_dependencies(${name} quorva)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # One value per property: the discovery script would split a list.
    PROPERTIES
      ENVIRONMENT "QUORVA_CONFIG_DIR=${CMAKE_BINARY_DIR}/test-config"
      ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
endfunction()
