#!/usr/bin/env bash
# Checks the library as hosts get it, from a build folder (default build/release):
# - the shared library exports none of the classes it keeps to itself;
# - installed into a temporary prefix, a host built against that installation alone, once
#   through find_package(Vernith) and once through pkg-config, starts the library on a copy
#   of the sample root, makes a material and saves the user library;
# - installed Debian-style (prefix /usr, a multiarch libdir such as lib/x86_64-linux-gnu,
#   staged with DESTDIR), the same host built as C++20 through pkg-config does the same.
#   The libdir is fixed when a build is configured, so this installation comes from a second
#   build of the libraries alone, unoptimised, in a temporary folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
jobs="${VERNITH_JOBS:-$(nproc 2>/dev/null || echo 4)}"

# Classes of the library's own code that are not part of its interface: every class that a
# header under src/ defines, and the file-system layer.
classes="$(grep -rhoE '^(class|struct) C[A-Za-z0-9]+( final)? *(:|\{)' "$root/src" --include='*.h' |
    awk '{print $2}' | sort -u | paste -sd'|' -)"
unexported="qel::(${classes:+($classes)::|}files::)"
if nm -D --defined-only "$build/lib/libVernith.so" | c++filt | grep -E "$unexported"; then
    echo "libVernith exports symbols of unexported classes (above)" >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > /dev/null

cp -r "$root/sample" "$work/root-cmake"
cmake -S "$root/examples/installed-host" -B "$work/host-cmake" -DCMAKE_PREFIX_PATH="$work/prefix" > /dev/null
cmake --build "$work/host-cmake" -j "$jobs" > /dev/null
"$work/host-cmake/host" "$work/root-cmake"

# Builds the example host through the pkg-config file of an installation and runs it on a
# copy of the sample root: host_through_pkg_config <installation> <name> [compiler flags].
host_through_pkg_config() {
    local installation="$1" name="$2"; shift 2
    local pcdir
    pcdir="$(find "$installation" -name vernith.pc -printf '%h\n' | head -1)"
    cp -r "$root/sample" "$work/root-$name"
    # shellcheck disable=SC2046
    g++ "$@" -o "$work/host-$name" "$root/examples/installed-host/host.cpp" \
        $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs vernith)
    "$work/host-$name" "$work/root-$name"
}

host_through_pkg_config "$work/prefix" pc

multiarch="lib/$(g++ -print-multiarch)"
cmake -S "$root" -B "$work/build-multiarch" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_INSTALL_LIBDIR="$multiarch" -DVERNITH_BUILD_TESTS=OFF -DVERNITH_BUILD_EXAMPLES=OFF \
    -DVERNITH_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build "$work/build-multiarch" -j "$jobs" > /dev/null
DESTDIR="$work/debian" cmake --install "$work/build-multiarch" > /dev/null
test -f "$work/debian/usr/$multiarch/pkgconfig/vernith.pc"
# The standard the host asks for is the one it is built with: the header below stops a
# build that the package's flags turned into another standard.
printf '%s\n' 'static_assert(__cplusplus == 202002L, "the host is built as C++20");' > "$work/cxx20.h"
host_through_pkg_config "$work/debian" cxx20 -std=c++20 -include "$work/cxx20.h"
echo "The installed package serves the three hosts."
