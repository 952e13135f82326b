#!/usr/bin/env bash
# Builds the library and runs the tour, a client program that shows each facility.
set -euo pipefail
cd "$(dirname "$0")/.."
# Its own build directory, so that the settings of another build (such as
# the install step's ZOUT_EXAMPLES=OFF) never reach it.
cmake -S . -B build-tour -DCMAKE_BUILD_TYPE=Release -DZOUT_TESTS=OFF -DZOUT_EXAMPLES=ON >/dev/null
cmake --build build-tour -j "$(nproc)" --target tour
./build-tour/examples/tour
