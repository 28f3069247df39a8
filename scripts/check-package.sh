#!/usr/bin/env bash
# Checks the library as hosts get it, from a build folder (default build/release):
# - the shared library exports none of the classes it keeps to itself;
# - installed into a temporary prefix, a host built against that installation alone, once
#   through find_package(Vernith) and once through pkg-config, starts the library on a copy
#   of the sample root, makes a material and saves the user library.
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

cp -r "$root/sample" "$work/root-pc"
libdir="$(find "$work/prefix" -name vernith.pc -printf '%h\n' | head -1)"
# shellcheck disable=SC2046
g++ -o "$work/host-pc" "$root/examples/installed-host/host.cpp" $(PKG_CONFIG_PATH="$libdir" pkg-config --cflags --libs vernith)
"$work/host-pc" "$work/root-pc"
echo "The installed package serves both hosts."
