#!/usr/bin/env bash
# Builds the program and starts it from run/, the working directory that holds its files.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target vantorel vantorel-cli
mkdir -p run
cd run
exec ../build/src/vantorel "$@"
