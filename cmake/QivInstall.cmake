# `cmake --install <build folder> --prefix <folder>` lays out a tool folder
# and a package for games:
#   bin/                       the three programs
#   bin/plugins/Encoder        the encoders the build starts
#   bin/plugins/Robot, bin/robot/local/Python       the script plug-in and its module
#   bin/robot/remote/Python/qiv/kestoforge          the profiler's script client
#   lib/, include/QivKesto/    the runtime with the libraries it needs
#   lib/cmake/QivKesto         find_package(QivKesto): the target QivKesto::Runtime
# The programs find their plug-ins beside themselves, so the folder can move.
include(GNUInstallDirs)

set(QIV_INSTALL_BIN "bin")
set(QIV_INSTALL_PACKAGE "${CMAKE_INSTALL_LIBDIR}/cmake/QivKesto")
set(QIV_INSTALL_INCLUDE "${CMAKE_INSTALL_INCLUDEDIR}/QivKesto")

install(TARGETS QivKestoForgeC QivKestoProfiler QivKestoProfilerConsole
        RUNTIME DESTINATION "${QIV_INSTALL_BIN}")

foreach(encoder QivKestoEncoderZel QivKestoEncoderAac OpusEncoder QivAACEncoder)
  if(TARGET ${encoder})
    install(TARGETS ${encoder}
            RUNTIME DESTINATION "${QIV_INSTALL_BIN}/plugins/Encoder"
            LIBRARY DESTINATION "${QIV_INSTALL_BIN}/plugins/Encoder")
  endif()
endforeach()

install(TARGETS QivKfApiPython311 LIBRARY DESTINATION "${QIV_INSTALL_BIN}/plugins/Robot")
install(FILES "${CMAKE_SOURCE_DIR}/script/plugins/python/modules/qivkfscript.py"
        DESTINATION "${QIV_INSTALL_BIN}/robot/local/Python")
install(TARGETS QivKfApiClient
        LIBRARY DESTINATION "${QIV_INSTALL_BIN}/robot/remote/Python/qiv/kestoforge"
        RUNTIME DESTINATION "${QIV_INSTALL_BIN}/robot/remote/Python/qiv/kestoforge")

# The runtime links the framework and the platform layer; a game names only
# QivKesto::Runtime. Headers keep their paths from the repository root, as
# the runtime's own includes spell them ("runtime/playback/player/QivKestoExPlayer.h").
set_target_properties(qiv_runtime PROPERTIES EXPORT_NAME Runtime)
set_target_properties(qiv_framework PROPERTIES EXPORT_NAME Framework)
set_target_properties(qiv_platform PROPERTIES EXPORT_NAME Platform)
# A build with sanitizers installs libraries that need their run-time
# libraries: a game links them the same way.
if(QIV_SANITIZE)
  target_link_options(qiv_platform INTERFACE "$<INSTALL_INTERFACE:-fsanitize=address,undefined>")
elseif(QIV_SANITIZE_THREAD)
  target_link_options(qiv_platform INTERFACE "$<INSTALL_INTERFACE:-fsanitize=thread>")
endif()
install(TARGETS qiv_runtime qiv_framework qiv_platform EXPORT QivKestoTargets
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
        INCLUDES DESTINATION "${QIV_INSTALL_INCLUDE}")
install(DIRECTORY "${CMAKE_SOURCE_DIR}/runtime" "${CMAKE_SOURCE_DIR}/framework" "${CMAKE_SOURCE_DIR}/platform"
        DESTINATION "${QIV_INSTALL_INCLUDE}"
        FILES_MATCHING PATTERN "*.h")
install(EXPORT QivKestoTargets NAMESPACE QivKesto:: DESTINATION "${QIV_INSTALL_PACKAGE}")

get_target_property(qiv_platform_links qiv_platform INTERFACE_LINK_LIBRARIES)
if("ALSA::ALSA" IN_LIST qiv_platform_links)
  set(QIV_PACKAGE_NEEDS_ALSA ON)
else()
  set(QIV_PACKAGE_NEEDS_ALSA OFF)
endif()
configure_file("${CMAKE_SOURCE_DIR}/cmake/QivKestoConfig.cmake.in"
               "${CMAKE_BINARY_DIR}/package/QivKestoConfig.cmake" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/package/QivKestoConfig.cmake" DESTINATION "${QIV_INSTALL_PACKAGE}")
