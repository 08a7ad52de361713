# External libraries: GSL, FFTW 3, fparser, GoogleTest, threads.
find_package(Threads REQUIRED)
find_package(GSL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3)

# Debian's fparser ships neither CMake nor pkg-config files.
find_path(FPARSER_INCLUDE_DIR fparser.hh REQUIRED)
find_library(FPARSER_LIBRARY fparser REQUIRED)
add_library(fparser::fparser UNKNOWN IMPORTED)
set_target_properties(fparser::fparser PROPERTIES
  IMPORTED_LOCATION ${FPARSER_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${FPARSER_INCLUDE_DIR})

if(VARN_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
