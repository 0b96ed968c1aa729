#!/usr/bin/env bash
# Builds the libFuzzer programs of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in out/sanitize, the build the tests use too (see
# tools/sanitize-build.sh), and runs them:
#
#   tools/fuzz.sh [target|all] [seconds | --total seconds]
#
# Each target fuzzes for the given seconds, or with --total for an equal share
# of that many seconds, so adding a target does not lengthen the run.
# Each target first replays its seeds (made afresh from the test fixtures and
# the sample project, with the inputs of faults found before from
# fuzz/regressions/NAME) and the corpus it grew before (out/fuzz/corpus/NAME),
# then fuzzes for the given seconds (60 by default) in one process. A crash,
# leak, undefined behaviour or hang stops it: the input is kept in
# out/fuzz/findings/NAME/ and the script fails. QIV_BUILD_JOBS sets the
# build's parallel jobs (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/phase.sh
source tools/sanitize-build.sh

targets=(xml_tree csv_tree midi converter project csv_import script_request morna wave_stream codec utf_table kwb_toc kcb kcf command_stream cue_player profiler_record profiler_log)
wanted="${1:-all}"
seconds="${2:-60}"
total=""
if [ "$seconds" = --total ]; then
  total="${3:-}"
  seconds="$total"
fi
if [ "$wanted" != all ] && [[ " ${targets[*]} " != *" $wanted "* ]] || ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
  echo "usage: tools/fuzz.sh [all|${targets[*]// /|}] [seconds | --total seconds]" >&2
  exit 2
fi
[ "$wanted" = all ] || targets=("$wanted")
if [ -n "$total" ]; then
  seconds=$((total / ${#targets[@]}))
  [ "$seconds" -ge 1 ] || seconds=1
fi

bash tools/install-deps.sh
# With QIV_SANITIZE_BUILT set (.ci/run, after tools/test.sh built the whole
# sanitizer build, whose source check still runs there) the fuzz targets are
# taken as built: a second build in the folder at once would share its logs.
if [ -z "${QIV_SANITIZE_BUILT:-}" ]; then
  qiv_configure_sanitize_build >/dev/null
  phase "fuzz build" cmake --build "$qiv_sanitize_build" -j "${QIV_BUILD_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"
fi
bin="$qiv_sanitize_build/fuzz"
build=out/fuzz

export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

# Seeds: files of the fixtures and the sample project, or what the program
# makes of them when its inputs are not plain files.
seed() {
  local target="$1" folder="$2"
  rm -rf "$folder" && mkdir -p "$folder"
  case "$target" in
    xml_tree)
      cp tests/fixtures/xml/*.xml tests/fixtures/registry/*.xml "$folder"/
      find examples/SampleGame -type f ! -name '*.wav' ! -name '*.csv' -exec cp {} "$folder"/ \; ;;
    csv_tree | csv_import)
      cp tests/fixtures/csv/*.csv examples/SampleGame/Csv/*.csv "$folder"/ ;;
    midi)
      cp tests/fixtures/midi/*.mid "$folder"/ ;;
    wave_stream)
      find tests/fixtures examples/SampleGame -type f \( -iname '*.wav' -o -iname '*.aif*' \) -size -256k \
        -exec cp {} "$folder"/ \; ;;
    utf_table)
      cp tests/fixtures/kcb/*.kcb "$folder"/ ;;
    kcf)
      cp tests/fixtures/kcf/*.kcf "$folder"/ ;;
    kwb_toc)
      # Banks cut from the memory banks the fixtures carry and a bare header,
      # beside what the program makes of those banks.
      for kcb in tests/fixtures/kcb/BGM-*.kcb; do
        at=$(grep -obUa AFS2 "$kcb" | head -n 1 | cut -d: -f1)
        dd if="$kcb" of="$folder/$(basename "$kcb" .kcb).kwb" bs=1 skip="$at" count=256 status=none
      done
      printf 'AFS2\x02\x04\x02\x00\x01\x00\x00\x00\x20\x00\x00\x00\x05\x00\x20\x00\x00\x00\x40\x00\x00\x00' >"$folder/one"
      QIV_FUZZ_SEEDS="$PWD/$folder" "$bin/fuzz_$target" >/dev/null 2>&1 ;;
    morna)
      printf 'QIVMORNA\x02\x00\x00\x00\x00\x9c\x38%0256d' 0 >"$folder/two-literals" ;;
    kcb | converter | project | script_request | codec | command_stream | cue_player | profiler_record | profiler_log)
      QIV_FUZZ_SEEDS="$PWD/$folder" "$bin/fuzz_$target" >/dev/null 2>&1 ;;
  esac
  # Inputs of faults found before, kept in the repository.
  if [ -d "fuzz/regressions/$target" ]; then
    cp fuzz/regressions/"$target"/* "$folder"/
  fi
}

dictionary() {
  case "$1" in
    xml_tree | project) echo "-dict=fuzz/xml.dict" ;;
    csv_tree | csv_import) echo "-dict=fuzz/csv.dict" ;;
    midi) echo "-dict=fuzz/midi.dict" ;;
    script_request) echo "-dict=fuzz/json.dict" ;;
  esac
}

fuzz_targets() {
local failed=() target seeds corpus findings
for target in "${targets[@]}"; do
  seeds="$build/seeds/$target"
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  seed "$target" "$seeds"
  mkdir -p "$corpus" "$findings"
  echo "== $target: $(ls "$seeds" | wc -l) seeds, $(ls "$corpus" | wc -l) corpus inputs, ${seconds}s"
  # shellcheck disable=SC2046
  if "$bin/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$findings/" $(dictionary "$target") \
      "$corpus" "$seeds" >"$build/$target.log" 2>&1; then
    grep -a -E '^stat::number_of_executed_units|^stat::average_exec_per_sec|^Done ' "$build/$target.log" || true
  else
    failed+=("$target")
    tail -n 60 "$build/$target.log"
    echo "== $target: FINDING, inputs kept in $findings/ (log: $build/$target.log)"
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz targets with findings: ${failed[*]}"
  return 1
fi
echo "fuzz targets without findings: ${targets[*]}"
}

phase "fuzz runs" fuzz_targets
