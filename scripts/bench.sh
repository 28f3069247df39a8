#!/usr/bin/env bash
# Builds the benchmarks in build/release (as run-tests.sh builds it) and measures each job
# against its raw baseline in two ways, printing one table:
#
# - Times: the job's library and baseline benchmarks run in turn in one process (library,
#   baseline, library, baseline, ...), after one warm-up round that is not reported, pinned
#   to one core with taskset where it is present and allowed. Every run is short and starts
#   with warm-up iterations of its own, so that each round's two runs are made close together
#   and both in a settled state. Each round gives one ratio library / baseline of CPU times
#   per iteration; the table shows the median and the spread (lowest-highest) of those
#   ratios over the rounds, and the median times of both sides.
# - Instructions, when valgrind is present: each job runs in its own process under callgrind
#   (processes of different jobs side by side), each benchmark a fixed number of iterations.
#   Only the measured calls are counted: setup and input generation run uninstrumented, and
#   the benchmarks switch the count off around their unmeasured steps. Each benchmark first
#   runs once uncounted as a warm-up. These counts barely move from run to run (a few hundred
#   instructions in hundreds of millions).
#
# The material job also gets a line with its time per material and the programs it made.
# Generated inputs live in a temporary folder that is removed afterwards.
#
#     scripts/bench.sh [benchmark options]     e.g. --benchmark_filter=read_library_file
#
# The options go to every run of the benchmark program; a filter selects whole jobs (a job
# runs when either of its benchmarks matches). Settings:
#
#   VERNITH_BENCH_ROUNDS           rounds of library and baseline per job (default 11)
#   VERNITH_BENCH_MIN_TIME         seconds each benchmark is timed at least in a round
#                                  (default 0.1; an iteration longer than that is timed alone)
#   VERNITH_BENCH_WARMUP_TIME      seconds of untimed iterations before each timed run
#                                  (default 0.05; at least one iteration)
#   VERNITH_BENCH_CPU              the core to pin the timed runs to (default: the highest
#                                  core this shell may use); "none" runs them unpinned
#   VERNITH_BENCH_VALGRIND         0 skips the instruction counts (default 1; skipped anyway
#                                  without valgrind)
#   VERNITH_BENCH_COUNT_ITERATIONS iterations of each benchmark under callgrind (default 2)
#   VERNITH_BENCH_BUILD_DIR        the build folder (default build/release)
#   VERNITH_JOBS                   build jobs, and callgrind processes side by side (default:
#                                  all cores)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"

jobs="${VERNITH_JOBS:-$(nproc 2>/dev/null || echo 4)}"
build="${VERNITH_BENCH_BUILD_DIR:-$root/build/release}"
rounds="${VERNITH_BENCH_ROUNDS:-11}"
min_time="${VERNITH_BENCH_MIN_TIME:-0.1}"
warmup_time="${VERNITH_BENCH_WARMUP_TIME:-0.05}"
count_iterations="${VERNITH_BENCH_COUNT_ITERATIONS:-2}"
use_valgrind="${VERNITH_BENCH_VALGRIND:-1}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j "$jobs" --target vernith_bench
bench="$build/bin/vernith_bench"

work="$(mktemp -d "${TMPDIR:-/tmp}/vernith-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp" "$work/callgrind"

# Pinning: the chosen core, when taskset exists and may use it; otherwise unpinned.
pin=()
cpu="${VERNITH_BENCH_CPU:-}"
if [ "$cpu" != none ] && command -v taskset > /dev/null 2>&1; then
    if [ -z "$cpu" ]; then
        cpu="$(taskset -pc $$ 2> /dev/null | sed 's/.*: *//' | tr ',-' '\n\n' | sort -n | tail -n 1 || true)"
    fi
    if [ -n "$cpu" ] && taskset -c "$cpu" true > /dev/null 2>&1; then pin=(taskset -c "$cpu"); fi
