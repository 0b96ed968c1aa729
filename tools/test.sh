#!/usr/bin/env bash
# Installs what is missing, builds the programs of tools/run.sh with g++ in
# out/release-check (see tools/release-build.sh), builds every library, test
# program and fuzz target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in out/sanitize (see tools/sanitize-build.sh),
# checks that every library header compiles on its own
# (cmake/QivHeadersAlone.cmake), and runs the tests. Both builds treat a
# compiler warning as an error.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/phase.sh
source tools/release-build.sh
source tools/sanitize-build.sh

bash tools/install-deps.sh
QIV_BUILD_JOBS="${QIV_BUILD_JOBS:-$(nproc)}"
phase "g++ release" qiv_build_release out/release-check -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
phase configure qiv_configure_sanitize_build
phase build cmake --build "$qiv_sanitize_build"
phase headers cmake --build "$qiv_sanitize_build" --target qiv_headers_alone
phase tests ctest --test-dir "$qiv_sanitize_build" --output-on-failure -j "$(nproc)"
