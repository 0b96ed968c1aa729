#!/usr/bin/env bash
# Compiler launcher of the header checks (cmake/QivHeadersAlone.cmake): runs
# the compile it is given (through ccache, when that comes first) syntax-only,
# then leaves an empty file where the object would be, so that Ninja holds the
# check up to date until one of the header's includes changes (the dependency
# file is written all the same).
set -euo pipefail
# ccache keeps compiles that make or read a precompiled header only when
# told that its time stamps and definitions may be taken as they are.
for argument in "$@"; do
  case "$argument" in
    -emit-pch | -include-pch | c++-header)
      export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros,include_file_mtime,include_file_ctime"
      break ;;
  esac
done
# A precompiled header is made whole: the checks read it back.
for argument in "$@"; do
  if [ "$argument" = -emit-pch ] || [ "$argument" = c++-header ]; then
    exec "$@"
  fi
done
object=""
previous=""
for argument in "$@"; do
  if [ "$previous" = -o ]; then
    object="$argument"
  fi
  previous="$argument"
done
"$@" -fsyntax-only
if [ -n "$object" ]; then
  : >"$object"
fi
