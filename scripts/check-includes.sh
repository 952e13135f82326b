#!/usr/bin/env bash
# Checks what the folders include and how the internal headers are guarded,
# as docs/internals.md lays down:
# - hdr/ includes only hdr/; host/ only host/; c/ hdr/, c/ and host/;
#   examples/, tools/ and bench/ the public headers and their own folder's;
# - every tracked header but the public ones at the top of hdr/ opens with
#   the guard ZOUT_<NAME>_H, NAME being its file name without .h in capitals
#   (hdr/detail/ included; the public headers are checked as installed, by
#   tests/install/check-headers.sh).
# Includes in <...> (the standard library, POSIX, GoogleTest) are not checked.
set -euo pipefail
cd "$(dirname "$0")/.."

bad=0
while read -r f; do
    dir=$(dirname "$f")
    case $f in
    hdr/*) allowed="hdr" ;;
    host/*) allowed="host" ;;
    c/*) allowed="hdr c host" ;;
    examples/* | tools/* | bench/*) allowed="hdr $dir" ;;
    *) continue ;;
    esac
    while read -r name; do
        found=0
        for a in $allowed; do
            [ -e "$a/$name" ] && found=1
        done
        # A name found beside the including file counts by the folder it lies in.
        beside=$(realpath -m --relative-to=. "$dir/$name")
        if [ -e "$beside" ]; then
            for a in $allowed; do
                [ "${beside%%/*}" = "$a" ] && found=1
            done
        fi
        if [ "$found" = 0 ]; then
            echo "$f includes \"$name\", which is not in: $allowed"
            bad=1
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$f")
done < <(git ls-files '*.h' '*.cpp')

while read -r f; do
    guard="ZOUT_$(basename "$f" .h | tr '[:lower:]' '[:upper:]')_H"
    first=$(grep -m2 -E '^#(ifndef|define) ' "$f" | tr '\n' ' ')
    if [ "$first" != "#ifndef $guard #define $guard " ]; then
        echo "$f is not guarded by $guard (it begins: $first)"
        bad=1
    fi
done < <(git ls-files '*.h' ':(exclude,glob)hdr/*.h')
[ "$bad" = 0 ] && echo "Every folder includes what it may, and every internal header is guarded by ZOUT_<NAME>_H."
exit "$bad"
