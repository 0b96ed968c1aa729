#!/usr/bin/env bash
# Sourced by the build scripts: "phase NAME command..." runs the command and,
# when QIV_PHASE_LOG names a file, appends the phase's wall time to it, so
# .ci/run can print every phase's time at its end. A failing command ends the
# script as before (set -e), and the exit trap logs that phase as failed.
#
# "phase_beside NAME command..." starts the command as a phase that runs
# beside the next ones, at the lowest priority, its output kept in a file;
# "phase_join" waits for it, prints its output and logs its wall time (from
# its start, so it overlaps the phases it ran beside), and fails as it
# failed. A script that ends before the join ends it.
qiv_phase=""
qiv_phase_start=0
qiv_beside=""
qiv_beside_pid=""
qiv_beside_start=0
qiv_beside_output=""

qiv_phase_log() {
  if [ -n "${QIV_PHASE_LOG:-}" ]; then
    printf '%-14s %5d s%s\n' "$1" "$((SECONDS - $2))" "$3" >>"$QIV_PHASE_LOG"
  fi
}

qiv_phase_done() {
  if [ -n "$qiv_phase" ]; then
    qiv_phase_log "$qiv_phase" "$qiv_phase_start" "$1"
  fi
  qiv_phase=""
}

phase() {
  qiv_phase="$1"
  qiv_phase_start="$SECONDS"
  shift
  "$@"
  qiv_phase_done ""
}

phase_beside() {
  qiv_beside="$1"
  qiv_beside_start="$SECONDS"
  qiv_beside_output="$(mktemp)"
  shift
  # A process group of its own (job control), so that the whole command can
  # be ended at once; not a session of its own, since the scheduler shares
  # the processors between sessions first and the lowest priority would
  # count only within its own.
  set -m
  nice -n 19 "$@" >"$qiv_beside_output" 2>&1 &
  qiv_beside_pid=$!
  set +m
}

phase_join() {
  local status=0
  wait "$qiv_beside_pid" || status=$?
  qiv_beside_pid=""
  cat "$qiv_beside_output"
  rm -f "$qiv_beside_output"
  if [ "$status" -ne 0 ]; then
    qiv_phase_log "$qiv_beside" "$qiv_beside_start" "  FAILED"
    return "$status"
  fi
  qiv_phase_log "$qiv_beside" "$qiv_beside_start" " (beside the phases after it)"
}

qiv_phase_exit() {
  qiv_phase_done "  FAILED"
  if [ -n "$qiv_beside_pid" ]; then
    # Just started, it may not lead its group yet.
    kill -TERM -- "-$qiv_beside_pid" 2>/dev/null || kill -TERM "$qiv_beside_pid" 2>/dev/null || true
    wait "$qiv_beside_pid" 2>/dev/null || true
    echo "== $qiv_beside (ended unfinished)"
    tail -n 40 "$qiv_beside_output"
    rm -f "$qiv_beside_output"
    qiv_phase_log "$qiv_beside" "$qiv_beside_start" "  ENDED"
  fi
}

# A script that sources this one with an exit trap of its own (.ci/run)
# calls qiv_phase_exit from it.
if [ -z "$(trap -p EXIT)" ]; then
  trap qiv_phase_exit EXIT
fi
