# Tesseract and Leptonica cross-built from Debian's source packages into
# static Windows libraries, once per build folder (ExternalProject keeps
# its stamps), for the stand-in runtime's recognition. Only the stand-in
# links them; the product never does.
#
# Another build folder's may be used instead (TESSARY_OCR_DEPS, the
# "_deps/ocr" of a GCC build folder): the Clang build does so, as its
# objects use the same libstdc++ and exception model as GCC's, and
# Tesseract is neither our code nor what that build is there to check.
set(TESSARY_OCR_DEPS "" CACHE PATH
  "Tesseract and Leptonica built in another build folder (its _deps/ocr); empty: build them here")
set(OCR_LIBRARIES lib/libtesseract53.a lib/libleptonica-1.82.0.a)

# `tesseract_static`: the libraries in OCR_PREFIX, for the stand-in to link.
macro(tessary_ocr_libraries)
  add_library(tesseract_static INTERFACE)
  target_include_directories(tesseract_static SYSTEM INTERFACE ${OCR_PREFIX}/include)
  list(TRANSFORM OCR_LIBRARIES PREPEND ${OCR_PREFIX}/)
  target_link_libraries(tesseract_static INTERFACE ${OCR_LIBRARIES} ws2_32)
endmacro()

if(TESSARY_OCR_DEPS)
  set(OCR_DEPS ${TESSARY_OCR_DEPS})
  set(OCR_PREFIX ${OCR_DEPS}/prefix)
  foreach(library ${OCR_LIBRARIES})
    if(NOT EXISTS ${OCR_PREFIX}/${library})
      message(FATAL_ERROR "TESSARY_OCR_DEPS: ${OCR_PREFIX}/${library} is not built")
    endif()
  endforeach()
  tessary_ocr_libraries()
  return()
endif()

include(ExternalProject)

set(OCR_DEPS ${CMAKE_BINARY_DIR}/_deps/ocr)
set(OCR_PREFIX ${OCR_DEPS}/prefix)
set(OCR_FETCH ${PROJECT_SOURCE_DIR}/cmake/fetch_debian_source.sh)
set(OCR_PATCH_TESSERACT ${PROJECT_SOURCE_DIR}/cmake/patch_tesseract_source.sh)
set(OCR_COMMON_ARGS
  -G Ninja
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=${OCR_PREFIX}
  -DBUILD_SHARED_LIBS=OFF
  -DSW_BUILD=OFF
  -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
  -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  -DCMAKE_POLICY_DEFAULT_CMP0074=NEW
)

# Leptonica without image codecs: the stand-in hands it raw gray pixels.
ExternalProject_Add(leptonica_build
  PREFIX ${OCR_DEPS}/leptonica
  DOWNLOAD_COMMAND ${OCR_FETCH} leptonlib ${OCR_DEPS}
  SOURCE_DIR ${OCR_DEPS}/leptonlib-src
  CMAKE_ARGS ${OCR_COMMON_ARGS}
    -DBUILD_PROG=OFF
    -DCMAKE_DISABLE_FIND_PACKAGE_GIF=ON -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON
  BUILD_BYPRODUCTS ${OCR_PREFIX}/lib/libleptonica-1.82.0.a
  UPDATE_COMMAND ""
  USES_TERMINAL_BUILD ON
)

# Only the library: Tesseract's command-line program links "-lWs2_32",
# which a case-sensitive file system does not find among mingw-w64's
# libraries, and the stand-in needs none of its programs. The patch gives
# its random-number engine the state type it has on Linux (the script says
# why); Ninja runs the step again in a folder built before it, as its
# command changed.
ExternalProject_Add(tesseract_build
  DEPENDS leptonica_build
  LIST_SEPARATOR |
  PREFIX ${OCR_DEPS}/tesseract
  DOWNLOAD_COMMAND ${OCR_FETCH} tesseract ${OCR_DEPS}
  SOURCE_DIR ${OCR_DEPS}/tesseract-src
  PATCH_COMMAND ${OCR_PATCH_TESSERACT} <SOURCE_DIR>
  CMAKE_ARGS ${OCR_COMMON_ARGS}
    -DBUILD_TRAINING_TOOLS=OFF -DBUILD_TESTS=OFF -DGRAPHICS_DISABLED=ON
    -DDISABLE_ARCHIVE=ON -DDISABLE_CURL=ON -DOPENMP_BUILD=OFF -DENABLE_LTO=OFF
    -DINSTALL_CONFIGS=OFF
    -DLeptonica_DIR=${OCR_PREFIX}/lib/cmake/leptonica
    "-DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32|${OCR_PREFIX}"
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target libtesseract
  INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${OCR_PREFIX}/include/tesseract
    COMMAND ${CMAKE_COMMAND} -E copy_directory <SOURCE_DIR>/include/tesseract
      ${OCR_PREFIX}/include/tesseract
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/include/tesseract/version.h
      ${OCR_PREFIX}/include/tesseract/version.h
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libtesseract53.a
      ${OCR_PREFIX}/lib/libtesseract53.a
  BUILD_BYPRODUCTS ${OCR_PREFIX}/lib/libtesseract53.a
  UPDATE_COMMAND ""
  USES_TERMINAL_BUILD ON
)

file(MAKE_DIRECTORY ${OCR_PREFIX}/include)
tessary_ocr_libraries()
add_dependencies(tesseract_static tesseract_build)
