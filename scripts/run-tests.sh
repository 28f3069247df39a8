#!/usr/bin/env bash
# Builds the project twice, normally and with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs the whole test suite in each build, checks the installed package
# (scripts/check-package.sh), then runs every fuzz target for a few seconds
# (VERNITH_FUZZ_SECONDS, default 5; 0 leaves the fuzz pass out). Any failure or sanitizer
# report fails the run. VERNITH_JOBS sets the number of build and test jobs (default: all cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"

jobs="${VERNITH_JOBS:-$(nproc 2>/dev/null || echo 4)}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# Runs a build's test suite with TMPDIR set to a fresh folder of its own, open to every user
# as /tmp is (some tests read files there as another user). Every test removes what it
# makes, so the suite fails when anything is left in that folder, and lists it.
run_suite() {
    local dir="$1" tmp status=0
    tmp="$(mktemp -d)"
    chmod 1777 "$tmp"
    (cd "$dir" && TMPDIR="$tmp" ctest --output-on-failure -j "$jobs") || status=$?
    if [ -n "$(ls -A "$tmp")" ]; then
        echo "The tests of $dir left these in the temporary folder:" >&2
        (cd "$tmp" && find . -mindepth 1 | sort) >&2
        status=1
    fi
    rm -rf "$tmp"
    return "$status"
}

run_build() {
    local dir="$1"; shift
    cmake -S "$root" -B "$dir" "$@"
    cmake --build "$dir" -j "$jobs"
    run_suite "$dir"
}

run_build "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_build "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DVERNITH_SANITIZE=ON
echo "All tests passed in both builds."

# The library as hosts get it: its exported symbols, and a host built against the installed
# package alone.
"$root/scripts/check-package.sh" "$root/build/release"

fuzz_seconds="${VERNITH_FUZZ_SECONDS:-5}"
if [ "$fuzz_seconds" != "0" ]; then
    "$root/scripts/fuzz.sh" "$fuzz_seconds"
fi
