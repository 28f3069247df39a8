#!/usr/bin/env bash
# Builds the library and runs the example host; arguments are passed on to it.
# VERNITH_JOBS sets the number of build jobs (default: all cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build/release" -j "${VERNITH_JOBS:-$(nproc 2>/dev/null || echo 4)}" --target vernith_example
"$root/build/release/bin/vernith_example" "$@"
