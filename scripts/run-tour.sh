#!/usr/bin/env bash
# Builds the library and runs the tour, a client program that shows each facility.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZOUT_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target tour
./build/examples/tour
