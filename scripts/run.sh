#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/app/quarnel ]; then
  exec build/app/quarnel
fi
# Until the window exists, show what the engine makes of the bundled sample.
exec build/cli/quarnel-cli tests/data/sample_daq970a.csv
