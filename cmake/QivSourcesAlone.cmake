# Every source file compiles on its own, without a warning. A unity batch
# lends a file the includes of its neighbours and uses the constants and
# helpers that the file alone leaves unused, so a file that a plain
# configure (no unity batches, as an IDE or clangd compiles it) stops on or
# warns about can pass every unity build; a file added to a target moves
# the batch boundaries and shows the fault in an unrelated change.
#
# qiv_check_sources_alone makes, for each target built in unity batches, an
# object library of the sources that go in its batches, compiled one by one
# outside them with the target's include paths, definitions and options.
# Like the header check (cmake/QivHeadersAlone.cmake) the compile is
# syntax-only: the warnings and errors at stake come from the parse, and the
# unity build makes the code. The target qiv_sources_alone builds every
# check; CI builds it in the sanitizer build, out of the default build.
#
# qiv_test_sources_syntax does the same for the test programs, in the unity
# batches the build makes of them: CI's g++ build checks the test code for
# g++'s own front-end warnings (a file-local fixture type seen from a
# batch's other file, -Wsubobject-linkage) without making their code a
# second time (the sanitizer build makes and runs it), while
# qiv_without_tests builds every program, library and benchmark outside
# tests/ as a user does. The benchmarks are not in the
# sanitizer build: qiv_bench_sources_alone checks theirs alone in the g++
# build.
function(qiv_is_under path folder out)
  cmake_path(IS_PREFIX folder "${path}" NORMALIZE inside)
  set(${out} ${inside} PARENT_SCOPE)
endfunction()

