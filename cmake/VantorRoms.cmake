# Which dump goes into which game slot. At build time every file of the dump
# folder is checked against each game's patch sites (the "expect" rows of
# that game's patch file: the instruction words each site must hold, "?"
# matching any hex digit). A file that satisfies one game becomes that
# slot's dump; a file that satisfies none is reported by name and skipped;
# two files for one game stop the build naming both. Each slot gets
# <out>/<prefix>.bin: a copy of its dump, or an empty file when it has none
# (the translator then writes an empty lookup and digest), and
# <out>/<prefix>.hints: a copy of the folder's <game>.hints (<game> being the
# patch file's name without extension, e.g. sarnel.hints), empty without one.
# Those are the rows the program records in its settings folder when the
# translation missed code; *.hints files are never taken for dumps. Each
# file taken or skipped (and why: its size, or no game's code at its patch
# sites) is reported, and listed in <out>/roms.txt and <out>/skipped.txt.
#
# vantor_rom_slots(TARGET name DIR folder OUT folder SLOTS prefix=patchfile...)
#
# Run as a script (cmake -DROM_DIR=... -DOUT=... -DSLOT_COUNT=n
# -DSLOT0=prefix=patchfile ... -P VantorRoms.cmake) it does the assignment.
include_guard(GLOBAL)

set(VANTOR_STANDIN_DIR ${CMAKE_BINARY_DIR}/standin_roms CACHE INTERNAL
  "Folder of the stand-in cartridges' images, one per game slot")
set(_vantor_roms_script ${CMAKE_CURRENT_LIST_FILE})

function(vantor_rom_slots)
  cmake_parse_arguments(VR "" "TARGET;DIR;OUT" "SLOTS" ${ARGN})
  set(args -DROM_DIR=${VR_DIR} -DOUT=${VR_OUT})
  set(outputs)
  set(i 0)
  foreach(s ${VR_SLOTS})
    string(REGEX REPLACE "=.*" "" prefix "${s}")
    list(APPEND args -DSLOT${i}=${s})
    list(APPEND outputs ${VR_OUT}/${prefix}.bin ${VR_OUT}/${prefix}.hints)
    math(EXPR i "${i} + 1")
  endforeach()
  # Always runs (the folder's contents are only known at build time); the
  # slot files change only when their dump does, so nothing downstream
  # rebuilds otherwise.
  list(APPEND outputs ${VR_OUT}/roms.txt ${VR_OUT}/skipped.txt)
  add_custom_target(${VR_TARGET} ALL
    COMMAND ${CMAKE_COMMAND} ${args} -DSLOT_COUNT=${i} -P ${_vantor_roms_script}
    BYPRODUCTS ${outputs}
    COMMENT "Assigning game dumps in ${VR_DIR}"
    VERBATIM)
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE OR NOT CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  return()
endif()

# --- script mode ----------------------------------------------------------

# The expect rows of one patch file as "address|pattern" (pattern: lower-case
# hex digits and "." for "?", spaces removed).
function(_vr_read_expects file out_var)
  file(STRINGS ${file} lines REGEX "^[ \t]*[0-9A-Fa-fxX$]+[ \t]+expect[ \t]")
  set(rows)
  foreach(line ${lines})
    string(REGEX MATCH "^[ \t]*([0-9A-Fa-fxX$]+)[ \t]+expect[ \t]+([0-9A-Fa-f? \t]+)" m "${line}")
    if(NOT m)
      message(FATAL_ERROR "${file}: bad expect row: ${line}")
    endif()
    string(REPLACE "$" "0x" addr "${CMAKE_MATCH_1}")
    math(EXPR addr "${addr}")
    string(REGEX REPLACE "[ \t]" "" pat "${CMAKE_MATCH_2}")
    string(TOLOWER "${pat}" pat)
    string(REPLACE "?" "." pat "${pat}")
    list(APPEND rows "${addr}|${pat}")
  endforeach()
  set(${out_var} ${rows} PARENT_SCOPE)
endfunction()

# True when every expect row holds in the file.
function(_vr_matches file size rows out_var)
  foreach(r ${rows})
    string(REPLACE "|" ";" parts "${r}")
    list(GET parts 0 addr)
    list(GET parts 1 pat)
    string(LENGTH "${pat}" n)
    math(EXPR bytes "${n} / 2")
    math(EXPR end "${addr} + ${bytes}")
    if(end GREATER size)
      set(${out_var} FALSE PARENT_SCOPE)
      return()
    endif()
    file(READ ${file} hex OFFSET ${addr} LIMIT ${bytes} HEX)
    if(NOT hex MATCHES "^${pat}$")
      set(${out_var} FALSE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out_var} TRUE PARENT_SCOPE)
endfunction()

