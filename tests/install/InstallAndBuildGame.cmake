# cmake -DBUILD=<build folder> -DSOURCE=<repository> -DWORK=<empty folder>
#       -DCXX=<compiler> -DPYTHON=<python3> [-DLAUNCHER=<ccache>] -P InstallAndBuildGame.cmake
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 600)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  # A report's own words, not any path that names a sanitizer.
  if("${out}${err}" MATCHES "(ERROR|WARNING|SUMMARY): [A-Za-z]+Sanitizer|runtime error:")
    message(FATAL_ERROR "${what} reported a sanitizer error:\n${out}\n${err}")
  endif()
  set(run_output "${out}${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
run("the install" "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${prefix}")

# The programs with their plug-ins where they look for them, the runtime's
# libraries, headers and package.
foreach(file bin/QivKestoForgeC bin/QivKestoProfiler bin/QivKestoProfilerConsole
             bin/plugins/Encoder/QivKestoEncoderZel bin/plugins/Encoder/QivKestoEncoderAac
             bin/plugins/Robot/libQivKfApiPython311.so
             bin/robot/local/Python/qivkfscript.py bin/robot/remote/Python/qiv/kestoforge/QivKfApiClient.so
             lib/libqiv_runtime.a lib/libqiv_framework.a lib/libqiv_platform.a
             include/QivKesto/runtime/playback/player/QivKestoExPlayer.h include/QivKesto/platform/audio/AudioOutput.h
             lib/cmake/QivKesto/QivKestoConfig.cmake lib/cmake/QivKesto/QivKestoTargets.cmake)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()
# Every header docs/runtime.md lists for a game, at its path.
run("the listed headers" "${PYTHON}" "${SOURCE}/tests/install/RuntimeHeaders.py" "${SOURCE}"
    "${prefix}/include/QivKesto")
file(GLOB_RECURSE sources "${prefix}/include/*.cpp")
if(sources)
  message(FATAL_ERROR "the install holds sources: ${sources}")
endif()

# The installed program in a home of its own: builds a copy of the sample
# for PC with the installed encoders and runs a script in the installed
# plug-in.
set(home "${WORK}/home")
file(MAKE_DIRECTORY "${home}")
set(env "${CMAKE_COMMAND}" -E env "HOME=${home}" "XDG_DATA_HOME=${home}/.local/share"
        "XDG_CONFIG_HOME=${home}/.config")
file(COPY "${SOURCE}/examples/SampleGame" DESTINATION "${WORK}")
set(project "${WORK}/SampleGame/SampleGame.ksfgproject")
run("the installed program's build" ${env} "${prefix}/bin/QivKestoForgeC" "${project}" -workunitall -target PC
    -outdir "${WORK}/build")
file(WRITE "${WORK}/installed.py" "import qivkfscript as kf\nkf.call('log', message='sheets ' + str(len(kf.call('find_objects', type='CueSheet'))))\n")
run("the installed program's script" ${env} "${prefix}/bin/QivKestoForgeC" "${project}" -workunitall
    -script "${WORK}/installed.py" -scriptplugintype python3.11)
if(NOT run_output MATCHES "sheets [1-9]")
  message(FATAL_ERROR "the script in the installed plug-in logged nothing:\n${run_output}")
endif()

# The example game, found through the package alone, plays cues of that
# build through its mixer into WAV files, each to its end or for the seconds
# given, without an error: a looped one, one from memory, and from stream
# banks the same waveform (as loud and as long as from memory) and one
# whose head is in memory.
set(configure "${CMAKE_COMMAND}" -S "${SOURCE}/examples/Game" -B "${WORK}/game" -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_PREFIX_PATH=${prefix}")
if(LAUNCHER)
  list(APPEND configure "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}")
endif()
run("configuring the game" ${configure})
run("building the game" "${CMAKE_COMMAND}" --build "${WORK}/game")

# The installed programs and the game answer --help, -h and an option they
# do not know, each in an empty home and folder of its own.
file(GLOB installed LIST_DIRECTORIES false "${prefix}/bin/*" "${prefix}/bin/plugins/Encoder/*")
list(FILTER installed EXCLUDE REGEX "\\.(so|py)$")
run("the installed programs' answers to --help, -h and an unknown option" "${PYTHON}"
    "${SOURCE}/tests/support/programs_answer_help.py" ${installed} "${WORK}/game/game")

# Sets <cue>_ms, the milliseconds that the game's WAV sounds, and
# <cue>_level, its level in hundredths of a dBFS.
function(play sheet cue seconds)
  set(wav "${WORK}/${cue}.wav")
  run("the game on ${sheet}/${cue}" "${CMAKE_COMMAND}" -E env "QIV_AUDIO_OUT=wav:${wav}" "${WORK}/game/game"
      "${WORK}/build/PC" ${sheet} ${cue} ${seconds})
  if(NOT run_output MATCHES "played ${sheet}/${cue} through Mixer")
    message(FATAL_ERROR "the game did not play ${sheet}/${cue} through the mixer:\n${run_output}")
  endif()
  if(run_output MATCHES "(^|\n)E[0-9]+")
    message(FATAL_ERROR "the game reported an error on ${sheet}/${cue}:\n${run_output}")
  endif()
  run("measuring ${wav}" "${PYTHON}" "${SOURCE}/tests/install/WavSound.py" "${wav}")
  if(NOT run_output MATCHES "^([0-9]+) (-?[0-9]+)")
    message(FATAL_ERROR "no measure of ${wav}: ${run_output}")
  endif()
  set(${cue}_ms ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${cue}_level ${CMAKE_MATCH_2} PARENT_SCOPE)
  message(STATUS "${sheet}/${cue}: ${CMAKE_MATCH_1} ms at ${CMAKE_MATCH_2} hundredths of a dBFS")
endfunction()

# name, seconds given, the least milliseconds it sounds (the cue's length,
# or the seconds given for the loop)
set(cues TitleLoop 1 950 TitleMemory 3 240 Title 3 240 ForestAmbience 3 1950)
while(cues)
  list(POP_FRONT cues cue seconds least)
  play(BGM ${cue} ${seconds})
  if(${cue}_ms LESS least)
    message(FATAL_ERROR "BGM/${cue} sounds ${${cue}_ms} ms, less than its ${least} ms")
  endif()
  if(${cue}_level LESS -4000)
    message(FATAL_ERROR "BGM/${cue} is silent: ${${cue}_level} hundredths of a dBFS")
  endif()
endwhile()
math(EXPR apart "${Title_level} - ${TitleMemory_level}")
if(apart GREATER 100 OR apart LESS -100)
  message(FATAL_ERROR "BGM/Title from the stream bank is ${apart} hundredths of a dB off its level from memory")
endif()

# On a damaged copy of the build the game exits 1 with a line naming the
# file at fault, rather than playing silence and saying "played".
function(refused what folder output sheet cue seconds expected)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "QIV_AUDIO_OUT=wav:${output}" "${WORK}/game/game" "${folder}"
                          ${sheet} ${cue} ${seconds}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  if(NOT status EQUAL 1 OR "${out}" MATCHES "played" OR NOT "${err}" MATCHES "(^|\n)game: [^\n]*${expected}")
    message(FATAL_ERROR "the game on ${what} exited ${status}, not 1 naming ${expected}:\n${out}\n${err}")
  endif()
  if("${out}${err}" MATCHES "(ERROR|WARNING|SUMMARY): [A-Za-z]+Sanitizer|runtime error:")
    message(FATAL_ERROR "the game on ${what} reported a sanitizer error:\n${out}\n${err}")
  endif()
  message(STATUS "the game on ${what}: ${err}")
endfunction()
set(damaged "${WORK}/damaged")
macro(fresh_copy)
  file(REMOVE_RECURSE "${damaged}")
  file(COPY "${WORK}/build/PC/" DESTINATION "${damaged}")
endmacro()
fresh_copy()
file(REMOVE "${damaged}/BGM.kwb")
refused("a deleted stream bank" "${damaged}" "${WORK}/damaged.wav" BGM Title 3 "${damaged}/BGM\\.kwb")
fresh_copy()
file(SIZE "${damaged}/BGM.kwb" size)
math(EXPR half "${size} / 2")
run("cutting BGM.kwb" "${PYTHON}" -c "import os, sys\nos.truncate(sys.argv[1], int(sys.argv[2]))" "${damaged}/BGM.kwb"
    ${half})
refused("a half-cut stream bank" "${damaged}" "${WORK}/damaged.wav" BGM ForestAmbience 2.5 "${damaged}/BGM\\.kwb")
fresh_copy()
file(REMOVE "${damaged}/BGM.kcb")
refused("a missing cue sheet" "${damaged}" "${WORK}/damaged.wav" BGM Title 1 "${damaged}/BGM\\.kcb")
if(EXISTS /dev/full)
  # No file whose header could be written back.
  file(CREATE_LINK /dev/full "${WORK}/full.wav" SYMBOLIC)
  refused("a WAV file on a device" "${WORK}/build/PC" "${WORK}/full.wav" BGM Title 1
          "${WORK}/full\\.wav.*not a regular file")
endif()

# Ctrl+C and SIGTERM at random moments of the game and of the installed
# program's preview in its own runtime: each leaves a WAV file whose header
# counts its frames (the game closes the device; the program, ended by the
# signal, leaves at most the frames of the write it was in uncounted).
run("the game stopped by signals" "${PYTHON}" "${SOURCE}/tests/install/WavAfterSignal.py" 4 exact
    "${WORK}/signalled.wav" -- "${WORK}/game/game" "${WORK}/build/PC" BGM TitleLoop 60)
message(STATUS "the game stopped by signals:\n${run_output}")
file(WRITE "${WORK}/play_long.py" "import time\nimport qivkfscript as kf\n"
     "cue = kf.call('find_object', type='Cue', name='TitleLoop')\n"
     "kf.call('start_playback_cue', cue=cue)\n"
     "time.sleep(60.0)\n")
run("the in-process preview stopped by signals" ${env} "${PYTHON}" "${SOURCE}/tests/install/WavAfterSignal.py" 2
    counted "${WORK}/previewed.wav" -- "${prefix}/bin/QivKestoForgeC" "${project}" -workunitall
    -script "${WORK}/play_long.py" -scriptplugintype python3.11)
message(STATUS "the in-process preview stopped by signals:\n${run_output}")
file(REMOVE_RECURSE "${WORK}")
