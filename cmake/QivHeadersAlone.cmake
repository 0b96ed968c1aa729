# Every header of the project's libraries compiles on its own. Unity batches
# lend a file the includes of its neighbours, so a header that needs one it
# does not include would otherwise go unnoticed until someone includes it
# first. For each library, qiv_check_headers_alone makes an object library
# of one source per header that includes that header and nothing else,
# compiled outside the unity batches with the library's include paths,
# definitions and options. The compile is syntax-only (qiv-syntax-only.sh),
# so checking about a thousand headers costs their parse alone, and Ninja
# checks again only the headers whose includes changed.
#
# A header that some file compiled alone includes before anything else
# is checked by that compile: in the build itself, or in qiv_sources_alone
# (cmake/QivSourcesAlone.cmake) for a file of a unity batch, so the two
# targets together check every header. CI builds both; they are out of the
# default build.
function(qiv_collect_targets directory out)
  get_property(found DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    qiv_collect_targets("${child}" below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(qiv_check_headers_alone)
  add_custom_target(qiv_headers_alone)
  qiv_collect_targets("${CMAKE_SOURCE_DIR}" targets)
  # A header that a file compiled alone includes first is checked by that
  # compile (cmake/QivSourcesAlone.cmake).
  get_property(checked GLOBAL PROPERTY QIV_HEADERS_INCLUDED_FIRST)
  foreach(library IN LISTS targets)
    get_target_property(type ${library} TYPE)
    if(NOT type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      continue()
    endif()
    get_target_property(sources ${library} SOURCES)
    get_target_property(folder ${library} SOURCE_DIR)
    set(stubs "")
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${folder}" NORMALIZE OUTPUT_VARIABLE header)
      cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${header}" NORMALIZE in_tree)
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${header}" NORMALIZE generated)
      # A header that two targets list is checked with the first of them.
      if(NOT header MATCHES "\\.h$" OR NOT in_tree OR generated OR header IN_LIST checked)
        continue()
      endif()
      list(APPEND checked "${header}")
      file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${header}")
      set(stub "${CMAKE_BINARY_DIR}/headers_alone/${relative}.cpp")
      file(CONFIGURE OUTPUT "${stub}" CONTENT "#include \"${relative}\"\n" @ONLY)
      list(APPEND stubs "${stub}")
    endforeach()
    if(NOT stubs)
      continue()
    endif()
    set(check ${library}_headers_alone)
    add_library(${check} OBJECT EXCLUDE_FROM_ALL ${stubs})
    # Linked for its usage requirements (and those of what it links); its
    # own private definitions and options are copied.
    target_link_libraries(${check} PRIVATE ${library})
    target_include_directories(${check} PRIVATE "${CMAKE_SOURCE_DIR}")
    target_compile_definitions(${check} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
    # The sanitizers' options change no parse, only what code is made, and
    # the check makes none: without them each header parses faster.
    get_target_property(own ${check} COMPILE_OPTIONS)
    if(own)
      list(FILTER own EXCLUDE REGEX "^-f(no-)?sanitize")
      set_property(TARGET ${check} PROPERTY COMPILE_OPTIONS ${own})
    endif()
    target_compile_options(${check} PRIVATE
      "$<FILTER:$<TARGET_PROPERTY:${library},COMPILE_OPTIONS>,EXCLUDE,^-f(no-)?sanitize>")
    # ccache keeps syntax-only results too, so a fresh build folder checks
    # headers that an earlier one checked in no time.
    set(launcher "${CMAKE_SOURCE_DIR}/cmake/qiv-syntax-only.sh" ${CMAKE_CXX_COMPILER_LAUNCHER})
    set_target_properties(${check} PROPERTIES
      UNITY_BUILD OFF AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
      CXX_COMPILER_LAUNCHER "${launcher}")
    add_dependencies(qiv_headers_alone ${check})
  endforeach()
endfunction()