set(prefixes)
foreach(i RANGE 0 64)
  if(i EQUAL SLOT_COUNT)
    break()
  endif()
  string(REGEX MATCH "^([^=]+)=(.*)$" m "${SLOT${i}}")
  set(p ${CMAKE_MATCH_1})
  list(APPEND prefixes ${p})
  get_filename_component(hints_${p} ${CMAKE_MATCH_2} NAME_WE)
  _vr_read_expects(${CMAKE_MATCH_2} rows_${p})
  if(NOT rows_${p})
    message(FATAL_ERROR "${CMAKE_MATCH_2}: no expect rows, so no dump could be recognised")
  endif()
  set(dump_${p} "")
endforeach()

# What the build did with each file, for the person who put it there: the
# same lines as the messages, kept in <out>/roms.txt (scripts/run.sh shows
# it after the build) and the skipped ones in <out>/skipped.txt (the
# launcher's card of a game without a dump says a file was skipped).
set(report "")
set(skipped "")
set(candidates)
if(IS_DIRECTORY "${ROM_DIR}")
  file(GLOB candidates LIST_DIRECTORIES false "${ROM_DIR}/*")
  list(SORT candidates)
endif()
foreach(f ${candidates})
  get_filename_component(name ${f} NAME)
  if(name MATCHES "^\\." OR name MATCHES "\\.hints$")
    continue()
  endif()
  file(SIZE ${f} size)
  set(hits)
  if(size GREATER_EQUAL 131072 AND size LESS_EQUAL 4194304)
    foreach(p ${prefixes})
      _vr_matches(${f} ${size} "${rows_${p}}" ok)
      if(ok)
        list(APPEND hits ${p})
      endif()
    endforeach()
  endif()
  list(LENGTH hits nhits)
  if(nhits EQUAL 0)
    if(size LESS 131072 OR size GREATER 4194304)
      set(why "${size} bytes, a dump is 131072 to 4194304")
    else()
      set(why "no game's code at its patch sites")
    endif()
    set(line "${name}: not a dump of a supported game, skipped (${why})")
    message(NOTICE "roms: ${line}")
    string(APPEND report "${line}\n")
    string(APPEND skipped "${line}\n")
  elseif(nhits GREATER 1)
    message(FATAL_ERROR "roms: ${name} fits more than one game (${hits})")
  else()
    if(dump_${hits})
      message(FATAL_ERROR "roms: two dumps for one game: ${dump_${hits}} and ${f}")
    endif()
    set(dump_${hits} ${f})
    message(NOTICE "roms: ${name}: taken for ${hints_${hits}}")
    string(APPEND report "${name}: taken for ${hints_${hits}}\n")
  endif()
endforeach()
if(NOT candidates)
  set(line "no files in ${ROM_DIR}: every game is built without its dump")
  message(NOTICE "roms: ${line}")
  string(APPEND report "${line}\n")
endif()
foreach(p ${prefixes})
  if(NOT dump_${p})
    string(APPEND report "${hints_${p}}: no dump\n")
  endif()
endforeach()

file(MAKE_DIRECTORY ${OUT})
foreach(p ${prefixes})
  set(slot ${OUT}/${p}.bin)
  if(dump_${p})
    file(COPY_FILE ${dump_${p}} ${slot} ONLY_IF_DIFFERENT)
    file(WRITE ${slot}.from.tmp "${dump_${p}}\n")
  else()
    if(NOT EXISTS ${slot})
      file(WRITE ${slot} "")
    else()
      file(SIZE ${slot} old)
      if(NOT old EQUAL 0)
        file(WRITE ${slot} "")
      endif()
    endif()
    file(WRITE ${slot}.from.tmp "\n")
  endif()
  file(COPY_FILE ${slot}.from.tmp ${OUT}/${p}.from ONLY_IF_DIFFERENT)
  file(REMOVE ${slot}.from.tmp)
  set(hints ${ROM_DIR}/${hints_${p}}.hints)
  if(IS_DIRECTORY "${ROM_DIR}" AND EXISTS ${hints} AND NOT IS_DIRECTORY ${hints})
    file(COPY_FILE ${hints} ${OUT}/${p}.hints ONLY_IF_DIFFERENT)
  elseif(NOT EXISTS ${OUT}/${p}.hints)
    file(WRITE ${OUT}/${p}.hints "")
  else()
    file(SIZE ${OUT}/${p}.hints old)
    if(NOT old EQUAL 0)
      file(WRITE ${OUT}/${p}.hints "")
    endif()
  endif()
endforeach()

# Rewritten only when they change, like the slots.
foreach(name roms skipped)
  if(name STREQUAL "roms")
    file(WRITE ${OUT}/${name}.txt.tmp "${report}")
  else()
    file(WRITE ${OUT}/${name}.txt.tmp "${skipped}")
  endif()
  file(COPY_FILE ${OUT}/${name}.txt.tmp ${OUT}/${name}.txt ONLY_IF_DIFFERENT)
  file(REMOVE ${OUT}/${name}.txt.tmp)
endforeach()
