#!/usr/bin/env bash
# Installs what is missing, builds the programs of tools/run.sh, then every
# test program and benchmark, with g++ in out/release-check (see
# tools/release-build.sh), builds every library, test
# program and fuzz target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in out/sanitize (see tools/sanitize-build.sh),
# checks that every library header compiles on its own
# (cmake/QivHeadersAlone.cmake), runs the tests and then the README's main
# job with the sanitizer build of the program. Both builds treat a compiler
# warning as an error.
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
# The test programs and benchmarks compile with g++ too, in the same unity
# batches: a warning that only g++ gives (a file-local fixture type seen from
# another file's batch, its optimiser's bounds checks) fails CI here.
phase "g++ tests" cmake --build out/release-check -j "$QIV_BUILD_JOBS"
phase configure qiv_configure_sanitize_build
phase build cmake --build "$qiv_sanitize_build"
phase headers cmake --build "$qiv_sanitize_build" --target qiv_headers_alone
# Two test programs more than cores: they wait on the processes and sockets
# they start part of the time.
phase tests ctest --test-dir "$qiv_sanitize_build" --output-on-failure -j "$(($(nproc) + 2))"
phase main-job sanitized_main_job
