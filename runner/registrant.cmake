# The plug-in registrant and the update bridge, as the static library
# `tessary_plugins` the host links, and the update key resource, added to
# the `tessary` executable. Included from runner/CMakeLists.txt.

add_library(tessary_plugins STATIC
  ${CMAKE_CURRENT_LIST_DIR}/plugin_registrant.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_channel.cpp
)
tessary_module_settings(tessary_plugins)
target_include_directories(tessary_plugins PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tessary_plugins
  PUBLIC flutter flutter_wrapper_app
  # Import libraries: every plug-in and WinSparkle are bound at load time.
  PRIVATE
    bitsdojo_window
    published_plugins
    glimrascan_plugin
    tessary_error_sdk_plugin
    winsparkle
)

# The public key WinSparkle checks update signatures against, embedded as
# the resource DSAPEM/DSAPUB (English, United States). A deployment names its
# own key; the default is the development key. Only public keys belong here.
set(TESSARY_UPDATE_PUBLIC_KEY
  ${CMAKE_CURRENT_LIST_DIR}/resources/update_key/dsa_pub.pem
  CACHE FILEPATH "PEM file of the DSA public key that update signatures are checked against")
include(${CMAKE_CURRENT_LIST_DIR}/resources/update_key/check_update_key.cmake)
tessary_check_update_key("${TESSARY_UPDATE_PUBLIC_KEY}" update_key_error)
if(update_key_error)
  message(FATAL_ERROR
    "TESSARY_UPDATE_PUBLIC_KEY (${TESSARY_UPDATE_PUBLIC_KEY}) is not a PEM public key "
    "in the embedded form (Base64 lines of 64 characters between the marker lines, "
    "CR LF line ends, no NUL): ${update_key_error}")
endif()
# Checked again whenever the key changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TESSARY_UPDATE_PUBLIC_KEY}")

file(TO_CMAKE_PATH "${TESSARY_UPDATE_PUBLIC_KEY}" update_key_path)
set(TESSARY_UPDATE_KEY_RC ${CMAKE_CURRENT_BINARY_DIR}/update_key.rc)
file(CONFIGURE OUTPUT ${TESSARY_UPDATE_KEY_RC} CONTENT
"// Generated from TESSARY_UPDATE_PUBLIC_KEY; the file's bytes, unchanged.
LANGUAGE 0x09, 0x01
DSAPUB DSAPEM \"${update_key_path}\"
")
set_source_files_properties(${TESSARY_UPDATE_KEY_RC} PROPERTIES
  OBJECT_DEPENDS "${TESSARY_UPDATE_PUBLIC_KEY}")
if(TARGET tessary)
  target_sources(tessary PRIVATE ${TESSARY_UPDATE_KEY_RC})
endif()
