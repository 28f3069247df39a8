// Single-appearance archive bytes, read with the templates of the sample root: the
// appearance and the diffuse image.
//
// An input that begins with "PK" is handed over as it is, for the archive format itself.
// Any other input lists entries, which the target packs into a sound archive first, so that
// the fuzzer can vary the entries' names and contents without breaking the archive's checksums:
// entries are separated by a line "%%", and each is its name on the first line followed by its
// content.
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CAppearanceInstance.h"
#include "CAppearanceParser.h"
#include "FuzzSupport.h"

namespace {

const std::string kSeparator = "\n%%\n";

// The archive of the listed entries; empty when libzip refuses one of them (such as a name
// that repeats).
std::string PackEntries(const std::string& listing) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::string::size_type begin = 0; begin <= listing.size();) {
        std::string::size_type end = listing.find(kSeparator, begin);
        if (end == std::string::npos) end = listing.size();
        const std::string entry = listing.substr(begin, end - begin);
        const std::string::size_type lineEnd = entry.find('\n');
        entries.emplace_back(entry.substr(0, lineEnd), lineEnd == std::string::npos ? "" : entry.substr(lineEnd + 1));
        begin = end + kSeparator.size();
    }

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
    if (!archive) {
        if (buffer) zip_source_free(buffer);
        zip_error_fini(&error);
        return std::string();
    }
    zip_source_keep(buffer);
    bool added = true;
    for (const auto& entry : entries) {
        zip_source_t* content = zip_source_buffer(archive, entry.second.data(), entry.second.size(), 0);
        if (!content || zip_file_add(archive, entry.first.c_str(), content, ZIP_FL_ENC_UTF_8) < 0) {
            if (content) zip_source_free(content);
            added = false;
            break;
        }
    }
    std::string bytes;
    if (added && zip_close(archive) == 0) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
            bytes.resize(stat.size);
            const zip_int64_t read = zip_source_read(buffer, &bytes[0], stat.size);
            bytes.resize(read < 0 ? 0 : static_cast<size_t>(read));
            zip_source_close(buffer);
        }
    } else {
        zip_discard(archive);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

void ReadArchive(const std::string& bytes) {
    const unsigned int length = static_cast<unsigned int>(bytes.size());
    qel::fuzz::ReadExpectingPassThroughErrors([&] { qel::CAppearanceParser::AppearanceFromBytes(bytes.data(), length); });
    qel::fuzz::ReadExpectingPassThroughErrors([&] {
        unsigned int textureSize = 0;
        char* texture = qel::CAppearanceParser::AppearanceTextureFromBytes(bytes.data(), length, textureSize);
        delete[] texture;
    });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::fuzz::SampleManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qel::fuzz::SampleManager();
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (input.compare(0, 2, "PK") == 0) {
        ReadArchive(input);
    } else {
        const std::string packed = PackEntries(input);
        if (!packed.empty()) ReadArchive(packed);
    }
    // The archives' images pile up in the temporary folder, one file per content.
    qel::fuzz::ClearTemporaryFolder(1000);
    return 0;
}