# Compiles `check` like `target`: its own include paths, definitions and
# options, and the usage requirements of what it links (the imported
# libraries are global for this, see CMakeLists.txt). The sanitizers'
# options change no parse and are left out.
function(qiv_compile_like check target)
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    get_target_property(value ${target} ${property})
    if(value)
      set_property(TARGET ${check} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  get_target_property(libraries ${target} LINK_LIBRARIES)
  if(libraries)
    # Links made from another folder are marked by ::@ entries.
    list(FILTER libraries EXCLUDE REGEX "^::@")
    foreach(library IN LISTS libraries)
      # pkg-config's imported targets stay in their folder; its results are
      # cached.
      if(library MATCHES "^PkgConfig::(.+)$" AND NOT TARGET ${library})
        target_include_directories(${check} SYSTEM PRIVATE ${${CMAKE_MATCH_1}_INCLUDE_DIRS})
        target_compile_options(${check} PRIVATE ${${CMAKE_MATCH_1}_CFLAGS_OTHER})
      else()
        target_link_libraries(${check} PRIVATE ${library})
      endif()
    endforeach()
  endif()
  get_target_property(options ${check} COMPILE_OPTIONS)
  if(options)
    list(FILTER options EXCLUDE REGEX "^-f(no-)?sanitize")
    set_property(TARGET ${check} PROPERTY COMPILE_OPTIONS "${options}")
  endif()
  # ccache keeps syntax-only results too.
  set(launcher "${CMAKE_SOURCE_DIR}/cmake/qiv-syntax-only.sh" ${CMAKE_CXX_COMPILER_LAUNCHER})
  set_target_properties(${check} PROPERTIES
    AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
    C_COMPILER_LAUNCHER "${launcher}" CXX_COMPILER_LAUNCHER "${launcher}")
endfunction()

# A file compiled alone whose first line of code includes a header of the
# project checks that header alone too: cmake/QivHeadersAlone.cmake makes no
# check of its own for it.
function(qiv_note_first_include file)
  file(READ "${file}" head LIMIT 4096)
  if(head MATCHES "^([ \t]*(//[^\n]*)?\n)*#include \"([^\"]+)\"")
    set(header "${CMAKE_SOURCE_DIR}/${CMAKE_MATCH_3}")
    if(EXISTS "${header}")
      set_property(GLOBAL APPEND PROPERTY QIV_HEADERS_INCLUDED_FIRST "${header}")
    endif()
  endif()
endfunction()

# The target's unity batches, written as CMake writes them (its batch size,
# its files in their order), into sources of the check: a source's
# properties belong to its folder, and the checks of several targets share
# the top folder, where one target's files outside its batches would be
# outside every target's. Without unity batches, the files themselves.
function(qiv_unity_batches target unity files out)
  if(NOT unity)
    set(${out} ${files} PARENT_SCOPE)
    return()
  endif()
  get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
  set(batches "")
  set(content "")
  set(count 0)
  list(LENGTH files total)
  set(index 0)
  foreach(file IN LISTS files)
    string(APPEND content "#include \"${file}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR index "${index} + 1")
    if(count EQUAL size OR index EQUAL total)
      list(LENGTH batches number)
      set(batch "${CMAKE_BINARY_DIR}/sources_syntax/${target}/unity_${number}.cxx")
      file(CONFIGURE OUTPUT "${batch}" CONTENT "${content}" @ONLY)
      list(APPEND batches "${batch}")
      set(content "")
      set(count 0)
    endif()
  endforeach()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# Whether `file` includes <gtest/gtest.h> before any line of its own but
# comments and includes of system headers and of the libraries' headers
# (which cmake/QivHeadersAlone.cmake checks alone), none of those of the
# tests or the tools.
function(qiv_opens_with_gtest file out)
  set(${out} OFF PARENT_SCOPE)
  file(READ "${file}" head LIMIT 8192)
  if(NOT head MATCHES "^(([ \t]*(//[^\n]*)?|#include (<[^>]+>|\"[^\"]+\")[ \t]*(//[^\n]*)?)\n)*#include <gtest/gtest.h>")
    return()
  endif()
  set(before "${CMAKE_MATCH_0}")
  if(NOT before MATCHES "#include \"(tests|tools)/")
    set(${out} ON PARENT_SCOPE)
  endif()
endfunction()

function(qiv_add_sources_alone check target in_bench)
  add_library(${check} OBJECT EXCLUDE_FROM_ALL ${ARGN})
  qiv_compile_like(${check} ${target})
  set_target_properties(${check} PROPERTIES UNITY_BUILD OFF)
  add_dependencies(qiv_sources_alone ${check})
  if(in_bench)
    add_dependencies(qiv_bench_sources_alone ${check})
  endif()
endfunction()

function(qiv_check_sources_alone)
  add_custom_target(qiv_sources_alone)
  add_custom_target(qiv_test_sources_syntax)
  add_custom_target(qiv_without_tests)
  add_custom_target(qiv_bench_sources_alone)
  qiv_collect_targets("${CMAKE_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(imported OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR target MATCHES "_(headers|sources)_(alone|syntax)$")
      continue()
    endif()
    get_target_property(folder ${target} SOURCE_DIR)
    qiv_is_under("${folder}" "${CMAKE_SOURCE_DIR}/tests" in_tests)
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    if(NOT in_tests AND NOT excluded)
      add_dependencies(qiv_without_tests ${target})
    endif()
    get_target_property(unity ${target} UNITY_BUILD)
    get_target_property(sources ${target} SOURCES)
    set(batched "")
    set(inside "")
    set(outside "")
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${folder}" NORMALIZE OUTPUT_VARIABLE file)
      qiv_is_under("${file}" "${CMAKE_SOURCE_DIR}" in_tree)
      qiv_is_under("${file}" "${CMAKE_BINARY_DIR}" generated)
      if(NOT file MATCHES "\\.(c|cc|cpp|cxx)$" OR NOT in_tree OR generated)
        continue()
      endif()
      get_source_file_property(alone "${file}" DIRECTORY "${folder}" SKIP_UNITY_BUILD_INCLUSION)
      if(alone OR NOT file MATCHES "\\.(cc|cpp|cxx)$")
        list(APPEND outside "${file}")
      else()
        list(APPEND inside "${file}")
      endif()
      # A file that two targets build is checked alone once, with the
      # first of them.
      get_property(checked GLOBAL PROPERTY QIV_SOURCES_CHECKED_ALONE)
      if(unity AND NOT alone AND NOT file IN_LIST checked)
        list(APPEND batched "${file}")
        set_property(GLOBAL APPEND PROPERTY QIV_SOURCES_CHECKED_ALONE "${file}")
      elseif(NOT unity AND NOT excluded)
        qiv_note_first_include("${file}")
      elseif(alone AND NOT excluded)
        qiv_note_first_include("${file}")
      endif()
    endforeach()
    # A file outside unity batches compiles on its own in the build itself.
    if(unity AND batched)
      set(plain "")
      set(with_gtest "")
      foreach(file IN LISTS batched)
        if(in_tests)
          qiv_opens_with_gtest("${file}" opens)
        else()
          set(opens OFF)
        endif()
        if(opens)
          list(APPEND with_gtest "${file}")
        else()
          list(APPEND plain "${file}")
          qiv_note_first_include("${file}")
        endif()
      endforeach()
      qiv_is_under("${folder}" "${CMAKE_SOURCE_DIR}/bench" in_bench)
      if(plain)
        qiv_add_sources_alone(${target}_sources_alone ${target} "${in_bench}" ${plain})
      endif()
      # GoogleTest's header is half the parse of a test file: parsed once
      # for the target and read back before each file that includes it
      # after nothing but comments and other includes, so that the file's
      # own text reads what it reads alone. The headers it includes before
      # GoogleTest's then come after it, so they are checked alone by the
      # header check instead (they are not noted).
      if(with_gtest)
        qiv_add_sources_alone(${target}_gtest_sources_alone ${target} OFF ${with_gtest})
        target_precompile_headers(${target}_gtest_sources_alone PRIVATE <gtest/gtest.h>)
      endif()
    endif()
    if(in_tests AND (inside OR outside))
      qiv_unity_batches(${target} "${unity}" "${inside}" batches)
      add_library(${target}_sources_syntax OBJECT EXCLUDE_FROM_ALL ${batches} ${outside})
      qiv_compile_like(${target}_sources_syntax ${target})
      set_target_properties(${target}_sources_syntax PROPERTIES UNITY_BUILD OFF)
      add_dependencies(qiv_test_sources_syntax ${target}_sources_syntax)
    endif()
  endforeach()
endfunction()
