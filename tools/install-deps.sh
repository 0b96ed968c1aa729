#!/usr/bin/env bash
# Installs what building, testing and fuzzing need on Debian 12, and the
# outside encoders that encode_bench measures against (opus-tools, ffmpeg,
# sox), ping for the preview's reachability check and the WebSocket client
# with which the preview tests play a browser game, and the locales in which
# the tests check that numbers and names do not follow the process locale;
# does nothing when everything is there already.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config
  qtbase5-dev libqt5xml5 qttools5-dev-tools fonts-noto-cjk
  libxml2-dev rapidjson-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libopus-dev libopusenc-dev opus-tools ffmpeg libavcodec-dev libavformat-dev
  clang libclang-rt-14-dev lld
  mono-mcs libxml2-utils sox
  libpython3.11-dev python3-pandas
  iputils-ping python3-websockets
  libasound2-dev
  locales
)

# A decimal comma, and a single-byte character set that folds letters
# beyond ASCII.
test_locales=(de_DE.UTF-8 ru_RU.KOI8-R)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

for wanted in "${test_locales[@]}"; do
  language=${wanted%%.*}
  charset=${wanted#*.}
  # locale -a lists "de_DE.utf8" for "de_DE.UTF-8".
  listed="$language.$(printf '%s' "$charset" | tr -d -- '-' | tr '[:upper:]' '[:lower:]')"
  if ! locale -a 2>/dev/null | grep -qix -- "$listed"; then
    echo "Generating the locale $wanted"
    "${as_root[@]}" localedef -i "$language" -f "$charset" "$wanted"
  fi
done
