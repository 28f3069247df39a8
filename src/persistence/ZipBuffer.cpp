#include "persistence/ZipBuffer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <qelfiles/FileReplace.h>

#include "model/FileText.h"
#include "platform/Paths.h"

namespace qel {

namespace {

// Closes an open entry however ReadEntry is left.
class CZipEntryGuard {
public:
    explicit CZipEntryGuard(zip_file_t* file) : m_pFile(file) {}
    ~CZipEntryGuard() { zip_fclose(m_pFile); }
    CZipEntryGuard(const CZipEntryGuard&) = delete;
    CZipEntryGuard& operator=(const CZipEntryGuard&) = delete;

private:
    zip_file_t* m_pFile;
};

// The first allocation for an entry whose declared size exceeds the archive's bytes: a
// compressed entry may truly be that large, but its buffer then grows only with bytes that
// actually arrive, never on the word of the header alone.
const zip_uint64_t kMinimumFirstAllocation = 64 * 1024;

}  // namespace

CZipBuffer::CZipBuffer(const char* data, unsigned int size) : m_pSource(nullptr), m_pArchive(nullptr) {
    zip_error_init(&m_error);
    // The source neither copies nor frees the bytes.
    m_pSource = zip_source_buffer_create(data, size, 0, &m_error);
    if (!m_pSource) return;
    // An empty buffer opens as an empty archive.
    m_pArchive = zip_open_from_source(m_pSource, 0, &m_error);
    // The archive owns the source once it opened; the extra reference keeps the source alive
    // past zip_close, so the finished archive can be read out of it.
    if (m_pArchive) zip_source_keep(m_pSource);
}

CZipBuffer::~CZipBuffer() {
    // Whatever was not finished with CloseToBuffer is dropped unwritten.
    if (m_pArchive) zip_discard(m_pArchive);
    m_pArchive = nullptr;
    if (m_pSource) zip_source_free(m_pSource);
    zip_error_fini(&m_error);
    for (char* buffer : m_buffers) delete[] buffer;
}

bool CZipBuffer::Reopen() {
    if (!m_pSource) return false;
    if (m_pArchive) return true;
    m_pArchive = zip_open_from_source(m_pSource, 0, &m_error);
    if (!m_pArchive) return false;
    zip_source_keep(m_pSource);
    return true;
}

zip_uint64_t CZipBuffer::EntrySize(const char* name) {
    if (!Reopen()) return 0;
    zip_stat_t stat;
    zip_stat_init(&stat);
    zip_stat(m_pArchive, name, 0, &stat);
    // A missing entry leaves the size unset and counts as empty.
    return (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
}

char* CZipBuffer::ReadEntry(const char* name, unsigned int& size) {
    size = 0;
    const zip_uint64_t declared = EntrySize(name);
    if (declared == 0 || declared > UINT_MAX) return nullptr;

    zip_stat_t archiveStat;
    zip_stat_init(&archiveStat);
    zip_uint64_t archiveSize = 0;
    if (zip_source_stat(m_pSource, &archiveStat) == 0 && (archiveStat.valid & ZIP_STAT_SIZE))
        archiveSize = archiveStat.size;

    zip_uint64_t capacity = std::min(declared, std::max(archiveSize, kMinimumFirstAllocation));
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[capacity]);
    if (!buffer) return nullptr;
    zip_uint64_t total = 0;
    // The pieces never go beyond the declared size, so the buffer grows up to it at most.
    const bool read = ReadDeclaredEntry(name, declared, [&](const char* data, std::size_t length) {
        if (total + length > capacity) {
            const zip_uint64_t grown = std::min(declared, std::max(2 * capacity, total + length));
            std::unique_ptr<char[]> larger(new (std::nothrow) char[grown]);
            if (!larger) return false;
            std::memcpy(larger.get(), buffer.get(), total);
            buffer = std::move(larger);
            capacity = grown;
        }
        std::memcpy(buffer.get() + total, data, length);
        total += length;
        return true;
    });
    if (!read) return nullptr;
    size = static_cast<unsigned int>(declared);
    return buffer.release();
}

bool CZipBuffer::ReadEntryInPieces(const char* name, const EntrySink& sink) {
    const zip_uint64_t declared = EntrySize(name);
    return declared != 0 && ReadDeclaredEntry(name, declared, sink);
}

bool CZipBuffer::ReadDeclaredEntry(const char* name, zip_uint64_t declared, const EntrySink& sink) {
    zip_file_t* file = zip_fopen(m_pArchive, name, 0);
    if (!file) return false;
    CZipEntryGuard guard(file);

    std::unique_ptr<char[]> piece(new (std::nothrow) char[kEntryPiece]);
    if (!piece) return false;
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t read = zip_fread(file, piece.get(), kEntryPiece);
        if (read < 0) return false;
        // Reading on to the end is where libzip checks the entry's checksum.
        if (read == 0) break;
        total += static_cast<zip_uint64_t>(read);
        // An entry that goes on beyond its declared size is stopped there.
        if (total > declared) return false;
        if (!sink(piece.get(), static_cast<std::size_t>(read))) return false;
    }
    // Read only when exactly the declared bytes came and the entry ends there.
    return total == declared;
}

