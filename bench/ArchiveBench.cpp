// An appearance with a 1 MiB texture written to archive bytes and read back, against the
// same work done with libzip and SHA-1 alone: the texture read and digested, both entries
// zipped into memory and read out again, the image digested and written to its temporary
// file.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>
#include <openssl/evp.h>
#include <zip.h>

#include "BenchSupport.h"
#include "CAppearanceInstance.h"
#include "CAppearanceParser.h"

namespace qel {
namespace bench {

namespace {

namespace fs = boost::filesystem;

const std::size_t kTextureSize = 1024 * 1024;

// Gives two lower-case hexadecimal digits a byte, high half first, so SHA-1's 20 bytes make 40
// characters: 0xA7 becomes "a7".
std::string Sha1Hex(const char* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha1(), nullptr);
    EVP_DigestUpdate(context, data, size);
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0F];
    }
    return hex;
}

// A null appearance marks a setup that failed, which ArchiveRoundTrip tests before its loop; json
// is then still empty.
struct CArchiveInput {
    std::string texturePath;
    std::shared_ptr<CAppearanceInstance> appearance;
    // The appearance JSON the archive holds, for the baseline that zips it as it is.
    std::string json;
};

// The first call makes the input, before either benchmark enters its loop, so this work is not
// measured and both sides share one image.
const CArchiveInput& ArchiveInput() {
    static const CArchiveInput input = [] {
        CArchiveInput made;
        // Image files are compressed already: random bytes stand for one.
        std::string texture(kTextureSize, '\0');
        // mt19937 gives the same sequence for the same seed, so the image and its digest do not
        // change between runs.
        std::mt19937 random(20240601u);
        for (char& byte : texture) byte = static_cast<char>(random() & 0xFF);
        made.texturePath = WorkFolder() + "/texture-1mib.png";
        WriteBytes(made.texturePath, texture);

        CAppearanceLibraryManager& manager = SampleManager();
        made.appearance = manager.CreateAppearanceInstance(manager.FindTemplate("Generic"), "archive-appearance");
        // The steps below dereference the diffuse texture, so an appearance without one counts as
        // a failure too. Resetting the pointer lets the caller test both cases as one null.
        if (!made.appearance || !made.appearance->GetDiffuseTexture()) {
            made.appearance.reset();
            return made;
        }
        made.appearance->SetName("Archived");
        made.appearance->GetDiffuseTexture()->SetTextureFile(made.texturePath);
        // The archive's JSON names the texture by the content name of its image.
        const std::shared_ptr<CAppearanceInstance> stored = made.appearance->Clone(made.appearance->GetId());
        stored->GetDiffuseTexture()->SetTextureFile(Sha1Hex(texture.data(), texture.size()));
        made.json = CAppearanceParser::AppearanceToString(stored);
        return made;
    }();
    return input;
}

// The last argument, 0, leaves the bytes owned by the caller. libzip does not copy them and reads
// them when the archive is closed, so the string passed in has to live until zip_close.
void AddEntry(zip_t* archive, const char* name, const std::string& bytes) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
    // The archive takes over the source only when the call succeeds, so a failure releases it
    // here. The entry is then absent, and ReadEntry returns an empty string for it.
    if (index < 0) {
        zip_source_free(source);
        return;
    }
    zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), 0, 0);
}

