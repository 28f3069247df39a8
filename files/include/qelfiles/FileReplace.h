// Replacing the content of files so that a failure at any point (a full disk, an I/O error,
// a killed process) leaves the old file whole: the new content goes to a new file in the
// target's own folder, is flushed to the disk, and is renamed over the target.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qel {
namespace files {

// Where new content is written piece by piece.
class CFileOutput {
public:
    virtual ~CFileOutput() = default;
    // Writes all the bytes; false on any error (the content is then not used).
    virtual bool Write(const char* data, std::size_t size) = 0;
};

// Writes a file's new content into the output given; false stops the replacement.
using ContentWriter = std::function<bool(CFileOutput&)>;

// A new file that only this object created (O_EXCL, no link followed), in a folder of the
// caller's choice, under a hidden name of its own. Only its owner may open it while it is
// written; it takes its permission bits just before Commit() renames it onto its final name,
// after flushing it to the disk. A file never committed is removed when the object goes, so
// a failed or abandoned write leaves nothing behind. The object holds a lock on its file
// while it lives: a pending file whose lock can be taken belongs to a writer that is gone
// (killed part-way), and the next pending file made in the same folder removes it.
class CPendingFile : public CFileOutput {
public:
    CPendingFile() = default;
    ~CPendingFile() override;
    CPendingFile(const CPendingFile&) = delete;
    CPendingFile& operator=(const CPendingFile&) = delete;

    // Removes the pending files of writers that are gone from the folder ("" is the current
    // folder), then creates the file there; it will take the permission bits given, less the
    // process's umask. Its name starts with a dot and stays within the file system's name
    // limit. False when no file can be made there.
    bool Create(const std::string& folder, unsigned int mode = 0666);
    bool Write(const char* data, std::size_t size) override;
    // Sets the owner and group where the process may, and the permission bits the file takes
    // on Commit, exactly (no umask); false when no file was created.
    bool SetMode(unsigned int mode, long owner = -1, long group = -1);
    // Gives the file its permission bits, flushes the content to the disk, renames the file
    // onto the target path (the target itself is replaced, a link there included, never
    // followed) and flushes the folder. False, with the new file removed, when anything fails
    // or a write failed before; a rename the folder refuses (another user's file under the
    // name in a folder that keeps it, a folder there) is such a failure.
    bool Commit(const std::string& target);

private:
    void Discard();
    // Removes the folder's pending files whose writers are gone, once per batch.
    static void CleanFolderOf(const std::string& folder);

    std::string m_path;
    int m_fd = -1;
    unsigned int m_mode = 0;
    bool m_failed = false;
};

// While an object of this class lives, the pending files made on its thread look through
// each folder for pending files whose writers are gone only once, when the first of them is
// made there, rather than each time: a save of many files into one folder (a library
// folder's archives, the images of its archives in the temporary folder) would otherwise
// read the whole folder for every file, at a cost that grows with the square of its size.
// Objects made while one lives add nothing to it.
class CPendingBatch {
public:
    CPendingBatch();
    ~CPendingBatch();
    CPendingBatch(const CPendingBatch&) = delete;
    CPendingBatch& operator=(const CPendingBatch&) = delete;

private:
    friend class CPendingFile;
    bool m_active = false;
    std::vector<std::string> m_cleanedFolders;
};

// Replaces the content of the file at the path with what the writer gives:
// - a symbolic link is followed: the file it names gets the content, the link stays;
// - an existing regular file keeps its permission bits (and its owner where the process
//   may set it), a new one takes the default bits (0666 less the umask); until the content
//   is complete, no other user may open it; a file the process may not write is refused;
// - an existing target that is not a regular file (a device, a pipe) is written in place,
//   never replaced by a regular file;
// - when no new file can be made in the target's folder but the target exists and may be
//   written, the content is written into it in place (not atomic then).
// False when the content could not be written completely; the old file is then unchanged,
// except after a failed in-place write, and no file of ours is left behind.
bool ReplaceFile(const std::string& path, const ContentWriter& writer);

// The same with the content given as bytes.
bool ReplaceFile(const std::string& path, const char* data, std::size_t size);

// Puts the bytes under the path without following or writing into anything found there, for
// names that others may foresee in a shared folder (a copy in the temporary folder): they go
// into a new pending file of this call's own, which is renamed onto the name; a link or a
// file there is replaced, never followed. The file takes the default bits (0666 less the
// umask). False when the name cannot be had (another user's file or link under it in a
// folder that keeps it, a folder) or anything fails; nothing is left behind then.
bool PublishFile(const std::string& path, const char* data, std::size_t size);

// Replaces the target's content with the source file's, read in pieces, as ReplaceFile
// does, and gives the target the source's permission bits (rwx for owner, group and
// others); works across file systems. False when the source is not a regular file that
// reads completely, or the target cannot be written.
bool CopyFileContent(const std::string& source, const std::string& target);

// A new hidden file name of 22 bytes or so, ".qel-" + 16 random hexadecimal digits + the
// suffix, far below any file system's name limit; empty when the system gives no random
// bytes. Two calls practically never give the same name, in one process or in two.
std::string UniqueHiddenName(const std::string& suffix);

// Fills the bytes from the system's random source; false when it gives none.
bool FillRandom(void* bytes, std::size_t size);

// The folder part of a path ("" for a bare name).
std::string FolderOf(const std::string& path);

// Flushes the folder's entries to the disk, so that the renames and removals made in it
// survive a crash; a file system that cannot flush folders leaves nothing more to do.
void FlushFolder(const std::string& folder);

// Creates a new, empty file at the path (which must be free; a link there is never followed)
// with the permission bits, and the owner and group where the process may set them, of the
// regular file at the model path (a link there is not followed): content that ReplaceFile
// then writes into it keeps them. The owner's write bit is added where the model lacks it,
// so that ReplaceFile takes the file; the model's own bits come back in mode, for the caller
// to set once the content is written. The file is private to the process's user until it
// has its bits. False, with nothing created, when the model is no regular file or the file
// cannot be made with its bits.
bool CreateEmptyLike(const std::string& path, const std::string& model, unsigned int& mode);

// Whether the file name is one a pending file is made under (".qel-" + 16 hexadecimal digits
// + ".part"): such a file belongs to a writer, live or gone, not to the folder's content.
bool IsPendingFileName(const std::string& name);

// Removes the folder's pending files whose writers are gone (killed part-way), never one that
// a live writer holds; what the process cannot open stays.
void RemoveStalePendingFiles(const std::string& folder);

}  // namespace files
}  // namespace qel
