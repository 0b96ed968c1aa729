#!/usr/bin/env bash
# Makes the sample project's mix again (tools/make-sample-mix.py) with the
# program's own script commands, on a copy of examples/SampleGame, and puts
# the files the program saved back into the sample. The cue-sheet CSV that
# the main job imports gets the win jingle's second send, to "Reverb" (a bus
# map, a send's flag and level are columns like any other field). Running it
# again changes nothing.
#   bash tools/make-sample-mix.sh [program]   (default out/release/app/QivKestoForgeC)
set -euo pipefail
cd "$(dirname "$0")/.."

program="${1:-$PWD/out/release/app/QivKestoForgeC}"
if [ ! -x "$program" ]; then
  echo "No program at $program: build it first (tools/run.sh)." >&2
  exit 1
fi

script="$PWD/tools/make-sample-mix.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -R examples/SampleGame "$work/SampleGame"
mkdir -p "$work/home"
# The sample's user settings are those of the user "sample".
(cd "$work" && USER=sample HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen \
  "$program" SampleGame/SampleGame.ksfgproject -workunitall \
  -script "$script" -scriptplugintype python3.11)

for file in SampleGame.ksfgproject SampleGame.ksfgglobal SampleGame.materialinfo SampleGame.bookmarks \
            SampleGame_sample.user_settings WorkUnits/Music/Music.ksfgunit \
            WorkUnits/Levels/Forest/Forest.ksfgunit WorkUnits/Voices/Voices.ksfgunit \
            WorkUnits/Voices/Voices.materialinfo; do
  cp "$work/SampleGame/$file" "examples/SampleGame/$file"
done

python3 - examples/SampleGame/Csv/Jingles.csv <<'EOF'
import sys
path = sys.argv[1]
with open(path, newline='') as f:
    lines = f.read().split('\n')
columns = ['BusMap', 'BusSendExUseFlag1', 'BusSendEx1']
win = ['/QivKestoForgeV2Root/GlobalSettings/BusMap/BusMapforCue/Outdoor', 'True', '0.4']
header = lines[1].split(',')
if columns[0] not in header:
    for i, line in enumerate(lines[1:], 1):
        if not line:
            continue
        if i == 1:
            lines[i] = line + ',' + ','.join(columns)
        elif line.startswith('CueSynthCue,') and line.split(',')[2] == 'Win':
            lines[i] = line + ',' + ','.join(win)
        else:
            lines[i] = line + ',' * len(columns)
    with open(path, 'w', newline='') as f:
        f.write('\n'.join(lines))
EOF
echo "The sample's mix is made: git diff examples/SampleGame shows what changed."
