#!/usr/bin/env bash
# Installs every Debian package the build, tests and benchmarks need.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  g++ cmake ninja-build make pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libboost-system-dev
  libssl-dev libcurl4-openssl-dev zlib1g-dev
  nlohmann-json3-dev libmsgpack-cxx-dev libstb-dev libsqlite3-dev
  clang ccache
  # The window, its OpenGL context, input and text (Cyrillic included).
  libsdl2-dev libepoxy-dev libsdl2-ttf-dev fonts-dejavu-core
  # Real frames without a screen: a virtual X server and Mesa's software renderer.
  xvfb xauth libgl1-mesa-dri libegl-mesa0
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
