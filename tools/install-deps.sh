#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (clang and its runtime libraries, with
# libFuzzer, for tools/fuzz.sh; cbmconvert and cc1541, the independent disk-image tools the disk tests
# hold our images against), only those that are missing.
set -euo pipefail

packages=(cmake g++ make pkg-config ccache libsdl2-dev libimgui-dev libstb-dev
          libboost-program-options-dev libgtest-dev libbenchmark-dev nlohmann-json3-dev acme xvfb xauth x11-apps
          imagemagick sox clang libclang-rt-dev cbmconvert cc1541)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
