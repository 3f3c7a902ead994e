include(TessarySplitDebugInfo)

# Settings every module of the product and every test binary shares.
#
# Under mingw each module links its C++ runtime statically (libgcc,
# libstdc++, winpthread), so nothing but C ABI crosses a module boundary and
# msvcrt.dll is the one C runtime all share. Under MSVC every module uses
# the DLL runtime (/MD): the crash hooks set the runtime's signal,
# pure-call and invalid-parameter handlers, and with a static runtime each
# module would keep tables of its own that the hooks never reach.
# Each linked module ships without its debug information inside, in a file
# beside it instead.
function(tessary_module_settings target)
  target_compile_features(${target} PRIVATE cxx_std_17)
  target_compile_definitions(${target} PRIVATE
    UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX /utf-8 /EHsc)
    set_property(TARGET ${target} PROPERTY
      MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>DLL")
  else()
    # DWARF 4: Wine's debug-help library reads it (and not GCC 12's default
    # DWARF 5), so stack walks name functions and source lines.
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -gdwarf-4)
    # Under Wine a crash's stack walk reads and parses the whole debug file
    # of each module on the stack: with every struct described again in
    # each unit that uses it, the crash plug-in's, the engine's and the
    # host's took about 340 ms of the capture. GCC then describes a struct
    # only in the unit named like the file that defines it (elsewhere a
    # declaration, which still scopes its members' names): a quarter less
    # DWARF, a fifth of that time, the same names and lines in the stack
    # text. Clang describes less already (-fno-standalone-debug).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -femit-struct-debug-baseonly)
    endif()
    get_target_property(kind ${target} TYPE)
    if(NOT kind STREQUAL "STATIC_LIBRARY" AND NOT kind STREQUAL "OBJECT_LIBRARY"
       AND NOT kind STREQUAL "INTERFACE_LIBRARY")
      target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
      # Sections at page-aligned file offsets: Wine then maps the file's
      # pages as they are touched, where it otherwise reads every section
      # into fresh memory at each start (ld's default alignment is 512).
      target_link_options(${target} PRIVATE -Wl,--file-alignment=4096)
      tessary_codeview_record(${target})
    endif()
  endif()
  tessary_split_debug_info(${target})
endfunction()

# A CodeView (RSDS) record in the module's debug directory: the GUID, age
# and symbol file name by which a minidump reader or a symbol server matches
# the module to its symbols. The GUID is a hash of the image's own bytes,
# its link time stamp among them, so every link has an identity of its own;
# the debug split leaves the record in the image and copies it into the
# debug file.
#
# ld writes the record with --build-id alone too, but then with an empty
# symbol file name, on which Wine's debug-help library faults when it ends
# a symbol session. --pdb names the file, and writes a PDB that holds
# nothing the DWARF debug file does not: it is removed after the link, so
# no tool reads it in place of that file. The name is the module's own with
# ".pdb", relative, written where the link runs.
function(tessary_codeview_record target)
  set(pdb "$<TARGET_FILE_BASE_NAME:${target}>.pdb")
  target_link_options(${target} PRIVATE "-Wl,--pdb=${pdb}")
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(link_folder ${CMAKE_BINARY_DIR})
  else()
    set(link_folder ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -f ${link_folder}/${pdb}
    VERBATIM)
endfunction()

# A GoogleTest binary of a component, discovered at test time under Wine.
function(tessary_add_gtest target)
  add_executable(${target} ${ARGN})
  tessary_module_settings(${target})
  target_link_libraries(${target} PRIVATE GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120)
endfunction()

# A program whose entry point is wmain or wWinMain: mingw's linker has to be
# told (-municode); MSVC finds the entry point by itself and knows no such
# option.
function(tessary_unicode_entry_point target)
  if(MINGW)
    target_link_options(${target} PRIVATE -municode)
  endif()
endfunction()
