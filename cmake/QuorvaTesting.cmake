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
  target_link_libraries(${name} PRIVATE quorva_testsupport GTest::gmock quorva_sanitizer_defaults ${T_LIBS})
  # Tests find the program and the plug-ins from their own folder
  # (shell/testsupport/BuildTree.h), so a copy of the build tree works too.
  file(RELATIVE_PATH to_top ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_BINARY_DIR})
  if(to_top STREQUAL "")
    set(to_top ".")
  endif()
  target_compile_definitions(${name} PRIVATE QUORVA_BUILD_ROOT="${to_top}")
  add_dependencies(${name} quorva)
  set_property(GLOBAL APPEND PROPERTY QUORVA_TEST_PROGRAMS ${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # One value per property: the discovery script would split a list.
    PROPERTIES
      ENVIRONMENT "QUORVA_CONFIG_DIR=${CMAKE_BINARY_DIR}/test-config"
      ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
endfunction()

# Run as root, the tests of files the user may not read or write would skip
# themselves (root may do anything), so one more test runs every test program
# again as an unprivileged user (scripts/unprivileged-tests.sh); run by anyone
# else it is skipped, the suite having run unprivileged already. Called once
# every test program has been added.
function(quorva_add_unprivileged_run)
  if(NOT QUORVA_BUILD_TESTS)
    return()
  endif()
  get_property(programs GLOBAL PROPERTY QUORVA_TEST_PROGRAMS)
  set(files)
  foreach(p IN LISTS programs)
    list(APPEND files "$<TARGET_FILE:${p}>")
  endforeach()
  add_test(NAME Unprivileged.WholeSuite
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/unprivileged-tests.sh ${CMAKE_BINARY_DIR} ${files})
  set_tests_properties(Unprivileged.WholeSuite PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# The engine's folders include only folders below their own and no Qt
# (cmake/CheckLayers.cmake holds the order); a second test makes sure the
# check itself catches each kind of fault.
function(quorva_add_layer_check)
  if(NOT QUORVA_BUILD_TESTS)
    return()
  endif()
  add_test(NAME Layers.Includes
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
  add_test(NAME Layers.CheckFindsFaults
    COMMAND ${CMAKE_COMMAND} -DWORK_DIR=${CMAKE_BINARY_DIR}/layer-check-test
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayersTest.cmake)
endfunction()

# The program also configures without its tests (packagers build it so, with
# no GoogleTest at hand); a test configures a second tree that way.
function(quorva_add_configure_check)
  if(NOT QUORVA_BUILD_TESTS)
    return()
  endif()
  add_test(NAME Build.ConfiguresWithoutTests
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${CMAKE_BINARY_DIR}/without-tests-check
            -G ${CMAKE_GENERATOR} -DQUORVA_BUILD_TESTS=OFF)
endfunction()
