# vantor_translate(prefix ROM <file> [HINTS file...] [CONFIG file...]
#                  [PATCHES file...] [FILES n] [LINK lib...])
# Translates a 68000 dump at build time into ${CMAKE_BINARY_DIR}/generated/<prefix>/
# (<prefix>_recomp.h, <prefix>_lookup.cpp, <prefix>_part_0..n-1.cpp) and
# builds the static library <prefix>_recomp from it, giving
# <prefix>_recomp_lookup, <prefix>_recomp_sha1 and the <prefix>_f_XXXXXX
# routines. A missing dump gives an empty lookup and an empty digest, so the
# program always links; re-run CMake after adding a dump.
include_guard(GLOBAL)

function(vantor_translate prefix)
  cmake_parse_arguments(VT "" "ROM;FILES" "HINTS;CONFIG;PATCHES;LINK" ${ARGN})
  if(NOT VT_FILES)
    set(VT_FILES 8)
  endif()
  set(out ${CMAKE_BINARY_DIR}/generated/${prefix})
  file(MAKE_DIRECTORY ${out})
  set(outputs ${out}/${prefix}_recomp.h ${out}/${prefix}_lookup.cpp)
  math(EXPR last "${VT_FILES} - 1")
  foreach(i RANGE ${last})
    list(APPEND outputs ${out}/${prefix}_part_${i}.cpp)
  endforeach()
  set(args --prefix ${prefix} --out ${out} --files ${VT_FILES} --report ${out}/report.txt)
  set(deps ${VANTOR_TOOL_recomp})
  if(VT_ROM)
    get_filename_component(rom ${VT_ROM} ABSOLUTE)
    list(APPEND args --rom ${rom})
    # A dump built by this build (our test programs) is a dependency even
    # before it exists; a user's dump only when it is there.
    string(FIND "${rom}" "${CMAKE_BINARY_DIR}/" in_build)
    if(EXISTS ${rom} OR in_build EQUAL 0)
      list(APPEND deps ${rom})
    endif()
  endif()
  foreach(f ${VT_CONFIG} ${VT_HINTS})
    get_filename_component(abs ${f} ABSOLUTE)
    list(APPEND args --hints ${abs})
    list(APPEND deps ${abs})
  endforeach()
  foreach(f ${VT_PATCHES})
    get_filename_component(abs ${f} ABSOLUTE)
    list(APPEND args --patches ${abs})
    list(APPEND deps ${abs})
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND $<TARGET_FILE:${VANTOR_TOOL_recomp}> ${args}
    DEPENDS ${deps}
    COMMENT "Translating 68000 code (${prefix})"
    VERBATIM)
  add_library(${prefix}_recomp STATIC ${outputs})
  target_include_directories(${prefix}_recomp PUBLIC ${out} ${CMAKE_SOURCE_DIR})
  target_compile_options(${prefix}_recomp PRIVATE ${VANTOR_WARNINGS})
  if(VT_LINK)
    target_link_libraries(${prefix}_recomp PUBLIC ${VT_LINK})
  endif()
endfunction()
