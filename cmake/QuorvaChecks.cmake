# Warnings, warnings as errors and sanitizers.
#
#   -DQUORVA_WERROR=ON                       every warning below stops the build
#   -DQUORVA_SANITIZE=address,undefined      a build with those sanitizers
#   -DQUORVA_FUZZ=ON                         the fuzz targets (clang; fuzz/)
#
# The warnings are on in every build, so a new one shows in the ordinary
# build before the checking build (scripts/test.sh) refuses it.

option(QUORVA_WERROR "Treat compiler warnings as errors" OFF)
option(QUORVA_FUZZ "Build the fuzz targets of fuzz/ (clang's libFuzzer)" OFF)
set(QUORVA_SANITIZE "" CACHE STRING
  "Comma-separated sanitizers to build with (address,undefined); empty for none")

add_compile_options(
  -Wall -Wextra -Wno-unused-parameter
  -Wpedantic
  -Wshadow
  -Wnon-virtual-dtor
  -Woverloaded-virtual
  -Wsuggest-override
  -Wformat=2
  -Wcast-qual
  -Wold-style-cast
  -Wconversion
  -Wextra-semi
  -Wimplicit-fallthrough
)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wzero-as-null-pointer-constant -Wduplicated-cond -Wduplicated-branches
                      -Wlogical-op -Wredundant-decls)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # clang's -Wconversion includes the sign changes, which GCC's leaves out
  # and the code does not avoid (int indexes into containers).
  add_compile_options(-Wno-sign-conversion)
endif()
if(QUORVA_WERROR)
  add_compile_options(-Werror)
endif()

if(QUORVA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUORVA_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # The coverage that guides the fuzzer, in every library the targets use.
  add_compile_options(-fsanitize=fuzzer-no-link
                      -fsanitize-coverage-ignorelist=${CMAKE_SOURCE_DIR}/fuzz/coverage-ignore.txt)
endif()

# Linked into every program (the executable, each test, each fuzz target):
# the sanitizers' default options live in the program itself, so a test run
# by hand, by ctest, as another user or as the program a test starts all
# behave the same.
add_library(quorva_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/SanitizerDefaults.cpp)

if(QUORVA_SANITIZE)
  # A sanitizer report is a failure: nothing goes on after one.
  set(_quorva_san -fsanitize=${QUORVA_SANITIZE} -fno-sanitize-recover=all)
  add_compile_options(${_quorva_san} -fno-omit-frame-pointer)
  add_link_options(${_quorva_san})
  # Bounds checks in the standard containers cost little and catch what
  # ASan cannot see inside a container's own capacity.
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  target_compile_definitions(quorva_sanitizer_defaults PRIVATE QUORVA_SANITIZED)
endif()
