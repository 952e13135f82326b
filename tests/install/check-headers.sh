#!/usr/bin/env bash
# Checks that every public header is guarded by ZOUT_<NAME>_H (so a client's
# own STR_H or ZOIO_H never knocks one out), then compiles each alone, as
# <zout/NAME>, with each of g++ and clang++ in C++17 and C++20 under -Wall
# -Wextra -Wpedantic -Werror, so that no header leans on another being
# included first or warns in a strict client.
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

failed=0
for h in $headers; do
    guard="ZOUT_$(basename "$h" .h | tr '[:lower:]' '[:upper:]')_H"
    first=$(grep -m2 -E '^#(ifndef|define) ' "$inc/zout/$h" | tr '\n' ' ')
    if [ "$first" != "#ifndef $guard #define $guard " ]; then
        echo "FAIL: <zout/$h> is not guarded by $guard (it begins: $first)" >&2
        failed=1
    fi
done
[ "$failed" = 0 ] || exit 1
echo "== every header is guarded by ZOUT_<NAME>_H"

missing=""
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
# A client's header guarded by the bare name leaves ours in force.
printf '#define STR_H\n#define ZOIO_H\n#include <zout/zoio.h>\nint main() { ZoFile f; return String("x").len() - 1 + f.ok(); }\n' \
    >"$work/clash.cpp"
if ! c++ -std=c++17 -fsyntax-only -I"$inc" "$work/clash.cpp" >"$work/log" 2>&1; then
    echo "FAIL: a client's STR_H or ZOIO_H hides the library's headers:" >&2
    cat "$work/log" >&2
    failed=1
fi
[ "$failed" = 0 ] || exit 1
if [ -n "$missing" ]; then
    echo "SKIP: not installed:$missing"
    exit 77
fi
