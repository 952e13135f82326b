#!/usr/bin/env bash
# Installs the library from a build directory and checks what a client sees:
#  1. `cmake --install` into a fresh temporary prefix: the shared library with
#     its soname links, the headers (with the version header), the CMake
#     package, the pkg-config files, the licence, the zoini program and its
#     manual page, nothing else; the client in client/ built through the
#     CMake package and through pkg-config (both -Wpedantic -Werror, <zout/...>
#     includes), the older "str.h" form only through zout::compat and
#     zout-compat, and a clear error for a C++14 client;
#  2. the source tree taken in by a parent project through FetchContent: only
#     the library is built, and the client links it;
#  3. the Debian packages built from a copy of the source tree by debian/
#     (dpkg-buildpackage), checked by lintian (any error or warning fails, an
#     informational or pedantic tag must be explained in docs/install.md),
#     installed by dpkg into a scratch root, and the clients built against
#     that root both ways. The packages do not depend on this build, so only
#     the unsanitised build's run makes them.
#
#   check-install.sh BUILD_DIR VERSION [CXX [LIBDIR [SANITIZERS]]]
#
# SANITIZERS is the build's ZOUT_SANITIZE value: a sanitised library can only be
# loaded by a client built with the same sanitizers, so the client gets them too.
# Exits 77 (a skip for CTest) after all else passed when a part could not run
# for want of a tool (pkg-config, go-md2man, dpkg-buildpackage, debhelper,
# lintian).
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

# The older form: a client that includes bare names as well as <zout/...>.
printf '#include "str.h"\n#include "zodict.h"\n#include <zout/strlist.h>\nint main() { return String("x").len() - 1; }\n' >"$work/older.cpp"

