// Shared inputs of the benchmarks: one temporary folder for everything they generate, the
// sample root copied into it, a library manager started on that copy, and the appearances
// made from its templates.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryManager.h"

namespace qel {
namespace bench {

// The number of appearances in the generated library file and of materials made per run.
const int kAppearanceCount = 10000;

// A fresh folder under the system temporary folder that holds every generated input;
// removed with its content when the program ends.
const std::string& WorkFolder();

// The repository's sample root, copied into the work folder on first use, so that nothing
// a benchmark does can write into the repository.
const std::string& SampleRoot();

// A manager started on the sample root copy (GLSL), made on first use. It is bound for the
// static appearance operations each time it is handed out, since other managers of the
// process bind themselves too.
CAppearanceLibraryManager& SampleManager();

// The sample templates whose appearances carry nested texture appearances.
const std::vector<std::string>& TexturedCategories();

// count appearances over the textured templates, each with its own name, colours and a
// diffuse texture file, in a library named "Benchmark Library".
std::shared_ptr<CAppearanceLibrary> MakeLibrary(CAppearanceLibraryManager& manager, int count);

// Copies the folder with its sub-folders and files into `to`, created when missing.
void CopyFolder(const std::string& from, const std::string& to);

// The whole content of a file read in one go; empty when it cannot be read.
std::string ReadBytes(const std::string& path);
// Writes the bytes to the file, creating its parent folders; false on failure.
bool WriteBytes(const std::string& path, const std::string& bytes);

// UTF-8 and wide texts.
std::wstring Wide(const std::string& text);

// Marks the run as failed with the message; the benchmark loop should stop after it.
void Fail(benchmark::State& state, const std::string& message);

// A job measured against its raw baseline: the benchmarks "<name>/library" and
// "<name>/baseline". The runner in BenchMain.cpp interleaves the two.
struct CJob {
    std::string name;
    benchmark::internal::Benchmark* library;
    benchmark::internal::Benchmark* baseline;
};

// Registers the job's two benchmarks (times in milliseconds); returns the number of jobs so
// far, for a namespace-scope initialiser. Jobs run and are reported in the order registered.
int RegisterJob(const std::string& name, void (*library)(benchmark::State&), void (*baseline)(benchmark::State&));
const std::vector<CJob>& Jobs();

// Marks the calls a benchmark measures, from its construction to its destruction, for the
// instruction counts taken under callgrind; declared first in the body of the benchmark loop,
// so that what the body's objects free at its end is counted too. Pause and Resume stop and
// restart both the timer and the count, around work that is not measured. Outside callgrind
// only the timer is touched.
class CMeasuredCalls {
public:
    explicit CMeasuredCalls(benchmark::State& state);
    ~CMeasuredCalls();
    CMeasuredCalls(const CMeasuredCalls&) = delete;
    CMeasuredCalls& operator=(const CMeasuredCalls&) = delete;

    void Pause();
    void Resume();

private:
    benchmark::State& m_state;
};

// The runner's side of the count: whether the process runs under valgrind, instrumentation
// switched on and off around the counted runs (so that setup runs uninstrumented), and the
// counts since the last dump written under the name. Without valgrind's header, or outside
// valgrind, they do nothing.
bool UnderValgrind();
void StartInstrumentation();
void StopInstrumentation();
void DumpCounts(const std::string& name);

}  // namespace bench
}  // namespace qel
