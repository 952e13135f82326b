#!/usr/bin/env bash
# Installs the library from a build directory and checks what a client sees:
#  1. `cmake --install` into a fresh temporary prefix: the shared library with
#     its soname links, the headers (with the version header), the zoini
#     program, nothing else;
#     the client in client/ built through the CMake package and through
#     pkg-config (both -Wpedantic -Werror, <zout/...> includes), the older
#     "str.h" form, and a clear error for a C++14 client;
#  2. the source tree taken in by a parent project through FetchContent: only
#     the library is built, and the client links it;
#  3. `cpack -G DEB`: the packages libzout0, libzout-dev and zoini, unpacked by dpkg
#     into a scratch root, and the client built against that root.
#
#   check-install.sh BUILD_DIR VERSION [CXX [LIBDIR [SANITIZERS]]]
#
# SANITIZERS is the build's ZOUT_SANITIZE value: a sanitised library can only be
# loaded by a client built with the same sanitizers, so the client gets them too.
# Exits 77 (a skip for CTest) after all else passed when a part could not run
# for want of a tool (pkg-config, dpkg-shlibdeps, dpkg).
set -euo pipefail

build=$(cd "$1" && pwd)
version=$2
cxx=${3:-c++}
libdir=${4:-lib}
sanitize=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/zout-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
skipped=""

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
skip() {
    echo "SKIP: $*"
    skipped="$skipped; $*"
}
# quiet <log> <what> <command...>: runs the command, shows its log on failure.
quiet() {
    local log=$1 what=$2
    shift 2
    "$@" >"$log" 2>&1 || {
        cat "$log" >&2
        fail "$what"
    }
}

flags=""
if [ -n "$sanitize" ]; then
    flags="-fsanitize=$sanitize -fno-sanitize-recover=all"
fi
strict="-Wall -Wextra -Wpedantic -Werror"

expected="client: 2000 done (zout $version)"
run_client() {  # run_client <program> <method> <libdir the client must load>
    local out
    # The output is taken whole first: grep -q leaving early must not break the pipe.
    local libs
    libs=$(ldd "$1")
    grep -q "$3/libzout.so" <<<"$libs" || fail "$2 client does not load the library in $3"
    out=$("$1") || fail "$2 client exited with $?"
    [ "$out" = "$expected" ] || fail "$2 client printed '$out', expected '$expected'"
    echo "$2 client: $out"
}

cmake_client() {  # cmake_client <method> <prefix path> <libdir>
    local dir=$work/client-$1
    quiet "$dir.log" "configuring the $1 client" cmake -S "$here/client" -B "$dir" -DCMAKE_PREFIX_PATH="$2" \
        -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_BUILD_TYPE=Release
    quiet "$dir.log" "building the $1 client" cmake --build "$dir"
    run_client "$dir/client" "$1" "$3"
}

pc_client() {  # pc_client <method> <pkg-config dir> <libdir> [sysroot]
    local pc
    pc=$(PKG_CONFIG_PATH="$2" PKG_CONFIG_SYSROOT_DIR="${4:-}" pkg-config --cflags --libs zout) ||
        fail "pkg-config does not know zout in $2"
    # shellcheck disable=SC2086 # flags, strict and pc are lists of words
    "$cxx" -std=c++17 $strict $flags "$here/client/client.cpp" -o "$work/$1" $pc -Wl,-rpath,"$3" ||
        fail "building the $1 client with: $pc"
    run_client "$work/$1" "$1" "$3"
}

# ---- 1. cmake --install ----

echo "== install into $prefix"
quiet "$work/install.log" "cmake --install" cmake --install "$build" --prefix "$prefix"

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

