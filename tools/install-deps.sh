#!/usr/bin/env bash
# Installs what building, testing and fuzzing need on Debian 12, and the
# outside encoders that encode_bench measures against (opus-tools, ffmpeg,
# sox), ping for the preview's reachability check and the WebSocket client
# with which the preview tests play a browser game; does nothing when
# everything is there already.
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
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
