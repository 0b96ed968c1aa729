# One static library per top-level folder. Sources are collected from the
# folder so that adding a file needs no edit here; headers are included by
# their path from the repository root ("framework/objects/Selka2Object.h").
function(qiv_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "$<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# One GoogleTest program per library, from the files of tests/<folder>/.
#
# SHARDS n registers the program as n tests, app_tests_1of3 and so on, each
# running every n-th of its tests (GoogleTest's sharding): a program whose
# tests mostly run one at a time then takes as many cores as its shards
# while the others finish, instead of ending the run alone on one.
function(qiv_add_test_program name)
  cmake_parse_arguments(ARG "" "SHARDS" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qiv_test_support GTest::gtest GTest::gmock)
  set(environment
    "QIV_TEST_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;QT_QPA_PLATFORM=offscreen")
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1
             WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    qiv_set_test_cost(${name} ${name})
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(test ${name}_${number}of${ARG_SHARDS})
    add_test(NAME ${test} COMMAND ${name} --gtest_brief=1
             WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    set_tests_properties(${test} PROPERTIES ENVIRONMENT
      "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
    qiv_set_test_cost(${test} ${name})
  endforeach()
endfunction()

# Gives the test the entry of QIV_TEST_COSTS (tests/CMakeLists.txt) that
# its program has as its CTest cost, so that CTest starts the long ones
# first.
function(qiv_set_test_cost test program)
  foreach(entry IN LISTS QIV_TEST_COSTS)
    if(entry MATCHES "^${program}=([0-9]+)$")
      set_tests_properties(${test} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()

# The fuzzer's coverage instrumentation (QIV_BUILD_FUZZ) is wanted only in
# code a fuzz target links. Test programs and the windowed side never are,
# and for them it doubles the compile. Without arguments this drops it from
# the calling folder and the folders it adds later; with names, from those
# targets.
function(qiv_without_fuzz_coverage)
  if(NOT QIV_BUILD_FUZZ)
    return()
  endif()
  if(ARGN)
    foreach(target IN LISTS ARGN)
      get_target_property(options ${target} COMPILE_OPTIONS)
      list(REMOVE_ITEM options -fsanitize=fuzzer-no-link)
      set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS ${options})
    endforeach()
  else()
    get_directory_property(options COMPILE_OPTIONS)
    list(REMOVE_ITEM options -fsanitize=fuzzer-no-link)
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
endfunction()
