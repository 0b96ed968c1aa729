#!/usr/bin/env bash
# The release build of tools/run.sh: the programs it runs (QivKestoForgeC
# and the encoder programs that its build runs), Release, tests off, in the
# unity batches of cmake/QivUnityAlone.cmake (a third of the compile time;
# that every header compiles on its own is checked by qiv_headers_alone).
# Sourced by tools/run.sh, and by tools/test.sh, which builds the same with
# g++ and warnings as errors in a folder of its own, so that a warning only
# g++'s optimiser finds fails CI.
#
#   qiv_build_release FOLDER [cmake options...]
#
# QIV_BUILD_JOBS sets the build's parallel jobs (3 by default).
qiv_build_release() {
  local folder="$1"
  shift
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQIV_BUILD_TESTS=OFF -DCMAKE_UNITY_BUILD=ON "$@"
  # The build runs the encoder programs of tools/encoders.
  cmake --build "$folder" -j "${QIV_BUILD_JOBS:-3}" --target QivKestoForgeC qiv_encoder_programs
}
