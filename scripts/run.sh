#!/usr/bin/env bash
# Installs what the project needs, builds it and starts Zym-Editor. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target Zym-Editor
exec ./build/Zym_Editor/Zym-Editor "$@"
