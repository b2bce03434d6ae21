#!/usr/bin/env bash
# Installs what is needed, builds the game and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)" --target blockdrift
# Without arguments, a short headless run of the start scene.
if [ "$#" -eq 0 ]; then set -- --frames 600; fi
./build/src/app/blockdrift "$@"