fi
if [ ${#pin[@]} -gt 0 ]; then pinned="pinned to core $cpu"; else pinned="not pinned"; fi

echo "Timing $rounds rounds of each job ($pinned, runs of at least $min_time s after $warmup_time s)..." >&2
status=0
# The benchmarks and the library write their temporary files under TMPDIR.
TMPDIR="$work/tmp" "${pin[@]}" "$bench" --vernith_rounds="$rounds" --vernith_results="$work/times.jsonl" \
    --benchmark_min_time="$min_time" --benchmark_min_warmup_time="$warmup_time" "$@" > "$work/times.log" 2>&1 ||
    status=$?
if [ "$status" -ne 0 ]; then
    echo "The timed runs failed (exit $status):" >&2
    tail -n 20 "$work/times.log" >&2
fi

counted=""
if [ "$use_valgrind" = 0 ]; then
    counted="instruction counts skipped (VERNITH_BENCH_VALGRIND=0)"
elif ! command -v valgrind > /dev/null 2>&1; then
    counted="instruction counts skipped (no valgrind)"
else
    counted="instructions per iteration under callgrind ($count_iterations iterations after a warm-up)"
    echo "Counting instructions under callgrind..." >&2
    job_names="$("$bench" --benchmark_list_tests "$@" | sed -n 's@/\(library\|baseline\)$@@p' | uniq)"
    running=0
    for job in $job_names; do
        if [ "$running" -ge "$jobs" ]; then
            wait -n || status=1
            running=$((running - 1))
        fi
        (
            mkdir -p "$work/tmp-$job"
            if ! TMPDIR="$work/tmp-$job" valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no \
                --callgrind-out-file="$work/callgrind/$job.out" "$bench" --vernith_count_iterations="$count_iterations" \
                --vernith_results="$work/callgrind/$job.jsonl" "$@" --benchmark_filter="^$job/" \
                > "$work/callgrind/$job.log" 2>&1; then
                echo "The callgrind run of $job failed:" >&2
                tail -n 20 "$work/callgrind/$job.log" >&2
                exit 1
            fi
        ) &
        running=$((running + 1))
    done
    while [ "$running" -gt 0 ]; do
        wait -n || status=1
        running=$((running - 1))
    done
fi

python3 - "$work" "$rounds" "$pinned" "$counted" <<'PY' || status=1
import glob
import json
import os
import statistics
import sys

work, rounds, pinned, counted = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]

def records(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]

# Timed runs: per job and side, the figures of each round.
order, timed, failed = [], {}, set()
for entry in records(os.path.join(work, "times.jsonl")):
    job = entry["job"]
    if job not in order:
        order.append(job)
    if entry["error"]:
        print("FAILED: %s/%s: %s" % (job, entry["side"], entry["error"]), file=sys.stderr)
        failed.add(job)
    if entry["phase"] == "timed" and not entry["error"]:
        timed.setdefault((job, entry["side"]), {})[entry["round"]] = entry

# Counted runs: instructions per iteration from the dump made after each counted run.
TRIGGER = "desc: Trigger: Client Request: "
instructions = {}
iterations = {}
for path in glob.glob(os.path.join(work, "callgrind", "*.jsonl")):
    for entry in records(path):
        if entry["phase"] == "counted" and not entry["error"]:
            iterations[(entry["job"], entry["side"])] = entry["iterations"]
        if entry["job"] not in order:
            order.append(entry["job"])
for path in glob.glob(os.path.join(work, "callgrind", "*.out.*")):
    name, total = None, None
    with open(path) as f:
        for line in f:
            if line.startswith(TRIGGER):
                name = line[len(TRIGGER):].strip()
            elif line.startswith("totals:"):
                total = int(line.split()[1])
    if name and total is not None:
        job, _, side = name.rpartition("/")
        if iterations.get((job, side)):
            instructions[(job, side)] = total / iterations[(job, side)]

def show_time(value):
    for unit, factor in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if value >= factor:
            return "%.3g %s" % (value / factor, unit)
    return "%.3g ns" % (value / 1e-9)

def show_count(value):
    for unit, factor in (("G", 1e9), ("M", 1e6), ("k", 1e3)):
        if value >= factor:
            return "%.3g %s" % (value / factor, unit)
    return "%.0f" % value

counting = "skipped" not in counted
rows = [("job", "library median", "baseline median", "ratio median", "ratio spread",
         "library instr", "baseline instr", "instr ratio")]
extras = []
for job in order:
    library = timed.get((job, "library"), {})
    baseline = timed.get((job, "baseline"), {})
    paired = sorted(set(library) & set(baseline))
    row = [job]
    if paired and job not in failed:
        ratios = [library[r]["cpu_seconds"] / baseline[r]["cpu_seconds"] for r in paired]
        row += [show_time(statistics.median(library[r]["cpu_seconds"] for r in paired)),
                show_time(statistics.median(baseline[r]["cpu_seconds"] for r in paired)),
                "%.2f" % statistics.median(ratios), "%.2f-%.2f" % (min(ratios), max(ratios))]
        if "per_material" in library[paired[0]]["counters"]:
            def per_material(side):
                return statistics.median(side[r]["counters"].get("per_material", 0.0) for r in paired)
            last = library[paired[-1]]["counters"]
            extras.append("%s: %s per material (baseline %s), %d programs made, %d programs in use"
                          % (job, show_time(per_material(library)), show_time(per_material(baseline)),
                             int(last.get("programs_made", 0)), int(last.get("programs_used", 0))))
    else:
        row += ["failed", "failed", "-", "-"]
    lib_count, base_count = instructions.get((job, "library")), instructions.get((job, "baseline"))
    if not counting:
        row += ["-", "-", "-"]
    elif lib_count is None or base_count is None:
        row += [show_count(lib_count) if lib_count else "failed", show_count(base_count) if base_count else "failed", "-"]
    else:
        row += [show_count(lib_count), show_count(base_count), "%.2f" % (lib_count / base_count)]
    rows.append(tuple(row))

widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
print()
print("CPU time per iteration, median over %s rounds (%s); ratio = library / baseline per round," % (rounds, pinned))
print("its median and spread (lowest-highest) over the rounds; %s" % counted)
for k, row in enumerate(rows):
    print("  ".join([row[0].ljust(widths[0])] + [row[i].rjust(widths[i]) for i in range(1, len(row))]))
    if k == 0:
        print("  ".join("-" * w for w in widths))
for line in extras:
    print(line)
broken = failed or any(row[1] == "failed" or "failed" in row[5:] for row in rows[1:])
sys.exit(1 if broken else 0)
PY
exit "$status"
