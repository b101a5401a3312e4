# Helpers shared by every part of the tree.

# -Wrestrict gives false positives on std::string concatenation with g++ 12 at -O3.
option(SKARVEL_WERROR "Treat warnings as errors" ON)
set(SKARVEL_WARNINGS -Wall -Wextra -Wno-restrict)
if(SKARVEL_WERROR)
  list(APPEND SKARVEL_WARNINGS -Werror)
endif()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
# A program records only the shared libraries it calls into (Debian's compiler does this by
# default; others may not): linking a library for one feature must not load it for all.
add_link_options(LINKER:--as-needed)

# Folders (relative to the repository root, e.g. "backend;tests/backend") left out of this
# build tree; handy for building one area while another is being reworked.
set(SKARVEL_EXCLUDE "" CACHE STRING "Folders to leave out of the build")

function(skarvel_excluded path out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${path})
  set(${out} FALSE PARENT_SCOPE)
  foreach(x ${SKARVEL_EXCLUDE})
    if(rel STREQUAL x)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# Adds every direct subfolder of DIR that has a CMakeLists.txt.
function(skarvel_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    skarvel_excluded(${child} skip)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt AND NOT skip)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# skarvel_library(NAME [DEPS target...]) builds every .cpp under the current folder into
# a static library. DEPS are the libraries its headers and sources include (a header that
# includes another library's header makes that library a dependency). Component and record
# types are registered by the library's Register...Types() function (engine/content/Registry.h),
# so a program that forgets to link a library fails to link rather than to load a scene.
# Headers are included by path from the repository root (#include "engine/core/Object.h").
function(skarvel_library name)
  cmake_parse_arguments(A "" "" "DEPS;SOURCES" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB_RECURSE A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(A_SOURCES)
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${SKARVEL_WARNINGS})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# skarvel_test(NAME DEPS target... [SOURCES ...]) builds one GoogleTest executable from
# every .cpp in the current folder (or SOURCES) and registers it with CTest.
function(skarvel_test name)
  cmake_parse_arguments(A "" "" "DEPS;SOURCES" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${SKARVEL_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} skarvel_testkit GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE SKARVEL_OWN_TYPES
    SKARVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    SKARVEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;LP_NUM_THREADS=2")
endfunction()

# skarvel_headers_of(TARGET lib...) gives TARGET the headers of libraries it opens at run time
# with SharedLibrary (engine/platform/SharedLibrary.h) instead of linking: their include folders
# and definitions, but no link, so the loader does not load them at start-up. Read here, where
# the imported targets are visible (find_package makes them local to its folder).
function(skarvel_headers_of name)
  foreach(lib ${ARGN})
    get_target_property(dirs ${lib} INTERFACE_INCLUDE_DIRECTORIES)
    if(dirs)
      target_include_directories(${name} SYSTEM PUBLIC ${dirs})
    endif()
    get_target_property(defs ${lib} INTERFACE_COMPILE_DEFINITIONS)
    if(defs)
      target_compile_definitions(${name} PUBLIC ${defs})
    endif()
  endforeach()
endfunction()
