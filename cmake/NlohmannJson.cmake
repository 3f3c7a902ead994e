# nlohmann-json (Debian's nlohmann-json3-dev), header-only, as the target
# `nlohmann_json_headers`, for the stand-ins and the tests; the product uses
# none of it. The headers are reached through a folder of their own that
# links to them, so the build machine's other headers stay out of the cross
# build.
include_guard(GLOBAL)

set(TESSARY_NLOHMANN_JSON_DIR /usr/include/nlohmann CACHE PATH "nlohmann-json headers")
if(NOT EXISTS ${TESSARY_NLOHMANN_JSON_DIR}/json.hpp)
  message(FATAL_ERROR "nlohmann-json not found in ${TESSARY_NLOHMANN_JSON_DIR} "
                      "(install nlohmann-json3-dev or set TESSARY_NLOHMANN_JSON_DIR)")
endif()
set(TESSARY_NLOHMANN_JSON_INCLUDE ${CMAKE_BINARY_DIR}/nlohmann_json_include)
file(MAKE_DIRECTORY ${TESSARY_NLOHMANN_JSON_INCLUDE})
file(CREATE_LINK ${TESSARY_NLOHMANN_JSON_DIR} ${TESSARY_NLOHMANN_JSON_INCLUDE}/nlohmann SYMBOLIC)

add_library(nlohmann_json_headers INTERFACE)
target_include_directories(nlohmann_json_headers SYSTEM INTERFACE ${TESSARY_NLOHMANN_JSON_INCLUDE})
