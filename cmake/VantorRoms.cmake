# Which dump goes into which game slot. At build time every entry of the
# dump folder is checked against each game's patch sites (the "expect" rows
# of that game's patch file: the instruction words each site must hold, "?"
# matching any hex digit) by the host tool recomp_slots
# (tools/recomp/slots_main.cpp). A file that satisfies one game becomes that
# slot's dump; any other entry (no game's code at its patch sites, a size no
# dump has, a FIFO, a device, a dangling link or a link loop, a file that
# cannot be read) is reported with its reason and skipped, and the build
# goes on; two files for one game stop the build naming both. Each slot gets
# <out>/<prefix>.bin: a copy of its dump, or an empty file when it has none
# (the translator then writes an empty lookup and digest), and
# <out>/<prefix>.hints: a copy of the folder's <game>.hints (<game> being the
# patch file's name without extension, e.g. sarnel.hints), empty without one
# or when that is not a readable regular file. Those are the rows the
# program records in its settings folder when the translation missed code;
# *.hints files are never taken for dumps. Each entry taken or skipped is
# reported, and listed in <out>/roms.txt and (the skipped would-be dumps)
# <out>/skipped.txt.
#
# vantor_rom_slots(TARGET name DIR folder OUT folder SLOTS prefix=patchfile...)
#
# The tool is ${VANTOR_TOOL_recomp_slots}: this build's own target, or in a
# cross build the native build's (cmake/Vantor.cmake).
include_guard(GLOBAL)

set(VANTOR_STANDIN_DIR ${CMAKE_BINARY_DIR}/standin_roms CACHE INTERNAL
  "Folder of the stand-in cartridges' images, one per game slot")

function(vantor_rom_slots)
  cmake_parse_arguments(VR "" "TARGET;DIR;OUT" "SLOTS" ${ARGN})
  set(args --dir ${VR_DIR} --out ${VR_OUT})
  set(outputs)
  foreach(s ${VR_SLOTS})
    string(REGEX REPLACE "=.*" "" prefix "${s}")
    list(APPEND args --slot ${s})
    list(APPEND outputs ${VR_OUT}/${prefix}.bin ${VR_OUT}/${prefix}.hints)
  endforeach()
  # Always runs (the folder's contents are only known at build time); the
  # slot files change only when their dump does, so nothing downstream
  # rebuilds otherwise.
  list(APPEND outputs ${VR_OUT}/roms.txt ${VR_OUT}/skipped.txt)
  add_custom_target(${VR_TARGET} ALL
    COMMAND $<TARGET_FILE:${VANTOR_TOOL_recomp_slots}> ${args}
    BYPRODUCTS ${outputs}
    COMMENT "Assigning game dumps in ${VR_DIR}"
    VERBATIM)
  # An imported tool is built by its own build; this build's own may be
  # defined only later (tools/ comes after the folders that use it).
  set(imported FALSE)
  if(TARGET ${VANTOR_TOOL_recomp_slots})
    get_target_property(imported ${VANTOR_TOOL_recomp_slots} IMPORTED)
  endif()
  if(NOT imported)
    add_dependencies(${VR_TARGET} ${VANTOR_TOOL_recomp_slots})
  endif()
endfunction()
