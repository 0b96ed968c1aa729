# The tools of the sanitizer build that the README runs by hand carry the
# leak suppressions of tests/lsan.supp compiled in (LeakSanitizer's default
# suppressions hook), so that they exit as the tests see them without
# LSAN_OPTIONS: the list holds third-party libraries only, never the
# project's own code. One generated source, linked as an object library so
# that the linker keeps the hook (nothing calls it by name).
if(QIV_SANITIZE)
  set(qiv_lsan_supp "${CMAKE_SOURCE_DIR}/tests/lsan.supp")
  file(READ "${qiv_lsan_supp}" QIV_LSAN_SUPPRESSIONS)
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${qiv_lsan_supp}")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/QivLeakSuppressions.cpp.in"
                 "${CMAKE_BINARY_DIR}/generated/QivLeakSuppressions.cpp" @ONLY)
  add_library(qiv_leak_suppressions OBJECT "${CMAKE_BINARY_DIR}/generated/QivLeakSuppressions.cpp")
endif()

# Gives the named programs the suppressions in a sanitizer build; nothing
# otherwise.
function(qiv_carry_leak_suppressions)
  if(TARGET qiv_leak_suppressions)
    foreach(target IN LISTS ARGN)
      target_link_libraries(${target} PRIVATE qiv_leak_suppressions)
    endforeach()
  endif()
endfunction()