bool CZipBuffer::AddEntry(const char* name, const char* data, unsigned int size) {
    if (!m_pArchive) return false;
    char* copy = new (std::nothrow) char[size > 0 ? size : 1];
    if (!copy) return false;
    if (size > 0) std::memcpy(copy, data, size);
    m_buffers.push_back(copy);

    zip_source_t* source = zip_source_buffer(m_pArchive, copy, size, 0);
    if (!source) return false;
    const zip_int64_t index = zip_file_add(m_pArchive, name, source, ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    // The epoch rather than the time of writing: the same appearance always gives the same
    // archive bytes.
    zip_file_set_mtime(m_pArchive, static_cast<zip_uint64_t>(index), 0, 0);
    return true;
}

bool CZipBuffer::AddEntryFromFile(const char* name, const char* path) {
    std::string content;
    if (!ReadFileText(std::string(path), content) || content.empty() || content.size() > UINT_MAX) return false;
    return AddEntry(name, content.data(), static_cast<unsigned int>(content.size()));
}

char* CZipBuffer::CloseToBuffer(unsigned int& size) {
    size = 0;
    if (!m_pSource) return nullptr;
    if (m_pArchive) {
        // libzip writes the archive into the buffer source here. A failed close leaves the
        // archive open and the source holding the old bytes, which are no result.
        const int closed = zip_close(m_pArchive);
        if (closed != 0) zip_discard(m_pArchive);
        m_pArchive = nullptr;
        if (closed != 0) return nullptr;
    }

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(m_pSource, &stat) < 0 || stat.size > UINT_MAX) return nullptr;
    // An archive without entries is never written (zip_close removes one that had entries):
    // there are no bytes to give and nothing to report.
    if (stat.size == 0) return nullptr;
    if (zip_source_open(m_pSource) < 0) {
        // A source whose archive zip_close removed is no failure to report either.
        zip_error_t* error = zip_source_error(m_pSource);
        if (zip_error_code_zip(error) != ZIP_ER_DELETED)
            std::fprintf(stderr, "zip_source_open on buffer failed: %s\n", zip_error_strerror(error));
        return nullptr;
    }
    char* buffer = static_cast<char*>(std::malloc(stat.size));
    if (!buffer) {
        zip_source_close(m_pSource);
        return nullptr;
    }
    const zip_int64_t read = zip_source_read(m_pSource, buffer, stat.size);
    if (read < static_cast<zip_int64_t>(stat.size)) {
        std::fprintf(stderr, "zip_source_read on buffer failed: %s\n", zip_error_strerror(zip_source_error(m_pSource)));
        zip_source_close(m_pSource);
        std::free(buffer);
        return nullptr;
    }
    zip_source_close(m_pSource);
    size = static_cast<unsigned int>(stat.size);
    return buffer;
}

bool CZipBuffer::SaveToFile(const char* path) {
    unsigned int size = 0;
    char* buffer = CloseToBuffer(size);
    if (!buffer) return false;
    // A partial archive is no archive: the old file stays until the new one is complete.
    const bool written = files::ReplaceFile(platform::FileSystemPath(std::string(path)).string(), buffer, size);
    std::free(buffer);
    return written;
}

}  // namespace qel
