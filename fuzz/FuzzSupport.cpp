/*
 * Gives fuzz targets a scratch folder, a library manager started on a copy of the sample root, and
 * a comparison that aborts on a difference. Folder and manager are made on first use and kept
 * through static pointers; an exit handler removes the folder. Input files and sample copies are
 * written beneath it, so the original samples stay unchanged.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <boost/filesystem.hpp>

#include <kernou/LogManager.h>

#include "CAppearanceLibraryManager.h"
#include "CAppearanceParser.h"

namespace qel {
namespace fuzz {

namespace fs = boost::filesystem;

void ExpectSameOutcome(const std::string& what, const std::string& reader, const std::string& reference) {
    if (reader == reference) return;
    std::fprintf(stderr, "%s: the reader and the plain steps disagree\nreader:    %s\nreference: %s\n", what.c_str(),
                 reader.c_str(), reference.c_str());
    // Aborting makes the mismatch a crash, which a fuzzer reports along with the input that led to
    // it.
    std::abort();
}

void SilenceLog() {
    CSingleton<CLogManager>::GetInstance()->SetSink([](const std::string&, CLogManager::EnLogLevel) {});
}

namespace {

void RemoveScratchFolder() {
    boost::system::error_code ignored;
    fs::remove_all(ScratchFolder(), ignored);
}

}  // namespace

const std::string& ScratchFolder() {
    // Never destroyed: the exit handler that removes the folder runs after the destructors
    // of statics made later than it was registered.
    static const std::string* const folder = [] {
        const fs::path path = fs::temp_directory_path() / fs::unique_path("vernith-fuzz-%%%%-%%%%-%%%%");
        fs::create_directories(path / "tmp");
        // Set only after the path was taken from the old temporary directory; later temporary
        // files of the process land in tmp, where ClearTemporaryFolder finds them.
        setenv("TMPDIR", (path / "tmp").string().c_str(), 1);
        std::atexit(&RemoveScratchFolder);
        return new std::string(path.string());
    }();
    return *folder;
}

std::string WriteInput(const uint8_t* data, size_t size, const std::string& name) {
    const std::string path = ScratchFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    // Tested after close, so that a failure while flushing is noticed too.
    if (!out) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
    return path;
}

std::string SampleRoot() {
    return ScratchFolder() + "/root";
}

namespace {

void CopyFolder(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (fs::recursive_directory_iterator it(from), end; it != end; ++it) {
        // The path relative to the source is rebuilt under the target: from/a/b.png goes to
        // to/a/b.png.
        const fs::path target = to / fs::relative(it->path(), from);
        if (fs::is_directory(it->path()))
            fs::create_directories(target);
        else
            fs::copy_file(it->path(), target, fs::copy_option::overwrite_if_exists);
    }
}

}  // namespace

void CopySampleFolder(const std::string& relative, const std::string& target) {
    CopyFolder(fs::path(VERNITH_SAMPLE_ROOT) / relative, fs::path(ScratchFolder()) / target);
}

void ClearTemporaryFolder(unsigned every) {
    static unsigned calls = 0;
    // With every = 100 the calls 100, 200 and so on clear the folder. Zero is not allowed, as it
    // would divide by zero.
    if (++calls % every != 0) return;
    const fs::path folder = fs::path(ScratchFolder()) / "tmp";
    boost::system::error_code ignored;
    for (fs::directory_iterator it(folder, ignored), end; it != end; it.increment(ignored)) fs::remove_all(it->path(), ignored);
}

CAppearanceLibraryManager& SampleManager() {
    // Held until exit and never destroyed, so that no target sees the manager go while a
    // static of the library still points at it.
    static CAppearanceLibraryManager* const manager = [] {
        SilenceLog();
        // The copy must be complete before Initialize reads it.
        CopyFolder(VERNITH_SAMPLE_ROOT, SampleRoot());
        auto* started = new CAppearanceLibraryManager();
        if (!started->Initialize(SampleRoot(), EnShaderLanguage(0))) {
            std::fprintf(stderr, "fuzz: the library manager does not start on %s\n", SampleRoot().c_str());
            std::abort();
        }
        return started;
    }();
    // Runs on each call, not just the first, and the object is gone on return; only what its
    // constructor does with the manager matters.
    CAppearanceParser bind(manager);
    return *manager;
}

}  // namespace fuzz
}  // namespace qel
