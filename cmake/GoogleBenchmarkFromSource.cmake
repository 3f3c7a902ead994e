# Google Benchmark built from Debian's source package with the cross
# toolchain; cmake/fetch_debian_source.sh puts the source in place.
set(TESSARY_GBENCH_SOURCE ${CMAKE_BINARY_DIR}/_deps/benchmark-src
    CACHE PATH "Google Benchmark source tree")
if(NOT EXISTS ${TESSARY_GBENCH_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "Google Benchmark sources not found at ${TESSARY_GBENCH_SOURCE}; "
                      "run cmake/fetch_debian_source.sh benchmark ${CMAKE_BINARY_DIR}/_deps")
endif()
set(BENCHMARK_ENABLE_TESTING OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_GTEST_TESTS OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_INSTALL OFF CACHE BOOL "" FORCE)
set(BENCHMARK_INSTALL_DOCS OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_WERROR OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_LTO OFF CACHE BOOL "" FORCE)
set(BENCHMARK_ENABLE_LIBPFM OFF CACHE BOOL "" FORCE)
set(BENCHMARK_USE_BUNDLED_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TESSARY_GBENCH_SOURCE} ${CMAKE_BINARY_DIR}/_deps/benchmark-build EXCLUDE_FROM_ALL)
# Warnings in third-party code are not ours to fix.
foreach(t benchmark benchmark_main)
  if(TARGET ${t})
    target_compile_options(${t} PRIVATE -w)
  endif()
endforeach()
