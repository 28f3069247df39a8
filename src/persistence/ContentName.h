// Content names: files are named by the SHA-1 digest of their bytes, written as 40 lowercase
// hexadecimal digits, so that equal images share one name wherever they came from. Used by
// the archive readers and writers and by the texture helper.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

struct evp_md_ctx_st;

namespace qel {

// A running SHA-1 digest; Final gives the hex digest and starts over.
class CSha1 {
public:
    CSha1();
    ~CSha1();
    CSha1(const CSha1&) = delete;
    CSha1& operator=(const CSha1&) = delete;

    // Feeds the stream to its end. A stream that fails while being read marks the digest as
    // failed: Final then gives "".
    void Update(std::istream& in);
    void Update(const std::string& bytes);
    void Update(const char* data, std::size_t size);
    // The 40-digit digest of everything fed since construction or the last Final; "" when
    // the digest failed. The context is reset either way.
    std::string Final();

private:
    void Reset();

    evp_md_ctx_st* m_pContext;
    bool m_bFailed;
};

// The content name of the bytes.
std::string Sha1HexOfData(const char* data, unsigned int size);

// The content name of the file's whole content read in binary; "" when the file does not
// open or cannot be read (a folder, for one).
std::string Sha1HexOfFile(const std::string& path);

// The content name of the file when it is a regular file of the process's effective user,
// reached without following a symbolic link; "" for anything else (a link, another user's
// file, a device or a folder) and when it does not open or read.
std::string Sha1HexOfOwnFile(const std::string& path);

// The folder that images read out of archives are kept in under their content names: the
// system temporary folder, ending in a separator. Asked once for each image.
std::string TempImageFolder();

// Where the bytes go as a temporary file: TempImageFolder() followed by their content name,
// without extension.
std::string TempFilePathForData(const char* data, unsigned int size);

}  // namespace qel
