#!/usr/bin/env bash
# Builds the benchmarks in build/release (as run-tests.sh builds it), runs each job beside its
# raw baseline and prints one table: the library's time, the baseline's time and their ratio,
# with the extra figures of the material job. Generated inputs live in a temporary folder
# that is removed afterwards.
#
#     scripts/bench.sh [benchmark options]     e.g. --benchmark_filter=read_library_file
#
# VERNITH_BENCH_REPETITIONS (default 3) sets how often each benchmark runs; the table shows
# the median. VERNITH_BENCH_BUILD_DIR builds elsewhere than build/release. VERNITH_JOBS sets
# the number of build jobs (default: all cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"

jobs="${VERNITH_JOBS:-$(nproc 2>/dev/null || echo 4)}"
build="${VERNITH_BENCH_BUILD_DIR:-$root/build/release}"
repetitions="${VERNITH_BENCH_REPETITIONS:-3}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j "$jobs" --target vernith_bench

work="$(mktemp -d "${TMPDIR:-/tmp}/vernith-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"

# The benchmarks and the library write their temporary files under TMPDIR.
TMPDIR="$work/tmp" "$build/bin/vernith_bench" \
    --benchmark_repetitions="$repetitions" --benchmark_display_aggregates_only=true \
    --benchmark_out="$work/results.json" --benchmark_out_format=json "$@"

python3 - "$work/results.json" <<'PY'
import json
import sys

with open(sys.argv[1]) as f:
    results = json.load(f)["benchmarks"]

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}

# The median of repeated runs, or the one run there is.
order, medians, singles, failed = [], {}, {}, set()
for entry in results:
    name = entry.get("run_name", entry["name"])
    if name not in order:
        order.append(name)
    if entry.get("error_occurred"):
        print("FAILED: %s: %s" % (name, entry.get("error_message", "")), file=sys.stderr)
        failed.add(name)
    elif entry.get("run_type") == "aggregate":
        if entry.get("aggregate_name") == "median":
            medians[name] = entry
    else:
        singles.setdefault(name, entry)

def pick(name):
    return None if name in failed else medians.get(name) or singles.get(name)

def seconds(entry):
    return entry["cpu_time"] * UNITS[entry["time_unit"]]

def show(value):
    for unit, factor in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if value >= factor:
            return "%.3g %s" % (value / factor, unit)
    return "%.3g ns" % (value / 1e-9)

jobs = []
for name in order:
    job, _, side = name.rpartition("/")
    if job and job not in jobs:
        jobs.append(job)

rows = [("benchmark", "library", "baseline", "ratio")]
extras = []
for job in jobs:
    library = pick(job + "/library")
    baseline = pick(job + "/baseline")
    if not library or not baseline:
        rows.append((job, "failed" if not library else show(seconds(library)),
                     "failed" if not baseline else show(seconds(baseline)), "-"))
        continue
    rows.append((job, show(seconds(library)), show(seconds(baseline)),
                 "%.2f" % (seconds(library) / seconds(baseline))))
    if "per_material" in library:
        extras.append("%s: %s per material (baseline %s), %d programs made, %d programs in use"
                      % (job, show(library["per_material"]), show(baseline.get("per_material", 0.0)),
                         int(library.get("programs_made", 0)), int(library.get("programs_used", 0))))

widths = [max(len(row[i]) for row in rows) for i in range(4)]
print()
print("CPU time per run, median of the repetitions; ratio = library / baseline")
for k, row in enumerate(rows):
    print("  ".join([row[0].ljust(widths[0])] + [row[i].rjust(widths[i]) for i in range(1, 4)]))
    if k == 0:
        print("  ".join("-" * w for w in widths))
for line in extras:
    print(line)
if failed:
    sys.exit(1)
PY
