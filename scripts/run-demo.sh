#!/usr/bin/env bash
# Builds the library and the zoini program, then runs the zoini demo: a
# temporary copy of the bundled, commented sample file edited from the shell
# (set, add, delete, one batch), printed before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== building the library and zoini in build-demo/"
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DZOUT_TESTS=OFF >/dev/null
cmake --build build-demo -j "$(nproc)" >/dev/null
bash tools/zoini/demo.sh build-demo/tools/zoini/zoini
