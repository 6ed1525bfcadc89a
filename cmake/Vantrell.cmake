# Helpers shared by the subsystem folders.

# The source folder as the body of a C string, for the generated sources that hold it
# (tests/support/Paths.cpp.in, bench/SourceDir.cpp.in).
string(REPLACE "\\" "\\\\" VANTRELL_SOURCE_DIR_ESCAPED "${CMAKE_SOURCE_DIR}")
string(REPLACE "\"" "\\\"" VANTRELL_SOURCE_DIR_ESCAPED "${VANTRELL_SOURCE_DIR_ESCAPED}")

# Warnings for our own code, which fail its build (VANTRELL_WERROR, on): every
# configuration scripts/test.sh and fuzz/run.sh build, GCC's and clang's, builds clean.
# Third-party code is not ours to mend: luabind's sources compile without warnings, and
# the headers of luabind, Lua, Boost, GoogleTest and the system libraries are included
# as system headers, which report a warning only where our code causes it (one of their
# templates made for a class of ours).
function(vantrell_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VANTRELL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# vantrell_library(name SOURCES ... [LINKS ...] [PRIVATE_LINKS ...]): one library per
# subsystem folder, its headers included as "<folder>/Header.h" from the source root.
# LINKS are handed on to the library's users; PRIVATE_LINKS are the library's own (the
# platform libraries inside compat/). scripts/check-layering.py reads both lists.
function(vantrell_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  vantrell_warnings(${name})
endfunction()

# vantrell_test(name SOURCES ... LINKS ... [LABELS ...]): a GoogleTest executable
# registered with CTest. Tests that draw run headless on SDL's offscreen driver.
# The target test_programs builds every test; sanitizer_checks those labelled unit or gl,
# which the sanitizer configuration runs. The label "thread" marks tests of code that runs
# on several threads: the target thread_checks builds them, for the thread-sanitizer
# configuration.
function(vantrell_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}")
  # Where tests find committed data and the programs they start: tests/support/Paths.h.
  target_link_libraries(${name} PRIVATE test_paths)
  # A test program spends its time in the libraries, which keep the configuration's
  # optimisation; its own sources are compiled without (a Debug build has none anyway),
  # which takes about a quarter off their compile time.
  target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O0>)
  vantrell_warnings(${name})
  gtest_discover_tests(${name}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests hands its PROPERTIES on as one flat list, which would
  # split list values (several labels, several variables); the labels and the
  # environment are set on the discovered tests (listed in <name>_TESTS) by a
  # file that CTest reads after the discovered tests.
  set(properties "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${properties}"
    "if(DEFINED ${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    LABELS \"${ARG_LABELS}\"\n"
    "    ENVIRONMENT \"SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;VANTRELL_CPU_MEASURE_MS=20;VANTRELL_SOURCE_DIR=${CMAKE_SOURCE_DIR}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties}")
  add_dependencies(test_programs ${name})
  if("unit" IN_LIST ARG_LABELS OR "gl" IN_LIST ARG_LABELS)
    add_dependencies(sanitizer_checks ${name})
  endif()
  if("thread" IN_LIST ARG_LABELS)
    add_dependencies(thread_checks ${name})
  endif()
endfunction()

# vantrell_add_subfolders(): adds every sub-folder of the current folder that
# has a CMakeLists.txt, in name order (compat/ layers and their test folders).
function(vantrell_add_subfolders)
  file(GLOB folders LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT folders)
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${folder}" AND EXISTS "${folder}/CMakeLists.txt")
      add_subdirectory("${folder}")
    endif()
  endforeach()
endfunction()

# vantrell_precompile_lua(target): the target's sources are compiled with the integer
# converter and luabind's headers precompiled, the converter first as everywhere else.
# Reading luabind's headers (their preprocessor loops above all) takes about half the
# compile time of a source that binds script functions. Both headers are named as found
# on the include path, so the generated header names no folder of the checkout: a clone
# at another path gets the same precompiled header from ccache, and its sources hit too.
function(vantrell_precompile_lua target)
  if(VANTRELL_PCH)
    set_property(TARGET ${target} PROPERTY VANTRELL_LUA_PCH ON)
    target_precompile_headers(${target} PRIVATE <script/LuaNumberConverter.h>
      <luabind/luabind.hpp>)
  endif()
endfunction()

# vantrell_test_property(name property value [regex]): sets the CTest property on the tests
# of the program `name` whose names match the regex (every one when none is given). Set on
# the discovered tests, as vantrell_test sets their labels. What the call sites set:
# - PROCESSORS: tests that keep more than one processor busy in real time (games in
#   processes of their own, a flood): CTest counts each as that many processors, so that
#   -j nproc does not load the machine past its cores. Set it from what the test uses
#   (processor time over its time, measured), not from how many threads it starts: a test
#   whose threads mostly wait (endpoints on their sockets, peers at a game's pace) counts as
#   one, so that CTest runs it beside the tests that compute. A test that asks for more than
#   -j runs alone.
# - TIMEOUT ${VANTRELL_LONG_TEST_TIMEOUT}: tests that do a whole bound of the engine's work
#   each (below).
function(vantrell_test_property name property value)
  get_property(count DIRECTORY PROPERTY VANTRELL_TEST_PROPERTY_FILES)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(DIRECTORY PROPERTY VANTRELL_TEST_PROPERTY_FILES ${count})
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${name}_property_${count}.cmake")
  file(WRITE "${file}"
    "if(DEFINED ${name}_TESTS)\n"
    "  set(selected)\n"
    "  foreach(test IN LISTS ${name}_TESTS)\n"
    "    if(test MATCHES [=[${ARGV3}]=])\n"
    "      list(APPEND selected \"\${test}\")\n"
    "    endif()\n"
    "  endforeach()\n"
    "  if(selected)\n"
    "    set_tests_properties(\${selected} PROPERTIES ${property} ${value})\n"
    "  endif()\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# The time-out of a test that does a whole bound of the engine's work (a million-deep
# chain of objects, a million events sent in an update, every script function with every
# kind of value): 50-100 s of processor time alone under AddressSanitizer, 8-25 s in the
# plain build, several times that on a machine loaded past its cores. Twice the runner's
# time-out of a test (scripts/test.sh): 1,200 s under the sanitizers, 600 s in the other
# builds. On a machine loaded to eight times its cores they took 500-600 s and more under
# the sanitizers, up to 183 s in the plain build.
if(VANTRELL_SANITIZE)
  set(VANTRELL_LONG_TEST_TIMEOUT 1200)
else()
  set(VANTRELL_LONG_TEST_TIMEOUT 600)
endif()
