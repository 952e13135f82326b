#!/usr/bin/env bash
# Compiles every public header alone, as <zout/NAME>, with each of g++ and
# clang++ in C++17 and C++20 under -Wall -Wextra -Wpedantic -Werror, so that no
# header leans on another being included first or warns in a strict client.
#
#   check-headers.sh INCLUDE_DIR   (the directory that holds zout/)
#
# Exits 77 (a skip for CTest) after the other checks passed when one of the
# two compilers is not installed.
set -euo pipefail

inc=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zout-headers.XXXXXX")
trap 'rm -rf "$work"' EXIT

headers=$(cd "$inc/zout" && ls ./*.h | sed 's|^\./||')
[ -n "$headers" ] || { echo "FAIL: no headers in $inc/zout" >&2; exit 1; }

missing=""
failed=0
for cxx in g++ clang++; do
    if ! command -v "$cxx" >/dev/null; then
        missing="$missing $cxx"
        continue
    fi
    for std in c++17 c++20; do
        for h in $headers; do
            printf '#include <zout/%s>\n' "$h" >"$work/one.cpp"
            if ! "$cxx" -std=$std -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$inc" "$work/one.cpp" \
                >"$work/log" 2>&1; then
                echo "FAIL: <zout/$h> alone, $cxx -std=$std:" >&2
                cat "$work/log" >&2
                failed=1
            fi
        done
    done
    echo "== $cxx: every header compiles alone in C++17 and C++20"
done
[ "$failed" = 0 ] || exit 1
if [ -n "$missing" ]; then
    echo "SKIP: not installed:$missing"
    exit 77
fi
