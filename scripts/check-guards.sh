#!/usr/bin/env bash
# Checks that every tracked header outside hdr/ opens with the include guard
# ZOUT_<NAME>_H, NAME being its file name without .h in capitals (the public
# headers in hdr/ are checked as installed, by tests/install/check-headers.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bad=0
while read -r f; do
    guard="ZOUT_$(basename "$f" .h | tr '[:lower:]' '[:upper:]')_H"
    first=$(grep -m2 -E '^#(ifndef|define) ' "$f" | tr '\n' ' ')
    if [ "$first" != "#ifndef $guard #define $guard " ]; then
        echo "$f is not guarded by $guard (it begins: $first)"
        bad=1
    fi
done < <(git ls-files '*.h' ':!hdr/')
[ "$bad" = 0 ] && echo "Every internal header is guarded by ZOUT_<NAME>_H."
exit "$bad"
