# A second cross toolchain: Clang for the same 64-bit mingw-w64
# target, against the same mingw-w64 headers and GCC's libstdc++ (posix
# thread model) as mingw-w64-x86_64.cmake. A second compiler reads the code
# with other eyes; with the same C++ runtime its objects link like GCC's.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-target.cmake)

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${TOOLCHAIN_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${TOOLCHAIN_PREFIX})
# GNU binutils' objcopy splits the debug information, as in the GCC build.
set(CMAKE_OBJCOPY ${TOOLCHAIN_PREFIX}-objcopy)

# Clang's driver does not find Debian's mingw-w64 GCC folder by itself, and
# would add the host's /usr/include: the target's headers only (the
# sysroot), and libstdc++'s, whose folder also holds libstdc++.a and libgcc.
set(TESSARY_MINGW_GCC_DIR /usr/lib/gcc/${TOOLCHAIN_PREFIX}/12-posix)
set(_libstdcxx ${TESSARY_MINGW_GCC_DIR}/include/c++)
set(_sysroot "--sysroot=/usr/${TOOLCHAIN_PREFIX}")
set(CMAKE_C_FLAGS_INIT "${_sysroot}")
set(CMAKE_CXX_FLAGS_INIT "${_sysroot} -isystem ${_libstdcxx} \
-isystem ${_libstdcxx}/${TOOLCHAIN_PREFIX} -isystem ${_libstdcxx}/backward")
# GNU ld, the GCC build's linker (Debian's lld 14 faults linking some of
# our test programs). -pthread, not -lpthread: the driver then puts
# winpthread after libgcc_eh, which needs it, where ld looks for it.
set(_link_flags "-fuse-ld=bfd -L${TESSARY_MINGW_GCC_DIR} -pthread")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_link_flags}")
