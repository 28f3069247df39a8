// An in-memory zip archive over libzip: opened over bytes held by the caller, or empty to
// add entries to, and finished into a malloc'ed buffer or a file. Every entry added carries
// the modification time 0, so equal content gives equal archives whenever it is written.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include <zip.h>

namespace qel {

class CZipBuffer {
public:
    // Opens the archive held in the bytes, which are not copied and must outlive the object;
    // (nullptr, 0) gives an empty archive. Bytes that are no archive leave IsOpen() false.
    CZipBuffer(const char* data, unsigned int size);
    ~CZipBuffer();
    CZipBuffer(const CZipBuffer&) = delete;
    CZipBuffer& operator=(const CZipBuffer&) = delete;

    // Whether the archive was opened (and is not closed yet).
    bool IsOpen() const { return m_pSource != nullptr && m_pArchive != nullptr; }

    // The entry's bytes (array new, the caller deletes them) and their number; null with
    // size 0 for a missing or empty entry, an entry whose bytes do not read back as exactly
    // its declared size, or memory that cannot be had. Reopens a closed archive.
    char* ReadEntry(const char* name, unsigned int& size);

    // Takes the pieces of an entry's bytes, in order; false stops the reading.
    using EntrySink = std::function<bool(const char* data, std::size_t size)>;
    // The size the entry declares; 0 for a missing or empty entry. Reopens a closed archive.
    zip_uint64_t EntrySize(const char* name);
    // Gives the entry's bytes to the sink in pieces of at most kEntryPiece bytes, never
    // holding more. True when exactly the declared size came and the entry ends there; false
    // for a missing or empty entry, one that gives more or fewer bytes than it declares or
    // does not read, or a sink that stopped: whatever the sink got is then no entry.
    bool ReadEntryInPieces(const char* name, const EntrySink& sink);
    static constexpr std::size_t kEntryPiece = 64 * 1024;

    // Adds the entry from a copy of the bytes, replacing one of the same name. False when
    // the archive is not open or libzip refuses the entry.
    bool AddEntry(const char* name, const char* data, unsigned int size);
    // Adds the entry from the file's content; false, with nothing added, when the file
    // cannot be read or is empty.
    bool AddEntryFromFile(const char* name, const char* path);

    // Closes the archive and gives its bytes (malloc, the caller frees them); null when it
    // cannot be finished, and for an archive without entries.
    char* CloseToBuffer(unsigned int& size);
    // Closes the archive and writes its bytes to the file; false when there are none or the
    // file cannot be written completely (nothing half-written is left then).
    bool SaveToFile(const char* path);

private:
    // Opens a closed archive again over its source; false when there is none.
    bool Reopen();
    // Reads the entry of the declared size in pieces, the one reading loop of both readers:
    // true when exactly the declared bytes came and the entry ends there.
    bool ReadDeclaredEntry(const char* name, zip_uint64_t declared, const EntrySink& sink);

    // Copies of the data of every entry added: libzip reads them only when the archive is
    // closed, so they live as long as the object.
    std::vector<char*> m_buffers;
    zip_error_t m_error;
    // The buffer source holding the archive's bytes; null when it could not be made.
    zip_source_t* m_pSource;
    // The archive over that source; null when it did not open or after it was closed.
    zip_t* m_pArchive;
};

}  // namespace qel
