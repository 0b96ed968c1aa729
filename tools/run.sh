#!/usr/bin/env bash
# Installs what is missing, builds the release configuration in out/release and
# runs the main job of the authoring program on a copy of the sample project:
# load it with every work unit, import the sample cue-sheet and material CSV
# files, build it for PC with the C header, C#, JSON and information XML
# descriptions into a build folder beside the copy, and save it. The
# repository's sample project stays untouched.
# With arguments, runs QivKestoForgeC with them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/release-build.sh

bash tools/install-deps.sh
qiv_build_release out/release

program="$PWD/out/release/app/QivKestoForgeC"
if [ "$#" -gt 0 ]; then
  exec "$program" "$@"
fi

job="$PWD/out/run"
rm -rf "$job"
mkdir -p "$job"
cp -R examples/SampleGame "$job/SampleGame"
project="$job/SampleGame/SampleGame.ksfgproject"
stamp="$job/.started"
touch "$stamp"

build="$job/build"
echo "Main job: load $project with every work unit,"
echo "import Csv/Ambience_sjis.csv into the Music work unit's materials and"
echo "Csv/Jingles.csv into its cue sheets, build for PC into $build, then save the project."
"$program" "$project" -workunitall -target PC -header -csheader -json -kcbinfoxml -outdir "$build" -saveproject \
  -importmaterialcsv "$job/SampleGame/Csv/Ambience_sjis.csv,Music/MaterialRootFolder/" \
  -importcuesheetcsv "$job/SampleGame/Csv/Jingles.csv,Music/CueSheetFolder/"
echo "Files written by the build (below $build):"
(cd "$build" && find . -type f | sed 's|^\./|  |' | sort)
echo "Files written in the project (the save, the encode cache):"
(cd "$job/SampleGame" && find . -type f -newer "$stamp" ! -path './SampleGame_Backup/*' | sed 's|^\./|  |' | sort)
echo "Saved project: $project"
