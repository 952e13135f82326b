#!/usr/bin/env bash
# Builds the library and its tests four ways and runs them: optimised (-O2),
# with AddressSanitizer + UndefinedBehaviorSanitizer (every test), with
# ThreadSanitizer (the concurrency tests), and optimised with clang++ (with
# the libFuzzer harnesses too), after checking that the sources follow
# .clang-format, that each folder includes only what it may and that the
# internal headers' guards have one form. Every build makes warnings errors.
# Any failure stops the run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${ZOUT_JOBS:-$(nproc)}  # ZOUT_JOBS: fewer on a shared machine

# ensure <command> <package> <what is lost without it>: installs the Debian
# package that provides a missing command.
source scripts/apt-install.sh
ensure() {
    command -v "$1" >/dev/null && return 0
    aptInstall "$2" || { echo "   could not install it: $3"; return 1; }
}

# The install test builds a client through pkg-config, and makes the Debian
# packages of debian/ (dpkg-buildpackage, debhelper, the manual page's
# go-md2man) and checks them with lintian; the header test compiles every
# header with clang++ as well as g++.
ensure pkg-config pkg-config "the install test will skip its pkg-config part" || true
ensure go-md2man go-md2man "the zoini(1) page and the Debian packages will be left out" || true
ensure dpkg-buildpackage dpkg-dev "the install test will skip the Debian packages" || true
ensure dh debhelper "the install test will skip the Debian packages" || true
ensure lintian lintian "the install test will skip the Debian packages" || true
ensure clang++ clang "the header test and the clang build cannot run"
ensure clang-format clang-format "the format check cannot run"
# The zoini tests read its JSON back with python3's json module.
ensure python3 python3 "the zoini JSON test will skip its reader" || true

echo "== format check"
bash scripts/check-format.sh
bash scripts/check-includes.sh

build() {  # build <dir> <cmake args...>
    local dir=$1
    shift
    cmake -S . -B "$dir" -DZOUT_TESTS=ON -DZOUT_EXAMPLES=ON -DZOUT_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

echo "== optimised build"
build build-test-O2 -DCMAKE_BUILD_TYPE=Release
ctest --test-dir build-test-O2 -j "$jobs" --output-on-failure --timeout 300

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
build build-test-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOUT_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-test-asan -j "$jobs" --output-on-failure --timeout 600

echo "== ThreadSanitizer build (concurrency tests)"
build build-test-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOUT_SANITIZE=thread
# setarch -R: ThreadSanitizer needs the classic address-space layout on kernels
# with high mmap randomisation.
TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R \
    ctest --test-dir build-test-tsan -j "$jobs" --output-on-failure --timeout 600 -R 'Concurrent|Thread'

echo "== clang++ build (optimised, with the fuzz harnesses)"
build build-test-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DZOUT_FUZZ=ON
ctest --test-dir build-test-clang -j "$jobs" --output-on-failure --timeout 300 -LE install

echo "== all tests passed"
