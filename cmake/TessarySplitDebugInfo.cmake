# Moves a linked module's DWARF out of the image into a file beside it
# (tessary.exe -> tessary.exe.debug) and leaves a .gnu_debuglink naming that
# file and its CRC in the image.
#
# The debug sections of a PE image are ordinary sections, so Wine's loader
# maps them at every start: they were over nine tenths of what a start read.
# The debug-help library follows the link to the file in the image's own
# folder, so stack walks still name functions, files and lines.
#
# Wine's debug-help library faults on a DWARF name over 2000 bytes, which
# libstdc++'s std::variant internals have: the debug file's names are cut
# well below that before the link to it is made (shorten_dwarf_names.py).
#
# It runs as a step of the link itself: every relink splits again, so the
# image and its debug file always come from the same link. MSVC keeps its
# PDBs apart already and is left alone.
set(_tessary_shorten_dwarf_names ${CMAKE_CURRENT_LIST_DIR}/shorten_dwarf_names.py)

function(tessary_split_debug_info target)
  if(MSVC)
    return()
  endif()
  get_target_property(kind ${target} TYPE)
  if(NOT kind STREQUAL "EXECUTABLE" AND NOT kind STREQUAL "SHARED_LIBRARY"
     AND NOT kind STREQUAL "MODULE_LIBRARY")
    return()
  endif()
  # Once per target: a second split would overwrite the debug file from an
  # image that no longer has any, and objcopy refuses a second link.
  get_target_property(already ${target} TESSARY_DEBUG_INFO_SPLIT)
  if(already)
    return()
  endif()
  set_property(TARGET ${target} PROPERTY TESSARY_DEBUG_INFO_SPLIT TRUE)
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "objcopy not found: cannot split the debug information of ${target}")
  endif()
  # Debian's interpreter: the tool needs only the standard library.
  find_program(TESSARY_PYTHON3 python3 HINTS /usr/bin REQUIRED)
  set(image "$<TARGET_FILE:${target}>")
  set(debug_file "$<TARGET_FILE:${target}>.debug")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${image} ${debug_file}
    COMMAND ${TESSARY_PYTHON3} ${_tessary_shorten_dwarf_names} ${CMAKE_OBJCOPY} ${debug_file}
    # The link's CRC is taken from the debug file as written just above.
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=${debug_file} ${image}
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${debug_file})
  # A change to the tool relinks, so no debug file is left from an older one.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_tessary_shorten_dwarf_names})
endfunction()
