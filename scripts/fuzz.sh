#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in a build folder of their own, then runs each target for a bounded time. Any crash, hang, leak
# or sanitizer report fails the run; the input that caused it is left in the build folder's
# artifacts/<target>/.
#
#   scripts/fuzz.sh [seconds] [target...]
#
# seconds: time per target (default 10); targets: the ones to run (default all).
# Environment: VERNITH_FUZZ_BUILD (build folder, default build/fuzz), VERNITH_FUZZ_TIMEOUT (seconds
# one input may take, default 10), VERNITH_FUZZ_ARGS (more libFuzzer flags, such as
# "-jobs=4 -workers=4" for a long run by hand), VERNITH_JOBS (build jobs, default all cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"

seconds="${1:-10}"
[ $# -gt 0 ] && shift
build="${VERNITH_FUZZ_BUILD:-$root/build/fuzz}"
timeout_per_input="${VERNITH_FUZZ_TIMEOUT:-10}"
read -r -a extra_args <<< "${VERNITH_FUZZ_ARGS:-}"
jobs="${VERNITH_JOBS:-$(nproc 2>/dev/null || echo 4)}"

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVERNITH_FUZZ=ON -DVERNITH_BUILD_TESTS=OFF -DVERNITH_BUILD_EXAMPLES=OFF -DVERNITH_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$jobs"

if [ $# -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets < "$build/fuzz-targets.txt"
fi

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

failed=()
for target in "${targets[@]}"; do
    binary="$build/bin/fuzz_$target"
    [ -x "$binary" ] || { echo "fuzz: no target $target" >&2; exit 2; }
    # New inputs go to the build folder's corpus; the committed seeds and regression inputs
    # are only read.
    work="$build/corpus/$target"
    logs="$build/logs/$target"
    artifacts="$build/artifacts/$target"
    mkdir -p "$work" "$artifacts"
    rm -rf "$logs" && mkdir -p "$logs"
    corpora=("$work" "$root/fuzz/corpus/$target")
    [ -d "$root/fuzz/regressions/$target" ] && corpora+=("$root/fuzz/regressions/$target")
    options=(-max_total_time="$seconds" -timeout="$timeout_per_input" -rss_limit_mb=2048
             -print_final_stats=1 -artifact_prefix="$artifacts/")
    [ -f "$root/fuzz/dict/$target.dict" ] && options+=(-dict="$root/fuzz/dict/$target.dict")

    echo "fuzz: $target for ${seconds}s"
    status=0
    # Jobs write their own fuzz-N.log files into the current folder.
    (cd "$logs" && "$binary" "${options[@]}" "${extra_args[@]}" "${corpora[@]}" > "$logs/main.log" 2>&1) || status=$?
    # A job's failure does not always reach the exit status, so the logs are read as well.
    if [ "$status" -ne 0 ] || grep -qE '==[0-9]+==ERROR|runtime error:|SUMMARY: |Test unit written|libFuzzer: (deadly|timeout|out-of-memory)' "$logs"/*.log; then
        echo "fuzz: $target FAILED (exit $status); log in $logs, inputs in $artifacts" >&2
        grep -hE -A30 '==[0-9]+==ERROR|runtime error:|libFuzzer: ' "$logs"/*.log | head -60 >&2 || true
        failed+=("$target")
        continue
    fi
    # With jobs, main.log repeats what each job wrote to its own log.
    stats=("$logs"/main.log)
    compgen -G "$logs/fuzz-*.log" > /dev/null && stats=("$logs"/fuzz-*.log)
    runs="$(grep -h 'stat::number_of_executed_units' "${stats[@]}" | awk '{sum += $2} END {print sum + 0}')"
    echo "fuzz: $target clean, $runs inputs"
done

passed=$(( ${#targets[@]} - ${#failed[@]} ))
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: failed targets: ${failed[*]}" >&2
    echo "fuzz: $passed passed, ${#failed[@]} failed"
    exit 1
fi
echo "fuzz: $passed passed, 0 failed"