# compat_clients <method> <pkg-config dir or ""> <prefix path> [sysroot]: the
# older form builds through zout-compat and zout::compat, and not through
# zout and zout::zout, which give only the directory that serves <zout/...>.
compat_clients() {
    local dir=$work/compat-$1 sysroot=${4:-}
    if [ -n "$2" ]; then
        local pc=(env PKG_CONFIG_PATH="$2" PKG_CONFIG_SYSROOT_DIR="$sysroot" pkg-config)
        local inc
        inc=$("${pc[@]}" --cflags-only-I zout)
        inc=${inc%% }
        [ "$inc" = "-I$sysroot$3/include" ] || fail "$1: pkg-config --cflags zout gives '$inc', not -I$sysroot$3/include"
        # shellcheck disable=SC2046,SC2086 # flags and the pkg-config output are lists of words
        if "$cxx" -std=c++17 $flags "$work/older.cpp" -fsyntax-only $("${pc[@]}" --cflags zout) 2>/dev/null; then
            fail "$1: the older form \"str.h\" compiles through zout alone"
        fi
        # shellcheck disable=SC2046,SC2086
        "$cxx" -std=c++17 $strict $flags "$work/older.cpp" -o "$dir-pc" $("${pc[@]}" --cflags --libs zout-compat) ||
            fail "$1: the older form \"str.h\" does not build through zout-compat"
    fi
    mkdir -p "$dir"
    cp "$work/older.cpp" "$dir/"
    cat >"$dir/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(older LANGUAGES CXX)
find_package(zout CONFIG REQUIRED)
get_target_property(dirs zout::zout INTERFACE_INCLUDE_DIRECTORIES)
if(NOT dirs MATCHES "^[^;]*/include\$")
  message(FATAL_ERROR "zout::zout gives the include directories \${dirs}")
endif()
add_executable(older older.cpp)
target_compile_options(older PRIVATE $strict)
target_link_libraries(older PRIVATE zout::compat)
EOF
    quiet "$dir.log" "$1: configuring the zout::compat client" cmake -S "$dir" -B "$dir/build" \
        -DCMAKE_PREFIX_PATH="$sysroot$3" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags"
    quiet "$dir.log" "$1: building the zout::compat client" cmake --build "$dir/build"
    echo "$1: the older form builds through zout::compat${2:+ and zout-compat}, and only through them"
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
runtimePackage=libzout${soname#libzout.so.}

for h in "$src"/hdr/*.h zoutversion.h "$src"/hdr/detail/*.h; do
    name=${h#"$src"/hdr/}
    [ -f "$prefix/include/zout/$name" ] || fail "header $name not installed (a header newer than the build? build again)"
done
for f in "$lib/cmake/zout/zoutConfig.cmake" "$lib/cmake/zout/zoutConfigVersion.cmake" "$lib/pkgconfig/zout.pc" \
    "$lib/pkgconfig/zout-compat.pc" "$prefix/share/doc/zout/LICENSE"; do
    [ -f "$f" ] || fail "no ${f#"$prefix"/}"
done
zoini=$prefix/bin/zoini
[ -x "$zoini" ] || fail "no bin/zoini"
loaded=$(ldd "$zoini" | sed -n 's/.*libzout\.so[^ ]* => \([^ ]*\).*/\1/p')
[ -n "$loaded" ] && [ "$(readlink -f "$loaded")" = "$(readlink -f "$lib/$soname")" ] ||
    fail "bin/zoini does not load the installed library (it loads '$loaded')"
"$zoini" --version >/dev/null || fail "bin/zoini --version exited with $?"
if command -v go-md2man >/dev/null; then
    page=$prefix/share/man/man1/zoini.1
    [ -f "$page" ] || fail "no share/man/man1/zoini.1 (configured before go-md2man was installed? configure again)"
    if command -v lexgrog >/dev/null; then
        lexgrog "$page" >/dev/null || fail "the NAME section of zoini(1) does not parse"
    fi
else
    skip "zoini(1) is not made without go-md2man (apt-get install -y go-md2man)"
fi

extra=$(cd "$prefix" && find . -type f ! -path './include/zout/*.h' ! -path "./$libdir/libzout.so.*" ! -path ./bin/zoini \
    ! -path "./$libdir/cmake/zout/*.cmake" ! -path "./$libdir/pkgconfig/zout*.pc" ! -path ./share/doc/zout/LICENSE \
    ! -path ./share/man/man1/zoini.1 ! -path './share/bash-completion/completions/*' | sort)
[ -z "$extra" ] || fail "installed files that are not the library's: $extra"

echo "== version header"
IFS=. read -r major minor patch <<<"$version"
printf '#include <zout/zoutversion.h>\nstatic_assert(ZOUT_VERSION_MAJOR == %d && ZOUT_VERSION_MINOR == %d && ZOUT_VERSION_PATCH == %d, "parts");\nstatic_assert(ZOUT_VERSION == %d, "number");\n' \
    "$major" "$minor" "$patch" "$((major * 10000 + minor * 100 + patch))" >"$work/version.cpp"
# shellcheck disable=SC2086
"$cxx" -std=c++17 $strict -fsyntax-only -I"$prefix/include" "$work/version.cpp" || fail "zoutversion.h does not say $version"

echo "== client through find_package(zout)"
cmake_client find_package "$prefix" "$lib"

pcdir=""
if command -v pkg-config >/dev/null; then
    pcdir=$lib/pkgconfig
    echo "== client through pkg-config"
    pc_client pkg-config "$pcdir" "$lib"

    echo "== a C++14 client"
    printf '#include <zout/str.h>\nint main() {}\n' >"$work/cxx14.cpp"
    # shellcheck disable=SC2046
    if "$cxx" -std=c++14 "$work/cxx14.cpp" -fsyntax-only $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags zout) \
        >"$work/cxx14.log" 2>&1; then
        fail "a C++14 client compiled"
    fi
    grep -q "need C++17" "$work/cxx14.log" || {
        cat "$work/cxx14.log" >&2
        fail "a C++14 client does not get the clear error first"
    }
else
    skip "pkg-config is not installed (apt-get install -y pkg-config)"
fi
echo "== the older include form"
compat_clients install "$pcdir" "$prefix"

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

missing=""
for tool in dpkg-buildpackage dh lintian go-md2man; do
    command -v "$tool" >/dev/null || missing="$missing $tool"
done
if [ -n "$sanitize" ]; then
    echo "== the Debian packages are checked by the unsanitised build's run"
elif [ -n "$missing" ]; then
    skip "the Debian packages need${missing} (apt-get install -y dpkg-dev debhelper lintian go-md2man)"
else
    echo "== dpkg-buildpackage on a copy of the sources"
    debs=$work/debs
    mkdir -p "$debs/zout"
    tar -C "$src" --exclude-vcs --exclude='./build*' --exclude='./obj-*' -cf - . | tar -C "$debs/zout" -xf -
    (cd "$debs/zout" && DEB_BUILD_OPTIONS="parallel=4" dpkg-buildpackage -b -us -uc) >"$work/dpkg-buildpackage.log" 2>&1 || {
        tail -40 "$work/dpkg-buildpackage.log" >&2
        fail "dpkg-buildpackage"
    }
    arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    deb() { ls "$debs/$1"_*.deb 2>/dev/null || fail "no package $1"; }
    runtime=$(deb "$runtimePackage")
    dev=$(deb libzout-dev)
    tools=$(deb zoini)
    dbgsym=("$(deb "$runtimePackage-dbgsym")" "$(deb zoini-dbgsym)")

    echo "== lintian -EvIL +pedantic"
    lintian -EvIL +pedantic --fail-on error,warning "$debs"/zout_*.changes >"$work/lintian.log" 2>&1 || {
        cat "$work/lintian.log" >&2
        fail "lintian found errors or warnings"
    }
    # Any other tag has its one-line reason in docs/install.md.
    while read -r kind package tag _; do
        grep -q "\`$tag\`" "$src/docs/install.md" || fail "lintian: $kind $package $tag, with no reason in docs/install.md"
        echo "   $kind $package $tag (docs/install.md says why)"
    done < <(grep -E '^[IPX]: ' "$work/lintian.log")

    echo "== package fields"
    for p in "$runtime" "$dev" "$tools"; do
        name=$(dpkg-deb -f "$p" Package)
        [ "$(dpkg-deb -f "$p" Version)" = "$version" ] || fail "$name is not version $version"
        grep -qE '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' <<<"$(dpkg-deb -f "$p" Maintainer)" || fail "$name: Maintainer is not 'Name <address>'"
        files=$(dpkg-deb -c "$p")
        grep -q "usr/share/doc/$name/copyright" <<<"$files" || fail "$name has no copyright file"
        grep -q "usr/share/doc/$name/changelog" <<<"$files" || fail "$name has no changelog"
    done
    [ "$(dpkg-deb -f "$runtime" Multi-Arch)" = same ] || fail "$runtimePackage is not Multi-Arch: same"
    [ "$(dpkg-deb -f "$dev" Multi-Arch)" = same ] || fail "libzout-dev is not Multi-Arch: same"
    [ "$(dpkg-deb -f "$tools" Multi-Arch)" = foreign ] || fail "zoini is not Multi-Arch: foreign"
    grep -q "libstdc++" <<<"$(dpkg-deb -f "$runtime" Depends)" || fail "$runtimePackage does not depend on the C++ runtime"
    grep -q "$runtimePackage (= $version)" <<<"$(dpkg-deb -f "$dev" Depends)" || fail "libzout-dev does not depend on $runtimePackage $version"
    toolDepends=$(dpkg-deb -f "$tools" Depends)
    grep -q "libc6" <<<"$toolDepends" || fail "zoini does not depend on libc6: $toolDepends"
    grep -q "$runtimePackage (>= $version)" <<<"$toolDepends" || fail "zoini does not depend on $runtimePackage >= $version: $toolDepends"
    grep -q "usr/lib/$arch/$soname" <<<"$(dpkg-deb -c "$runtime")" || fail "$runtimePackage lacks usr/lib/$arch/$soname"
    grep -q "usr/share/man/man1/zoini.1" <<<"$(dpkg-deb -c "$tools")" || fail "zoini lacks its manual page"
    grep -q "usr/share/bash-completion/completions/zoini" <<<"$(dpkg-deb -c "$tools")" ||
        fail "zoini lacks its bash completion"
    [ "$(dpkg-deb -f "$runtime" Description)" != "$(dpkg-deb -f "$tools" Description)" ] || fail "zoini has the library's description"

    echo "== dpkg --install into a scratch root"
    root=$work/root
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status"
    quiet "$work/dpkg.log" "dpkg --install" dpkg --root="$root" --log=/dev/null --force-not-root --force-depends \
        --install "$runtime" "$dev" "$tools" "${dbgsym[@]}"
    for name in "$runtimePackage" libzout-dev zoini; do
        grep -q "^Status: install ok installed" <<<"$(dpkg --root="$root" -s "$name")" || fail "$name is not installed in the scratch root"
    done
    packaged=$root/usr/lib/$arch/$soname
    ! grep -q '\.debug_info' <<<"$(readelf -S "$packaged")" || fail "the packaged library is not stripped"
    buildId=$(readelf -n "$packaged" | sed -n 's/.*Build ID: *//p')
    [ -f "$root/usr/lib/debug/.build-id/${buildId:0:2}/${buildId:2}.debug" ] || fail "$runtimePackage-dbgsym lacks the library's symbols"
    grep -q '^prefix=/usr$' "$root/usr/lib/$arch/pkgconfig/zout.pc" || fail "the packaged zout.pc does not name /usr"
    LD_LIBRARY_PATH="$root/usr/lib/$arch" "$root/usr/bin/zoini" --version >/dev/null || fail "the packaged zoini does not run"

    echo "== clients against the packages"
    cmake_client deb-find_package "$root/usr" "$root/usr/lib/$arch"
    pcdir=""
    if command -v pkg-config >/dev/null; then
        pcdir=$root/usr/lib/$arch/pkgconfig
        pc_client deb-pkg-config "$pcdir" "$root/usr/lib/$arch" "$root"
    fi
    compat_clients deb "$pcdir" /usr "$root"
fi

if [ -n "$skipped" ]; then
    echo "== installed package works; skipped${skipped}"
    exit 77
fi
echo "== installed package works"
