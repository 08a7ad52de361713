# Helpers for the kinds of targets this project builds.

# A product module: bin/plugins/<name>.so, no "lib" prefix, finds liblib.so one folder up.
function(varn_add_plugin name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${VARN_PLUGIN_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN/..")
  target_link_libraries(${name} PRIVATE lib)
  set_property(GLOBAL APPEND PROPERTY VARN_PLUGINS ${name})
endfunction()

# A plug-in whose code is the static library CORE (also linked by its tests and benchmarks)
# and whose module <name>.so holds only the ENTRY sources the kernel calls; LIBS are linked
# into the core besides plugins_common and lib.
function(varn_add_plugin_with_core name)
  cmake_parse_arguments(ARG "" "CORE" "SOURCES;ENTRY;LIBS" ${ARGN})
  add_library(${ARG_CORE} STATIC ${ARG_SOURCES})
  target_include_directories(${ARG_CORE} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${ARG_CORE} PUBLIC plugins_common lib ${ARG_LIBS})
  set_target_properties(${ARG_CORE} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  varn_add_plugin(${name} ${ARG_ENTRY})
  target_link_libraries(${name} PRIVATE ${ARG_CORE})
endfunction()

# A module that exists only for tests: built outside bin/ so a user's kernel never sees it.
# The optional SUBDIR puts it in testmodules/<subdir>.
function(varn_add_test_module name)
  cmake_parse_arguments(ARG "" "SUBDIR" "SOURCES;LIBS" ${ARGN})
  set(outdir ${VARN_TEST_MODULE_DIR})
  if(ARG_SUBDIR)
    set(outdir ${VARN_TEST_MODULE_DIR}/${ARG_SUBDIR})
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${outdir}
    CXX_VISIBILITY_PRESET hidden
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${VARN_BIN_DIR}")
  target_link_libraries(${name} PRIVATE lib ${ARG_LIBS})
endfunction()

# A test executable in testbin/ for src, named target, that knows where the build's pieces are.
function(varn_add_test_executable target src)
  add_executable(${target} ${src})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testbin)
  target_compile_definitions(${target} PRIVATE
    VARN_BIN_DIR="${VARN_BIN_DIR}"
    VARN_PLUGIN_DIR="${VARN_PLUGIN_DIR}"
    VARN_TEST_MODULE_DIR="${VARN_TEST_MODULE_DIR}"
    VARN_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output"
    VARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# One GoogleTest executable per *_test.cpp in the calling folder, each linked with LIBS.
function(varn_add_gtests prefix)
  cmake_parse_arguments(ARG "" "" "LIBS;DEPENDS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    set(target ${prefix}_${stem})
    varn_add_test_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    if(ARG_DEPENDS)
      add_dependencies(${target} ${ARG_DEPENDS})
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()

# The tests of a plug-in component: varn_add_gtests with LIBS, and DEPENDS, plus the kernel
# process fixture, job client and scratch folders (LIBS) and the kernel and text importer
# (DEPENDS) of the build, for the tests that run the real kernel.
function(varn_add_component_tests prefix)
  cmake_parse_arguments(ARG "" "" "LIBS;DEPENDS" ${ARGN})
  set(libs ${ARG_LIBS})
  foreach(target test_support varn_jobclient test_scratch)
    if(TARGET ${target})
      list(APPEND libs ${target})
    endif()
  endforeach()
  set(depends ${ARG_DEPENDS})
  foreach(target Varn2 TextImport)
    if(TARGET ${target})
      list(APPEND depends ${target})
    endif()
  endforeach()
  varn_add_gtests(${prefix} LIBS ${libs} DEPENDS ${depends})
endfunction()

# Adds every subfolder of the calling folder that has a CMakeLists.txt (one module per folder).
function(varn_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# One QtTest executable per *_test.cpp in the calling folder, each linked with LIBS and run by
# CTest on the offscreen platform, so no display is needed.
function(varn_add_qttests prefix)
  cmake_parse_arguments(ARG "" "" "LIBS;ENVIRONMENT" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    set(target ${prefix}_${stem})
    varn_add_test_executable(${target} ${src})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} Qt6::Test)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENVIRONMENT}")
  endforeach()
endfunction()
