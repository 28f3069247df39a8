/*
 * Prepares the inputs the benchmarks share, keeps the list of jobs and controls what callgrind
 * counts. The inputs are made on demand through function-local statics: the first request for the
 * manager copies the sample root, which in turn creates the work folder. Jobs are added by
 * initialisers in the benchmark sources and read by the runner from main. Counting has two levels:
 * the runner switches instrumentation around a whole run, while CMeasuredCalls toggles collection
 * inside it, with one flag remembering the current state.
 */
#include "BenchSupport.h"

#include <cstdio>
#include <fstream>

#include <boost/filesystem.hpp>

// Callgrind's client requests: a few instructions that do nothing outside valgrind. The
// benchmarks still build without the header, and then count nothing.
#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VERNITH_BENCH_HAS_CALLGRIND 1
#endif
#endif

#include <kernou/StringTrans.h>

#include "CAppearanceInstance.h"
#include "CAppearanceParser.h"
#include "CAppearanceTemplate.h"

namespace qel {
namespace bench {

namespace fs = boost::filesystem;

namespace {

// Owns the work folder and removes it at exit.
class CWorkFolder {
public:
    // Each % in the pattern becomes a random hexadecimal digit, so programs running at the same
    // time get separate folders. The text is stored because Text returns a reference to it.
    CWorkFolder() {
        m_path = fs::temp_directory_path() / fs::unique_path("vernith-bench-%%%%-%%%%-%%%%");
        fs::create_directories(m_path);
        m_text = m_path.string();
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~CWorkFolder() {
        boost::system::error_code error;
        fs::remove_all(m_path, error);
    }
    // A copy would remove the folder while the other object still uses it.
    CWorkFolder(const CWorkFolder&) = delete;
    CWorkFolder& operator=(const CWorkFolder&) = delete;

    const std::string& Text() const { return m_text; }

private:
    fs::path m_path;
    std::string m_text;
};

}  // namespace

// Calls itself for sub-folders and overwrites files already in the target. Entries that are
// neither folders nor regular files are skipped, and a filesystem failure throws.
void CopyFolder(const std::string& from, const std::string& to) {
    fs::create_directories(to);
    for (fs::directory_iterator it(from), end; it != end; ++it) {
        const std::string target = (fs::path(to) / it->path().filename()).string();
        if (fs::is_directory(it->status()))
            CopyFolder(it->path().string(), target);
        else if (fs::is_regular_file(it->status()))
            fs::copy_file(it->path(), target, fs::copy_option::overwrite_if_exists);
    }
}

const std::string& WorkFolder() {
    static const CWorkFolder folder;
    return folder.Text();
}

const std::string& SampleRoot() {
    static const std::string root = [] {
        const std::string copy = WorkFolder() + "/sample";
        CopyFolder(VERNITH_SAMPLE_ROOT, copy);
        return copy;
    }();
    return root;
}

CAppearanceLibraryManager& SampleManager() {
    // Kept for the whole process: its textures and images belong to registries of the
    // rendering core, which may be gone when static objects are destroyed at exit.
    static CAppearanceLibraryManager* const manager = [] {
        auto* started = new CAppearanceLibraryManager();
        if (!started->Initialize(SampleRoot(), GLSL)) std::fprintf(stderr, "The sample root did not start up.\n");
        return started;
    }();
    // Binding is what the parser's constructor does; the object itself holds nothing.
    const CAppearanceParser binding(manager);
    (void)binding;
    return *manager;
}

const std::vector<std::string>& TexturedCategories() {
    static const std::vector<std::string> categories{"Generic", "Glass", "Metal"};
    return categories;
}

// The values depend on the index alone, so repeated calls make the same data. An appearance that
// cannot be created is skipped, and the library then holds fewer than count.
std::shared_ptr<CAppearanceLibrary> MakeLibrary(CAppearanceLibraryManager& manager, int count) {
    static const char* const kTextures[] = {"oak.png", "brushed_steel.png", "tiles_normal.png"};
    auto library = std::make_shared<CAppearanceLibrary>();
    library->SetName("Benchmark Library");
    library->SetId("Benchmark Library");
    const std::vector<std::string>& categories = TexturedCategories();
    for (int i = 0; i < count; ++i) {
        // Category and texture both follow i % 3: for i = 4 the remainder is 1, giving "Glass"
        // with brushed_steel.png and the id "bench-00004".
        const std::string& category = categories[static_cast<std::size_t>(i) % categories.size()];
        char id[32];
        std::snprintf(id, sizeof id, "bench-%05d", i);
        const std::shared_ptr<CAppearanceInstance> instance =
            manager.CreateAppearanceInstance(manager.FindTemplate(category), id);
        if (!instance) continue;
        // Repeats every 100 appearances, from 0 to 0.99: i = 250 gives 0.5. The shininess below
        // repeats every 64, from 8 to 71, so i = 250 gives 8 + 58 = 66.
        const float shade = static_cast<float>(i % 100) / 100.0f;
        instance->SetName("Material " + std::to_string(i));
        instance->SetDiffuse(CVec4<float>(shade, 0.5f, 1.0f - shade, 1.0f));
        instance->SetShininess(8.0f + static_cast<float>(i % 64));
        if (const std::shared_ptr<CAppearanceInstance> texture = instance->GetDiffuseTexture())
            texture->SetTextureFile(kTextures[i % 3]);
        library->AddInstance(instance);
    }
    return library;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    in.seekg(0, std::ios::end);
    // tellg gives -1 on failure, so the test below covers that as well as an empty file.
    const std::streamoff size = in.tellg();
    if (size <= 0) return std::string();
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0, std::ios::beg);
    in.read(&bytes[0], size);
    return in ? bytes : std::string();
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    boost::system::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a write that fails this late still shows in the
    // result. A folder that could not be created shows as well, since the file then does not open.
    out.close();
    return static_cast<bool>(out);
}

std::wstring Wide(const std::string& text) {
    return GStdStringTrans::StringToWString(text);
}

void Fail(benchmark::State& state, const std::string& message) {
    state.SkipWithError(message.c_str());
}

namespace {

// A local static exists from its first use, so registering works whatever order the source files'
// initialisers run in.
std::vector<CJob>& JobList() {
    static std::vector<CJob> jobs;
    return jobs;
}

// Whether callgrind collects now; its request only toggles, so the state is kept here.
bool g_collecting = false;

// Asking for the current state does nothing. If a loop body ends while paused, the destructor's
// Collect(false) therefore does not toggle collection back on.
void Collect(bool on) {
    if (on == g_collecting) return;
    g_collecting = on;
#ifdef VERNITH_BENCH_HAS_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
}

}  // namespace

int RegisterJob(const std::string& name, void (*library)(benchmark::State&), void (*baseline)(benchmark::State&)) {
    CJob job;
    job.name = name;
    job.library = benchmark::RegisterBenchmark((name + "/library").c_str(), library)->Unit(benchmark::kMillisecond);
    job.baseline = benchmark::RegisterBenchmark((name + "/baseline").c_str(), baseline)->Unit(benchmark::kMillisecond);
    JobList().push_back(job);
    return static_cast<int>(JobList().size());
}

const std::vector<CJob>& Jobs() {
    return JobList();
}

CMeasuredCalls::CMeasuredCalls(benchmark::State& state) : m_state(state) {
    Collect(true);
}

CMeasuredCalls::~CMeasuredCalls() {
    Collect(false);
}

// The count stops before the timer does and starts after it, so that neither counts the
// timer's own calls.
void CMeasuredCalls::Pause() {
    Collect(false);
    m_state.PauseTiming();
}

void CMeasuredCalls::Resume() {
    m_state.ResumeTiming();
    Collect(true);
}

bool UnderValgrind() {
#ifdef VERNITH_BENCH_HAS_CALLGRIND
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

void StartInstrumentation() {
#ifdef VERNITH_BENCH_HAS_CALLGRIND
    CALLGRIND_START_INSTRUMENTATION;
#endif
}

void StopInstrumentation() {
#ifdef VERNITH_BENCH_HAS_CALLGRIND
    CALLGRIND_STOP_INSTRUMENTATION;
#endif
}

void DumpCounts(const std::string& name) {
#ifdef VERNITH_BENCH_HAS_CALLGRIND
    // The dump also resets the counters to zero, so the next one starts afresh.
    CALLGRIND_DUMP_STATS_AT(name.c_str());
#else
    (void)name;
#endif
}

}  // namespace bench
}  // namespace qel
