# Shared build helpers: warning flags for our own code, per-folder libraries
# and tests.

set(VANTOR_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter)

function(vantor_warnings target)
  target_compile_options(${target} PRIVATE ${VANTOR_WARNINGS})
endfunction()

# On Windows, a program's UTF-8 code page manifest; nothing elsewhere.
function(vantor_windows_manifest target)
  if(WIN32)
    set(VANTOR_UTF8_MANIFEST ${CMAKE_SOURCE_DIR}/cmake/windows/utf8.manifest)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/utf8_manifest.rc.in
      ${CMAKE_BINARY_DIR}/utf8_manifest.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/utf8_manifest.rc)
  endif()
endfunction()

# vantor_library(name [DIR dir] [SOURCES ...] [EXCLUDE ...] [DEPS ...]): a
# static library from every .cpp/.c file in the folder (not recursive) but
# the EXCLUDE'd names, or from exactly the SOURCES given, with the source
# root on the include path so code includes "machine/cpu.h" and the like.
function(vantor_library name)
  cmake_parse_arguments(VL "" "DIR" "DEPS;SOURCES;EXCLUDE" ${ARGN})
  if(NOT VL_DIR)
    set(VL_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(VL_SOURCES)
    list(TRANSFORM VL_SOURCES PREPEND ${VL_DIR}/ OUTPUT_VARIABLE srcs)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${VL_DIR}/*.cpp ${VL_DIR}/*.c)
    foreach(x ${VL_EXCLUDE})
      list(REMOVE_ITEM srcs ${VL_DIR}/${x})
    endforeach()
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    vantor_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
  endif()
  if(VL_DEPS)
    if(srcs)
      target_link_libraries(${name} PUBLIC ${VL_DEPS})
    else()
      target_link_libraries(${name} INTERFACE ${VL_DEPS})
    endif()
  endif()
endfunction()

# vantor_test(name SOURCES ... [LIBS ...] [LABELS ...] [DISPLAY] [TIMEOUT s])
# A GoogleTest binary registered with CTest. DISPLAY runs it under the Xvfb
# helper with a throw-away HOME, XDG_DATA_HOME and the dummy audio driver.
# In the Windows build GoogleTest is built from Debian's source copy (there
# is no MinGW package of it); a DISPLAY test or one named in
# VANTOR_LINUX_ONLY_TESTS (tests/CMakeLists.txt says why each) is left out of
# the default build there and its test is disabled.
if(CMAKE_CROSSCOMPILING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
function(vantor_test name)
  cmake_parse_arguments(VT "DISPLAY" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  set(linux_only OFF)
  if(CMAKE_CROSSCOMPILING AND (VT_DISPLAY OR name IN_LIST VANTOR_LINUX_ONLY_TESTS))
    set(linux_only ON)
  endif()
  if(linux_only)
    add_executable(${name} EXCLUDE_FROM_ALL ${VT_SOURCES})
  else()
    add_executable(${name} ${VT_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${VT_LIBS} vantor_test_support GTest::gtest GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    # Debian's gmock headers sit on the Linux include path; here they come
    # with the source copy.
    target_link_libraries(${name} PRIVATE GTest::gmock)
    # M_PI and friends (the test tones), which MinGW's <cmath> hides in
    # strict C++ mode.
    target_compile_definitions(${name} PRIVATE _USE_MATH_DEFINES)
  endif()
  vantor_warnings(${name})
  vantor_windows_manifest(${name})
  if(NOT VT_TIMEOUT)
    set(VT_TIMEOUT 300)
  endif()
  if(VT_DISPLAY)
    add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tests/support/with_display.sh $<TARGET_FILE:${name}>)
    list(APPEND VT_LABELS display)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  # A callback that outlives the frame it writes to (SDL calls some of
  # them again while closing a device, after the caller has returned) is a
  # stack use after return: the sanitizer build looks for it everywhere.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${VT_TIMEOUT} LABELS "${VT_LABELS}"
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    ENVIRONMENT "VANTOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};VANTOR_BINARY_DIR=${CMAKE_BINARY_DIR};ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(linux_only)
    # Registered (so the folders' own test settings still apply) but shown
    # by ctest as not run.
    set_tests_properties(${name} PROPERTIES DISABLED TRUE)
    set_property(TEST ${name} APPEND PROPERTY LABELS linux-only)
  endif()
endfunction()

# vantor_bench(name SOURCES ... [LIBS ...]): a Google Benchmark binary, run on
# demand, never by CTest.
function(vantor_bench name)
  if(NOT VANTOR_BENCH)
    return()
  endif()
  cmake_parse_arguments(VB "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${VB_SOURCES})
  target_link_libraries(${name} PRIVATE ${VB_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  vantor_warnings(${name})
endfunction()

# Programs the build itself runs. Natively they are this build's own
# targets; a cross build (Windows) cannot run what it makes, so it takes them
# from a native build: VANTOR_HOST_TOOLS names the file that build writes
# (vantor_host_tools.cmake in its build folder), which imports each as
# host::<name>. A build step runs $<TARGET_FILE:${VANTOR_TOOL_<name>}> and
# depends on ${VANTOR_TOOL_<name>}.
set(VANTOR_HOST_TOOL_NAMES recomp recomp_slots recomp_trace make_glsl recomp_vectors_gen recomp_randprog_gen
  recomp_fallback_record)
if(CMAKE_CROSSCOMPILING)
  set(VANTOR_HOST_TOOLS "" CACHE FILEPATH "The native build's vantor_host_tools.cmake")
  if(NOT EXISTS "${VANTOR_HOST_TOOLS}")
    message(FATAL_ERROR "A cross build runs the native build's tools: build the target vantor_host_tools "
      "in a native build and pass -DVANTOR_HOST_TOOLS=<that build>/vantor_host_tools.cmake")
  endif()
  include(${VANTOR_HOST_TOOLS})
  foreach(t ${VANTOR_HOST_TOOL_NAMES})
    set(VANTOR_TOOL_${t} host::${t})
  endforeach()
else()
  foreach(t ${VANTOR_HOST_TOOL_NAMES})
    set(VANTOR_TOOL_${t} ${t})
  endforeach()
endif()

# In a native build: the target vantor_host_tools builds them all, and
# vantor_host_tools.cmake imports them into a cross build.
# A cross build makes its own copies only on demand (the translator's .exe
# is what a test of the dump assignment runs, and needs no more).
function(vantor_export_host_tools)
  set(tools)
  foreach(t ${VANTOR_HOST_TOOL_NAMES})
    if(TARGET ${t})
      list(APPEND tools ${t})
    endif()
  endforeach()
  if(CMAKE_CROSSCOMPILING)
    if(tools)
      set_target_properties(${tools} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
    return()
  endif()
  add_custom_target(vantor_host_tools DEPENDS ${tools})
  export(TARGETS ${tools} NAMESPACE host:: FILE ${CMAKE_BINARY_DIR}/vantor_host_tools.cmake)
endfunction()

# Every sub-folder with a CMakeLists.txt (used by platform/, tests/, tools/).
function(vantor_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