for h in "$src"/hdr/*.h zoutversion.h; do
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

echo "== version header"
IFS=. read -r major minor patch <<<"$version"
printf '#include <zout/zoutversion.h>\nstatic_assert(ZOUT_VERSION_MAJOR == %d && ZOUT_VERSION_MINOR == %d && ZOUT_VERSION_PATCH == %d, "parts");\nstatic_assert(ZOUT_VERSION == %d, "number");\n' \
    "$major" "$minor" "$patch" "$((major * 10000 + minor * 100 + patch))" >"$work/version.cpp"
# shellcheck disable=SC2086
"$cxx" -std=c++17 $strict -fsyntax-only -I"$prefix/include" "$work/version.cpp" || fail "zoutversion.h does not say $version"

echo "== client through find_package(zout)"
cmake_client find_package "$prefix" "$lib"

if command -v pkg-config >/dev/null; then
    echo "== client through pkg-config"
    pc_client pkg-config "$lib/pkgconfig" "$lib"

    echo "== the older include form, and a C++14 client"
    pcflags=$(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --cflags zout)
    printf '#include "str.h"\n#include "zodict.h"\n#include <zout/strlist.h>\nint main() { return String("x").len() - 1; }\n' >"$work/older.cpp"
    # shellcheck disable=SC2086
    "$cxx" -std=c++17 $strict $flags "$work/older.cpp" -fsyntax-only $pcflags || fail "the older form \"str.h\" does not compile"
    printf '#include <zout/str.h>\nint main() {}\n' >"$work/cxx14.cpp"
    # shellcheck disable=SC2086
    if "$cxx" -std=c++14 "$work/cxx14.cpp" -fsyntax-only $pcflags >"$work/cxx14.log" 2>&1; then
        fail "a C++14 client compiled"
    fi
    grep -q "need C++17" "$work/cxx14.log" || {
        cat "$work/cxx14.log" >&2
        fail "a C++14 client does not get the clear error first"
    }
else
    skip "pkg-config is not installed (apt-get install -y pkg-config)"
fi

# ---- 2. FetchContent: the library alone ----

echo "== a parent project takes the sources in through FetchContent"
parent=$work/parent
mkdir -p "$parent"
cp "$here/client/client.cpp" "$parent/"
cat >"$parent/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 14)  # zout::zout itself asks for C++17
include(FetchContent)
FetchContent_Declare(zout SOURCE_DIR "$src")
FetchContent_MakeAvailable(zout)
foreach(t zout_static zout_objects tour zoini test_str gtest)
  if(TARGET \${t})
    message(FATAL_ERROR "the parent project got the target \${t}")
  endif()
endforeach()
if(NOT CMAKE_CXX_STANDARD EQUAL 14 OR NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  message(FATAL_ERROR "the parent's settings changed: \${CMAKE_CXX_STANDARD} \${CMAKE_BUILD_TYPE}")
endif()
add_executable(client client.cpp)
target_compile_options(client PRIVATE $strict)
target_link_libraries(client PRIVATE zout::zout)
EOF
quiet "$work/parent.log" "configuring the parent project" cmake -S "$parent" -B "$parent/build" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_BUILD_TYPE=Debug
quiet "$work/parent.log" "building the parent project" cmake --build "$parent/build" -j 4
run_client "$parent/build/client" FetchContent "$parent/build/_deps/zout-build"

# ---- 3. Debian packages ----

debs=$work/debs
root=$work/root
if ! command -v dpkg-shlibdeps >/dev/null || ! command -v file >/dev/null; then
    skip "cpack -G DEB needs dpkg-shlibdeps and file (apt-get install -y dpkg-dev file)"
elif ! command -v dpkg-deb >/dev/null; then
    skip "dpkg-deb is not installed"
else
    echo "== cpack -G DEB"
    quiet "$work/cpack.log" "cpack -G DEB" cpack -G DEB --config "$build/CPackConfig.cmake" -B "$debs"
    runtime=$(ls "$debs"/libzout0_*.deb 2>/dev/null) || fail "no libzout0 package"
    dev=$(ls "$debs"/libzout-dev_*.deb 2>/dev/null) || fail "no libzout-dev package"
    [ "$(dpkg-deb -f "$runtime" Version)" = "$version" ] || fail "libzout0 is not version $version"
    grep -q "libzout0 (= $version)" <<<"$(dpkg-deb -f "$dev" Depends)" || fail "libzout-dev does not depend on libzout0 $version"
    grep -q "libstdc++" <<<"$(dpkg-deb -f "$runtime" Depends)" || fail "libzout0 does not depend on the C++ runtime"
    runtimeFiles=$(dpkg-deb -c "$runtime")
    devFiles=$(dpkg-deb -c "$dev")
    grep -q "/usr/$libdir/libzout.so.$version" <<<"$runtimeFiles" || fail "libzout0 lacks the library"
    if grep -q -e '/include/' -e 'libzout.so ->' <<<"$runtimeFiles"; then
        fail "libzout0 holds development files"
    fi
    for f in include/zout/str.h include/zout/zoutversion.h "$libdir/cmake/zout/zoutConfig.cmake" \
        "$libdir/pkgconfig/zout.pc" "$libdir/libzout.so "; do
        grep -q "/usr/$f" <<<"$devFiles" || fail "libzout-dev lacks usr/$f"
    done
    tools=$(ls "$debs"/zoini_*.deb 2>/dev/null) || fail "no zoini package"
    toolFiles=$(dpkg-deb -c "$tools")
    toolDepends=$(dpkg-deb -f "$tools" Depends)
    grep -q "/usr/bin/zoini" <<<"$toolFiles" || fail "the zoini package lacks usr/bin/zoini"
    grep -q "libzout0 (= $version)" <<<"$toolDepends" || fail "zoini does not depend on libzout0 $version"

    # dpkg unpacks them into a database of their own in the scratch root (the
    # configure step only runs ldconfig, which belongs to a real system root);
    # without dpkg, the archives are extracted.
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status"
    if command -v dpkg >/dev/null &&
        dpkg --root="$root" --log=/dev/null --force-not-root --force-depends --unpack "$runtime" "$dev" "$tools" \
            >"$work/dpkg.log" 2>&1; then
        grep -q "libzout.so.$version" <<<"$(dpkg --root="$root" -L libzout0)" || fail "dpkg does not list libzout0's files"
        echo "   unpacked by dpkg"
    else
        cat "$work/dpkg.log" 2>/dev/null || true
        dpkg-deb -x "$runtime" "$root"
        dpkg-deb -x "$dev" "$root"
        dpkg-deb -x "$tools" "$root"
        echo "   extracted with dpkg-deb -x"
    fi
    grep -q '^prefix=/usr$' "$root/usr/$libdir/pkgconfig/zout.pc" || fail "the packaged zout.pc does not name /usr"
    "$root/usr/bin/zoini" --version >/dev/null || fail "the packaged zoini does not run"

    echo "== client against the packages"
    cmake_client deb-find_package "$root/usr" "$root/usr/$libdir"
    if command -v pkg-config >/dev/null; then
        pc_client deb-pkg-config "$root/usr/$libdir/pkgconfig" "$root/usr/$libdir" "$root"
    fi
fi

if [ -n "$skipped" ]; then
    echo "== installed package works; skipped${skipped}"
    exit 77
fi
echo "== installed package works"
