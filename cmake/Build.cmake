# Shared compile settings: every library and program links velmor_options.
add_library(velmor_options INTERFACE)
target_compile_options(velmor_options INTERFACE
  -Wall -Wextra -Wnon-virtual-dtor -Wold-style-cast -Wno-missing-field-initializers)
target_compile_definitions(velmor_options INTERFACE $<$<CONFIG:Debug>:VELMOR_DEBUG>)
# CI builds with every warning as an error (scripts/build.sh, scripts/test.sh).
option(VELMOR_WERROR "Treat compiler warnings as errors" OFF)
if(VELMOR_WERROR)
  target_compile_options(velmor_options INTERFACE -Werror)
endif()
if(WIN32)
  # Windows 10 and later; the system headers without min/max macros or the old WinSock;
  # localtime_r and the other re-entrant C calls of the MinGW run-time.
  target_compile_definitions(velmor_options INTERFACE _WIN32_WINNT=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN
    _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
endif()

# The sanitizers' instrumentation misleads GCC's flow analysis: it warns of values "maybe
# used uninitialized" inside the standard library (std::regex's states) where the plain
# build sees none. That check is the plain build's.
if(NOT VELMOR_SANITIZE STREQUAL "")
  target_compile_options(velmor_options INTERFACE -Wno-maybe-uninitialized)
  # Outside a debug build, -O1 (the level the sanitizers are made for) and line tables only:
  # a report needs functions, files and lines, and at -O2 with full debug information the
  # instrumented test files take three times as long to compile.
  target_compile_options(velmor_options INTERFACE "$<$<NOT:$<CONFIG:Debug>>:-O1;-g1>")
endif()
if(VELMOR_SANITIZE STREQUAL "address")
  target_compile_options(velmor_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(velmor_options INTERFACE -fsanitize=address,undefined)
elseif(VELMOR_SANITIZE STREQUAL "thread")
  target_compile_options(velmor_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(velmor_options INTERFACE -fsanitize=thread)
elseif(NOT VELMOR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VELMOR_SANITIZE must be address, thread or empty")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# Adds DIR when it has a CMakeLists.txt; subsystems grow folder by folder.
function(velmor_add_dir dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Adds every folder directly below the current one that has a CMakeLists.txt.
function(velmor_add_children)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Sets OUT to the soname of the shared library file LIBRARY: the name to load it by at run
# time, for a library the programs do not name among those the loader brings in at start.
function(velmor_soname out library)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  if(failed OR NOT headers MATCHES "SONAME +([^\n ]+)")
    message(FATAL_ERROR "cannot read the soname of ${library}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
