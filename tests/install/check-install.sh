#!/usr/bin/env bash
# Installs the library from a build directory into a fresh temporary prefix and
# checks what a client sees there: the shared library with its soname links,
# the public headers, the zoini program, nothing else of the build; then builds
# the client in client/ twice, through the CMake package and through pkg-config, and runs it.
#
#   check-install.sh BUILD_DIR [CXX [LIBDIR [SANITIZERS]]]
#
# SANITIZERS is the build's ZOUT_SANITIZE value: a sanitised library can only be
# loaded by a client built with the same sanitizers, so the client gets them too.
# Exits 77 (a skip for CTest) when pkg-config is missing.
set -euo pipefail

build=$(cd "$1" && pwd)
cxx=${2:-c++}
libdir=${3:-lib}
sanitize=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/zout-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

flags=""
if [ -n "$sanitize" ]; then
    flags="-fsanitize=$sanitize -fno-sanitize-recover=all"
fi

echo "== install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
    cat "$work/install.log" >&2
    fail "cmake --install"
}

lib=$prefix/$libdir
[ -f "$lib/libzout.so" ] || fail "no $libdir/libzout.so"
soname=$(readelf -d "$lib/libzout.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
case "$soname" in
    libzout.so.[0-9]*) ;;
    *) fail "soname is '$soname', not versioned" ;;
esac
[ -L "$lib/libzout.so" ] || fail "libzout.so is not a link to the versioned file"
[ -e "$lib/$soname" ] || fail "no $soname beside libzout.so"
[ "$(readlink -f "$lib/libzout.so")" = "$(readlink -f "$lib/$soname")" ] || fail "links disagree"

for h in "$src"/hdr/*.h; do
    [ -f "$prefix/include/zout/$(basename "$h")" ] || fail "header $(basename "$h") not installed (a header newer than the build? build again)"
done
for f in "$lib/cmake/zout/zoutConfig.cmake" "$lib/cmake/zout/zoutConfigVersion.cmake" "$lib/pkgconfig/zout.pc"; do
    [ -f "$f" ] || fail "no ${f#"$prefix"/}"
done
zoini=$prefix/bin/zoini
[ -x "$zoini" ] || fail "no bin/zoini"
loaded=$(ldd "$zoini" | sed -n 's/.*libzout\.so[^ ]* => \([^ ]*\).*/\1/p')
[ -n "$loaded" ] && [ "$(readlink -f "$loaded")" = "$(readlink -f "$lib/$soname")" ] ||
    fail "bin/zoini does not load the installed library (it loads '$loaded')"
"$zoini" --version >/dev/null || fail "bin/zoini --version exited with $?"

extra=$(cd "$prefix" && find . -type f ! -path './include/zout/*.h' ! -path "./$libdir/libzout.so.*" ! -path ./bin/zoini \
    ! -path "./$libdir/cmake/zout/*.cmake" ! -path "./$libdir/pkgconfig/zout.pc" | sort)
[ -z "$extra" ] || fail "installed files that are not the library's: $extra"

expected="client: 2000 done"
run_client() {  # run_client <program> <method>
    local out
    ldd "$1" | grep -q "$lib/libzout.so" || fail "$2 client does not load the installed library"
    out=$("$1") || fail "$2 client exited with $?"
    [ "$out" = "$expected" ] || fail "$2 client printed '$out', expected '$expected'"
    echo "$2 client: $out"
}

echo "== client through find_package(zout)"
cmake -S "$here/client" -B "$work/cmake-client" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_BUILD_TYPE=Release \
    >"$work/client.log" 2>&1 || {
    cat "$work/client.log" >&2
    fail "configuring the CMake client"
}
cmake --build "$work/cmake-client" >>"$work/client.log" 2>&1 || {
    cat "$work/client.log" >&2
    fail "building the CMake client"
}
run_client "$work/cmake-client/client" find_package

echo "== client through pkg-config"
if ! command -v pkg-config >/dev/null; then
    echo "SKIP: pkg-config is not installed (apt-get install -y pkg-config)"
    exit 77
fi
pc=$(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --cflags --libs zout) || fail "pkg-config does not know zout"
# shellcheck disable=SC2086 # flags and pc are lists of words
"$cxx" -std=c++17 -Wall -Wextra $flags "$here/client/client.cpp" -o "$work/pc-client" $pc -Wl,-rpath,"$lib" ||
    fail "building the pkg-config client with: $pc"
run_client "$work/pc-client" pkg-config

echo "== installed package works"
