#!/usr/bin/env bash
# Sourced by the build scripts: "phase NAME command..." runs the command and,
# when QIV_PHASE_LOG names a file, appends the phase's wall time to it, so
# .ci/run can print every phase's time at its end. A failing command ends the
# script as before (set -e), and the exit trap logs that phase as failed.
qiv_phase=""
qiv_phase_start=0

qiv_phase_done() {
  if [ -n "$qiv_phase" ] && [ -n "${QIV_PHASE_LOG:-}" ]; then
    printf '%-12s %5d s%s\n' "$qiv_phase" "$((SECONDS - qiv_phase_start))" "$1" >>"$QIV_PHASE_LOG"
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

trap 'qiv_phase_done "  FAILED"' EXIT