// The archive of the two entries, zipped into memory.
std::string ZipBytes(const std::string& json, const std::string& texture) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, 0, &error);
    std::string bytes;
    if (archive) {
        // An opened archive owns its source and releases it when closed or discarded. The extra
        // reference keeps the buffer readable after that, and the final zip_source_free gives it
        // back; when the open failed, that same call releases the original reference.
        zip_source_keep(buffer);
        AddEntry(archive, "Appearance.json", json);
        AddEntry(archive, "TextureDiffuse", texture);
        // Closing compresses the entries and writes them to the buffer, so it has to come before
        // the read. A failed close leaves the archive allocated, hence the discard, and the result
        // stays empty.
        if (zip_close(archive) != 0) {
            zip_discard(archive);
        } else if (zip_source_open(buffer) == 0) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            zip_source_stat(buffer, &stat);
            bytes.resize(stat.size);
            zip_source_read(buffer, &bytes[0], stat.size);
            zip_source_close(buffer);
        }
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// A missing entry, one that cannot be opened and a short read all give an empty string, as does an
// entry of no bytes; the baseline tells by comparing the content or the size.
std::string ReadEntry(zip_t* archive, const char* name) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, name, 0, &stat) != 0) return std::string();
    zip_file_t* file = zip_fopen(archive, name, 0);
    if (!file) return std::string();
    std::string bytes(stat.size, '\0');
    const zip_int64_t read = zip_fread(file, &bytes[0], stat.size);
    zip_fclose(file);
    return read == static_cast<zip_int64_t>(stat.size) ? bytes : std::string();
}

void ArchiveRoundTrip(benchmark::State& state) {
    const CArchiveInput& input = ArchiveInput();
    SampleManager();  // binds the manager for the static operations
    if (!input.appearance) {
        Fail(state, "no appearance to archive");
        return;
    }
    std::string written;
    for (auto _ : state) {
        CMeasuredCalls measured(state);
        unsigned int size = 0;
        char* bytes = CAppearanceParser::AppearanceToBytes(input.appearance, size);
        const std::shared_ptr<CAppearanceInstance> back = CAppearanceParser::AppearanceFromBytes(bytes, size);
        // Released before the checks, so that leaving the loop on a failure does not leak the
        // buffer.
        std::free(bytes);
        if (!back || !back->GetDiffuseTexture() || back->GetDiffuseTexture()->GetTextureFile().empty()) {
            Fail(state, "the archive did not read back with its texture");
            break;
        }
        written = back->GetDiffuseTexture()->GetTextureFile();
    }
    // Reading an archive leaves its image in the system temporary folder; the benchmark's
    // own copy goes again.
    boost::system::error_code error;
    // Only an image directly in the system temporary folder is removed. The input texture lies one
    // level deeper, in the work folder, so a path naming it would be left alone.
    if (!written.empty() && fs::path(written).parent_path() == fs::temp_directory_path(error)) fs::remove(written, error);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTextureSize));
}

void ArchiveRoundTripBaseline(benchmark::State& state) {
    const CArchiveInput& input = ArchiveInput();
    const std::string temporary = WorkFolder() + "/";
    for (auto _ : state) {
        CMeasuredCalls measured(state);
        const std::string texture = ReadBytes(input.texturePath);
        benchmark::DoNotOptimize(Sha1Hex(texture.data(), texture.size()));
        const std::string bytes = ZipBytes(input.json, texture);

        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        zip_t* archive = source ? zip_open_from_source(source, 0, &error) : nullptr;
        if (!archive) {
            // An archive that opened owns the source and frees it in zip_discard; only after a
            // failed open is it still held here.
            if (source) zip_source_free(source);
            zip_error_fini(&error);
            Fail(state, "libzip did not open its own archive");
            break;
        }
        const std::string json = ReadEntry(archive, "Appearance.json");
        const std::string image = ReadEntry(archive, "TextureDiffuse");
        zip_discard(archive);
        zip_error_fini(&error);
        if (json != input.json || image.size() != kTextureSize) {
            Fail(state, "libzip did not read its entries back");
            break;
        }
        // The digest of the unchanged image is the file name, so the passes overwrite one file in
        // the work folder instead of adding more.
        WriteBytes(temporary + Sha1Hex(image.data(), image.size()), image);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTextureSize));
}

const int kJob = RegisterJob("archive_round_trip_1mib", ArchiveRoundTrip, ArchiveRoundTripBaseline);

}  // namespace

}  // namespace bench
}  // namespace qel
