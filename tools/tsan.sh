#!/usr/bin/env bash
# Builds the runtime's, the preview connection's and the profiler core's
# test programs with ThreadSanitizer in out/tsan (only what they link:
# platform, framework, runtime, the preview connection, the profiler core and
# the test support), runs the whole runtime and preview programs, the
# profiler's concurrency tests (the logging thread, its stop, the page
# queries and the monitor connector), the window's hand-over from the logging
# thread (which also builds the profiler's Qt Widgets library) and the
# console profiler's tests in process; any report fails it. Compiled like the sanitizer build of
# tools/sanitize-build.sh (clang, line tables, lld, unity batches).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/phase.sh

bash tools/install-deps.sh
phase "tsan config" env CC="${CC:-clang}" CXX="${CXX:-clang++}" cmake -S . -B out/tsan -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_UNITY_BUILD=ON \
  -DQIV_SANITIZE_THREAD=ON -DQIV_BUILD_TESTS=ON >/dev/null
phase "tsan build" cmake --build out/tsan --target runtime_tests preview_tests profiler_tests profiler_console_tests \
  profiler_window_tests
phase "tsan tests" ctest --test-dir out/tsan -R '^(runtime|preview)_tests$|^profiler_concurrency[.]|^profiler_console_concurrency$|^profiler_window_concurrency$' \
  --output-on-failure
