# Checks that a file holds a public key in the form the executable embeds as
# its update key: the two PEM marker lines around Base64 lines of 64
# characters (the last may be shorter), every line ended by CR LF, no other
# bytes and no NUL.
#
# Included, it defines tessary_check_update_key(<file> <error-variable>),
# which leaves the variable empty for a good file and sets it to the reason
# otherwise. A private key is refused whatever its form. Run as a script,
#   cmake -DKEY_FILE=<file> -P check_update_key.cmake
# it fails with that reason.

function(tessary_check_update_key file error_variable)
  set(${error_variable} "" PARENT_SCOPE)
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    set(${error_variable} "no such file" PARENT_SCOPE)
    return()
  endif()
  # The bytes, as space-separated hexadecimal pairs: a text read would drop
  # the CRs and stop at a NUL.
  file(READ "${file}" hex HEX)
  string(REGEX MATCHALL ".." bytes "${hex}")
  list(FIND bytes "00" nul_at)
  if(NOT nul_at EQUAL -1)
    set(${error_variable} "a NUL byte at offset ${nul_at}" PARENT_SCOPE)
    return()
  endif()
  list(JOIN bytes " " spaced)
  if(NOT spaced MATCHES "0d 0a$")
    set(${error_variable} "the last line is not ended by CR LF" PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "0d 0a" "" without_line_ends "${spaced}")
  if(without_line_ends MATCHES "(^| )0[ad]( |$)")
    set(${error_variable} "a line not ended by CR LF" PARENT_SCOPE)
    return()
  endif()

  # Every CR now stands before an LF; lines end in LF alone from here on,
  # whether or not the text read already dropped those CRs.
  file(READ "${file}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  if(text MATCHES "[^-A-Za-z0-9+/= \n]")
    set(${error_variable} "a character that is neither Base64 nor part of a marker"
      PARENT_SCOPE)
    return()
  endif()

  # No ';' can be in the text by now, so the lines make a CMake list.
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  list(LENGTH lines count)
  if(count LESS 3)
    set(${error_variable} "fewer than three lines: two markers and Base64" PARENT_SCOPE)
    return()
  endif()
  list(GET lines 0 begin)
  list(GET lines -1 end)
  if(NOT begin MATCHES "^-----BEGIN ([A-Z][A-Z ]*[A-Z])-----$")
    set(${error_variable} "the first line is no PEM begin marker" PARENT_SCOPE)
    return()
  endif()
  set(label "${CMAKE_MATCH_1}")
  # The resource ships inside the executable: a signing key must never get there.
  if(label MATCHES "PRIVATE")
    set(${error_variable} "a private key ('${label}'): only the public key may be embedded"
      PARENT_SCOPE)
    return()
  endif()
  if(NOT end STREQUAL "-----END ${label}-----")
    set(${error_variable} "the last line is not the end marker of '${label}'" PARENT_SCOPE)
    return()
  endif()

  math(EXPR last_body "${count} - 2")
  set(total 0)
  foreach(index RANGE 1 ${last_body})
    list(GET lines ${index} body)
    string(LENGTH "${body}" length)
    math(EXPR line_number "${index} + 1")
    if(index LESS last_body)
      if(NOT body MATCHES "^[A-Za-z0-9+/]+$" OR NOT length EQUAL 64)
        set(${error_variable} "line ${line_number} is not 64 Base64 characters" PARENT_SCOPE)
        return()
      endif()
    elseif(NOT body MATCHES "^[A-Za-z0-9+/]+=?=?$" OR length GREATER 64)
      set(${error_variable} "line ${line_number} is not 1 to 64 Base64 characters"
        PARENT_SCOPE)
      return()
    endif()
    math(EXPR total "${total} + ${length}")
  endforeach()
  math(EXPR remainder "${total} % 4")
  if(NOT remainder EQUAL 0)
    set(${error_variable} "the Base64 text does not end on a whole group of four"
      PARENT_SCOPE)
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED KEY_FILE)
    message(FATAL_ERROR "usage: cmake -DKEY_FILE=<file> -P check_update_key.cmake")
  endif()
  tessary_check_update_key("${KEY_FILE}" error)
  if(error)
    message(FATAL_ERROR "${KEY_FILE}: not a PEM key in the embedded form: ${error}")
  endif()
endif()
