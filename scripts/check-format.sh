#!/usr/bin/env bash
# Checks that the C++ sources follow .clang-format; lists the files that do not
# and fails. With --fix, reformats them in place instead.
#
#   bash scripts/check-format.sh [--fix] [FILE...]
#
# Without FILE arguments it covers every tracked .h and .cpp file.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
if [ "${1:-}" = "--fix" ]; then
    fix=1
    shift
fi

format=${CLANG_FORMAT:-clang-format}
command -v "$format" >/dev/null || {
    echo "clang-format not found (apt-get install -y clang-format, or set CLANG_FORMAT)" >&2
    exit 2
}

if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git ls-files '*.h' '*.cpp')
fi

if [ "$fix" -eq 1 ]; then
    "$format" -i "${files[@]}"
    exit 0
fi

bad=()
for f in "${files[@]}"; do
    "$format" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
    echo "Not formatted as .clang-format says (fix with: bash scripts/check-format.sh --fix FILE...):"
    printf '  %s\n' "${bad[@]}"
    exit 1
fi
echo "All ${#files[@]} files are formatted."
