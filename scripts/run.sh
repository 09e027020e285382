#!/usr/bin/env bash
# Installs what is missing, builds Quonvera and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
mkdir -p build
# The configure output is long; its summary says whether local transcription is in the build.
if ! cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >build/configure.log 2>&1; then
  cat build/configure.log >&2
  exit 1
fi
grep -m1 "Local transcription:" build/configure.log | sed 's/^-- //'
cmake --build build -j "$(nproc)" --target quonvera
exec build/src/quonvera "$@"
