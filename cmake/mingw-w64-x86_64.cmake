# Cross toolchain: 64-bit Windows binaries from Debian's mingw-w64 (posix
# thread model, so std::thread and std::mutex exist).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-target.cmake)

set(CMAKE_C_COMPILER ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
