// The benchmark program's entry. Without options of its own it runs the benchmarks as any
// Google Benchmark program does. scripts/bench.sh uses its two other modes:
//
//   --vernith_rounds=N            each selected job's library and baseline benchmarks in turn,
//                                 N rounds (after one warm-up round that is not reported), so
//                                 that the ratio of each round compares two runs made side by
//                                 side under the same conditions;
//   --vernith_count_iterations=N  for the instruction counts under callgrind: each benchmark
//                                 runs N iterations once uninstrumented as a warm-up, then N
//                                 iterations instrumented, and the counts are dumped under
//                                 "<job>/<side>";
//   --vernith_results=PATH        one JSON object a line for every run of those modes: job,
//                                 side, phase, round, iterations, CPU and real seconds per
//                                 iteration, error and counters.
//
// --benchmark_filter selects the jobs: a job runs when either of its benchmarks matches.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"

namespace {

using qel::bench::CJob;

struct COptions {
    int rounds = 0;
    int countIterations = 0;
    std::string results;
};

// Takes this program's own options out of the argument list, leaving the others for
// Google Benchmark; false when one of them has no valid value.
bool TakeOptions(int& argc, char** argv, COptions& options) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto value = [&argument](const char* prefix, std::string& text) {
            const std::string start = std::string(prefix) + "=";
            if (argument.compare(0, start.size(), start) != 0) return false;
            text = argument.substr(start.size());
            return true;
        };
        std::string text;
        if (value("--vernith_rounds", text)) {
            options.rounds = std::atoi(text.c_str());
            if (options.rounds < 1) return false;
        } else if (value("--vernith_count_iterations", text)) {
            options.countIterations = std::atoi(text.c_str());
            if (options.countIterations < 1) return false;
        } else if (value("--vernith_results", text)) {
            options.results = text;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

// Google Benchmark's reading of the filter: a regular expression searched in the name, all
// for an empty filter or "all", and a leading '-' for those that do not match.
bool Selected(const CJob& job, const std::string& filter) {
    if (filter.empty() || filter == "all") return true;
    const bool negative = filter[0] == '-';
    const std::regex pattern(negative ? filter.substr(1) : filter);
    const bool matches = std::regex_search(job.name + "/library", pattern) ||
                         std::regex_search(job.name + "/baseline", pattern);
    return matches != negative;
}

std::string JsonText(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// The console report, with the context printed once for all the runs, and each run's
// figures written to the results file under the job, side, phase and round being run.
class CRecordingReporter : public benchmark::ConsoleReporter {
public:
    explicit CRecordingReporter(std::ofstream* results) : m_results(results) {}

    void Start(const std::string& job, const std::string& side, const char* phase, int round) {
        m_job = job;
        m_side = side;
        m_phase = phase;
        m_round = round;
    }

    bool Failed() const { return m_failed; }

    bool ReportContext(const Context& context) override {
        if (m_contextShown) return true;
        m_contextShown = true;
        return ConsoleReporter::ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            if (run.error_occurred) m_failed = true;
            if (!m_results) continue;
            const double iterations = run.iterations > 0 ? static_cast<double>(run.iterations) : 1.0;
            char times[128];
            std::snprintf(times, sizeof times, "\"cpu_seconds\": %.9g, \"real_seconds\": %.9g",
                          run.cpu_accumulated_time / iterations, run.real_accumulated_time / iterations);
            std::string counters;
            for (const auto& counter : run.counters) {
                char number[64];
                std::snprintf(number, sizeof number, "%.9g", counter.second.value);
                counters += (counters.empty() ? "" : ", ") + JsonText(counter.first) + ": " + number;
            }
            *m_results << "{\"job\": " << JsonText(m_job) << ", \"side\": " << JsonText(m_side)
                       << ", \"phase\": " << JsonText(m_phase) << ", \"round\": " << m_round
                       << ", \"iterations\": " << run.iterations << ", " << times
                       << ", \"error\": " << JsonText(run.error_occurred ? run.error_message : std::string())
                       << ", \"counters\": {" << counters << "}}" << std::endl;
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::ofstream* m_results;
    std::string m_job;
    std::string m_side;
    std::string m_phase;
    int m_round = 0;
    bool m_contextShown = false;
    bool m_failed = false;
};

// Runs one of the job's two benchmarks; false when nothing matched its name.
bool RunSide(CRecordingReporter& reporter, const CJob& job, const std::string& side, const char* phase, int round) {
    reporter.Start(job.name, side, phase, round);
    // A fixed iteration count adds "/iterations:N" to the name.
    return benchmark::RunSpecifiedBenchmarks(&reporter, nullptr, "^" + job.name + "/" + side + "(/|$)") > 0;
}

}  // namespace

int main(int argc, char** argv) {
    COptions options;
    if (!TakeOptions(argc, argv, options)) {
        std::fprintf(stderr, "--vernith_rounds and --vernith_count_iterations take a number of at least 1.\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    if (options.rounds == 0 && options.countIterations == 0) {
        if (options.results.empty()) {
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            return 0;
        }
        options.rounds = 1;
    }

    std::ofstream results;
    if (!options.results.empty()) {
        results.open(options.results, std::ios::trunc);
        if (!results) {
            std::fprintf(stderr, "Cannot write %s.\n", options.results.c_str());
            return 1;
        }
    }
    CRecordingReporter reporter(results.is_open() ? &results : nullptr);
    if (options.countIterations > 0 && !qel::bench::UnderValgrind())
        std::fprintf(stderr, "Not running under callgrind: no instructions are counted.\n");

    const std::string filter = benchmark::GetBenchmarkFilter();
    bool ran = true;
    for (const CJob& job : qel::bench::Jobs()) {
        if (!Selected(job, filter)) continue;
        if (options.countIterations > 0) {
            for (const std::string side : {"library", "baseline"}) {
                benchmark::internal::Benchmark* benchmark = side == "library" ? job.library : job.baseline;
                benchmark->Iterations(options.countIterations);
                ran = RunSide(reporter, job, side, "warm-up", 0) && ran;
                qel::bench::StartInstrumentation();
                ran = RunSide(reporter, job, side, "counted", 1) && ran;
                qel::bench::StopInstrumentation();
                qel::bench::DumpCounts(job.name + "/" + side);
            }
        } else {
            // The warm-up round settles first-run effects (caches, the heap) for both sides.
            for (int round = 0; round <= options.rounds; ++round) {
                const char* phase = round == 0 ? "warm-up" : "timed";
                ran = RunSide(reporter, job, "library", phase, round) && ran;
                ran = RunSide(reporter, job, "baseline", phase, round) && ran;
            }
        }
    }
    benchmark::Shutdown();
    if (!ran) std::fprintf(stderr, "A benchmark of a selected job did not run.\n");
    return ran && !reporter.Failed() ? 0 : 1;
}
