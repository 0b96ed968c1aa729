#!/usr/bin/env bash
# Installs what is missing, builds the programs of tools/run.sh, then every
# other program, library and benchmark, with g++ in out/release-check (see
# tools/release-build.sh), and checks the test programs' sources with g++ in
# their unity batches, syntax-only (cmake/QivSourcesAlone.cmake); builds
# every library, test program and fuzz target with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer in out/sanitize (see
# tools/sanitize-build.sh), checks that every library header and every
# source file compiles on its own (cmake/QivHeadersAlone.cmake,
# cmake/QivSourcesAlone.cmake), runs the tests and then the README's main
# job with the sanitizer build of the program. Every build treats a
# compiler warning as an error.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/phase.sh
source tools/release-build.sh
source tools/sanitize-build.sh

# The README's main job (tools/run.sh's command line) with the sanitizer
# build of the program, on a copy of the sample in a folder of its own that
# also holds the settings and logs: a failed run or any report of the
# sanitizers, the encoder programs' included, fails it.
sanitized_main_job() {
  local job status=0
  job="$(mktemp -d)"
  cp -R examples/SampleGame "$job/SampleGame"
  mkdir -p "$job/home"
  HOME="$job/home" XDG_DATA_HOME="$job/home/.local/share" XDG_CONFIG_HOME="$job/home/.config" \
    QT_QPA_PLATFORM=offscreen LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$PWD/$qiv_sanitize_build/app/QivKestoForgeC" "$job/SampleGame/SampleGame.ksfgproject" -workunitall \
    -target PC -header -csheader -json -kcbinfoxml -outdir "$job/build" -saveproject \
    -importmaterialcsv "$job/SampleGame/Csv/Ambience_sjis.csv,Music/MaterialRootFolder/" \
    -importcuesheetcsv "$job/SampleGame/Csv/Jingles.csv,Music/CueSheetFolder/" \
    >"$job/output.txt" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || grep -qE "(ERROR|WARNING|SUMMARY): [A-Za-z]+Sanitizer|runtime error:" "$job/output.txt"; then
    echo "The main job under the sanitizers failed (exit code $status):"
    tail -n 80 "$job/output.txt"
    rm -rf "$job"
    return 1
  fi
  rm -rf "$job"
}

bash tools/install-deps.sh
QIV_BUILD_JOBS="${QIV_BUILD_JOBS:-$(nproc)}"
phase "g++ release" qiv_build_release out/release-check -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DQIV_BUILD_TESTS=ON -DQIV_BUILD_BENCH=ON
# The rest of the tree builds with g++ too, and the test programs' sources
# are parsed by g++ in the unity batches the build makes of them: a warning
# that only g++'s front end gives (a file-local fixture type seen from
# another file's batch) fails CI here. Their code is made and run by the
# sanitizer build; g++'s optimiser warnings are those of the programs.
phase "g++ tests" cmake --build out/release-check -j "$QIV_BUILD_JOBS" \
  --target qiv_without_tests qiv_test_sources_syntax qiv_bench_sources_alone
phase configure qiv_configure_sanitize_build
phase build cmake --build "$qiv_sanitize_build"
phase headers cmake --build "$qiv_sanitize_build" --target qiv_headers_alone
# Every source alone parses the tree again; it only compiles, so it runs
# beside the tests at the lowest priority, on the cores their waits on the
# processes and sockets they start leave idle.
phase_beside "sources alone" cmake --build "$qiv_sanitize_build" --target qiv_sources_alone
# Two test programs more than cores: they wait on the processes and sockets
# they start part of the time.
phase tests ctest --test-dir "$qiv_sanitize_build" --output-on-failure -j "$(($(nproc) + 2))"
phase main-job sanitized_main_job
# .ci/run, which sources this script, joins it after the phases it runs next.
if [ -z "${QIV_JOIN_BESIDE_LATER:-}" ]; then
  phase_join
fi
