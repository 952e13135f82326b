#!/usr/bin/env bash
# Compile-time checks of the INI and catalogue interfaces, with each of g++
# and clang++ in C++17 and C++20: names.cpp (every kind of name resolves to
# one overload, temporary defaults come back as values) must compile under
# -Werror, and nodiscard.cpp must draw one warning for each dropped writer
# result it holds and no other.
#
#   check-compile.sh HEADER_DIR
#
# Exits 77 (a skip for CTest) after the other checks passed when one of the
# two compilers is not installed.
set -euo pipefail

hdr=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
log=$(mktemp "${TMPDIR:-/tmp}/zout-compile.XXXXXX")
trap 'rm -f "$log"' EXIT

want=$(sed -n 's|^ *// DROPPED \([0-9]*\)$|\1|p' "$here/nodiscard.cpp")
failed=0
missing=""
for cxx in g++ clang++; do
    if ! command -v "$cxx" >/dev/null; then
        missing="$missing $cxx"
        continue
    fi
    for std in c++17 c++20; do
        if ! "$cxx" -std=$std -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$hdr" "$here/names.cpp" >"$log" 2>&1; then
            echo "FAIL: names.cpp, $cxx -std=$std:" >&2
            cat "$log" >&2
            failed=1
        fi
        "$cxx" -std=$std -Wall -Wextra -fsyntax-only -I"$hdr" "$here/nodiscard.cpp" >"$log" 2>&1 || true
        got=$(grep -c 'warning:.*nodiscard' "$log" || true)
        others=$(grep 'warning:\|error:' "$log" | grep -vc 'nodiscard' || true)
        if [ "$got" != "$want" ] || [ "$others" != 0 ]; then
            echo "FAIL: nodiscard.cpp, $cxx -std=$std: $got of $want dropped results warned, $others other diagnostics:" >&2
            cat "$log" >&2
            failed=1
        fi
    done
    echo "== $cxx: names resolve and dropped results warn in C++17 and C++20"
done
[ "$failed" = 0 ] || exit 1
if [ -n "$missing" ]; then
    echo "SKIP: not installed:$missing"
    exit 77
fi
