#!/usr/bin/env bash
# Builds with ThreadSanitizer in out/tsan every test program whose code
# starts threads and that needs no more than the runtime, the preview
# connection and the profilers: the runtime's (its end-to-end program too),
# the preview connection's with its end-to-end tests, the profiler core's,
# the windowed profiler's and the console profiler's, together with the
# programs they start (preview_game, QivKestoProfiler, QivKestoProfilerConsole,
# the profiler probe, the scripted monitor), and runs them whole. The
# command-line program that those tests run to build the sample and to
# preview is the sanitizer build's (out/sanitize, built here when missing):
# the tool's own threads are checked by the sanitizer build's tests.
# Any report fails it, also one of a program a test started: every report
# is written to out/tsan/tsan-reports. Compiled like the sanitizer build of
# tools/sanitize-build.sh (clang, line tables, lld, unity batches).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/phase.sh
source tools/sanitize-build.sh

bash tools/install-deps.sh
tool="$PWD/$qiv_sanitize_build/app/QivKestoForgeC"
if [ ! -f "$qiv_sanitize_build/build.ninja" ]; then
  phase "tsan tool config" qiv_configure_sanitize_build >/dev/null
fi
# Taken as built with QIV_SANITIZE_BUILT set (see tools/fuzz.sh).
if [ -z "${QIV_SANITIZE_BUILT:-}" ]; then
  phase "tsan tool" cmake --build "$qiv_sanitize_build" --target QivKestoForgeC qiv_encoder_programs
fi
phase "tsan config" env CC="${CC:-clang}" CXX="${CXX:-clang++}" cmake -S . -B out/tsan -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only \
  -DCMAKE_UNITY_BUILD=ON \
  -DQIV_SANITIZE_THREAD=ON -DQIV_BUILD_TESTS=ON -DQIV_TOOL_PROGRAM="$tool" >/dev/null
programs=(runtime_tests runtime_e2e_tests preview_tests preview_e2e_tests profiler_tests profiler_window_tests
  profiler_console_tests)
phase "tsan build" cmake --build out/tsan --target "${programs[@]}"
reports=out/tsan/tsan-reports
rm -rf "$reports"
mkdir -p "$reports"
status=0
run_tests() {
  ctest --test-dir out/tsan --output-on-failure -j "$(($(nproc) + 2))" \
    -R '^(runtime_tests|runtime_e2e_tests|preview_tests|preview_e2e_tests|preview_fixed_port_tests|preview_tcp_tests|preview_random_tests|profiler_tests|profiler_window_tests|profiler_console_tests)$' ||
    status=$?
}
phase "tsan tests" run_tests
if [ -n "$(ls -A "$reports")" ]; then
  for report in "$reports"/*; do
    echo "== $report"
    cat "$report"
  done
  echo "ThreadSanitizer reported $(ls "$reports" | wc -l) time(s); the reports are above and in $reports." >&2
  exit 1
fi
exit "$status"
