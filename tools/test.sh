#!/usr/bin/env bash
# Installs what is missing, builds every library, test program and fuzz target
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer in out/sanitize
# (see tools/sanitize-build.sh), and runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/phase.sh
source tools/sanitize-build.sh

bash tools/install-deps.sh
phase configure qiv_configure_sanitize_build
phase build cmake --build "$qiv_sanitize_build"
phase tests ctest --test-dir "$qiv_sanitize_build" --output-on-failure -j "$(nproc)"
