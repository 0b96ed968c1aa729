#!/usr/bin/env bash
# Installs what is missing, builds the release configuration in out/release and
# runs the authoring program's main job on the sample project.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B out/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQIV_BUILD_TESTS=OFF
cmake --build out/release

program=out/release/app/QivKestoForgeC
if [ ! -x "$program" ]; then
  echo "Built the libraries in out/release. The QivKestoForgeC command line is not part of the build yet, so there is no job to run."
  exit 0
fi
"$program" "$@"
