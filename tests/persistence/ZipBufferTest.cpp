/*
 * Exercises the in-memory zip archive from both ends: entries are added, the archive is closed to
 * a buffer or saved to a file, and the bytes are opened again and read. Small helpers build an
 * archive and read one entry, either whole or in pieces, and turn a refused read into the text
 * "<null>" so that both ways can be compared. Independent tools then list, test or write archives,
 * so the format is not judged by the class alone. The later tests feed in cut, damaged or wrongly
 * declared archives, where a read must give the exact content or nothing.
 */
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "persistence/OutsideTools.h"
#include "persistence/ZipBuffer.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

using test::CTempFolder;

// The buffer from CloseToBuffer is released with free, while the bytes from ReadEntry are released
// with delete[] through a char[] pointer. The two must not be mixed.
struct CFreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
using MallocBytes = std::unique_ptr<char, CFreeDeleter>;

// The finished archive of the entries, as a string of bytes.
std::string ArchiveOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    // A null pointer with size 0 starts a new, empty archive for writing.
    CZipBuffer zip(nullptr, 0);
    for (const auto& entry : entries)
        EXPECT_TRUE(zip.AddEntry(entry.first.c_str(), entry.second.data(), static_cast<unsigned int>(entry.second.size())));
    unsigned int size = 0;
    MallocBytes bytes(zip.CloseToBuffer(size));
    // A list without entries ends here with an empty string, since closing then gives no buffer.
    if (!bytes) return std::string();
    return std::string(bytes.get(), size);
}

// The entry as a string; "<null>" when ReadEntry gives nothing (then its size must be 0).
std::string Entry(CZipBuffer& zip, const char* name) {
    // Starts at a value other than 0, so the check below passes only if ReadEntry itself sets the
    // size on failure.
    unsigned int size = 12345;
    std::unique_ptr<char[]> bytes(zip.ReadEntry(name, size));
    if (!bytes) {
        EXPECT_EQ(size, 0u);
        return "<null>";
    }
    return std::string(bytes.get(), size);
}

// Opens the archive afresh for this one read, so that no state carries over from an earlier one.
std::string Entry(const std::string& archive, const char* name) {
    CZipBuffer zip(archive.data(), static_cast<unsigned int>(archive.size()));
    return Entry(zip, name);
}

// The entry as its pieces give it; "<null>" when ReadEntryInPieces refuses it. No piece may
// be empty or larger than the fixed piece size.
std::string Pieces(const std::string& archive, const char* name) {
    // An empty string is passed as null with size 0, which opens a new archive without entries,
    // and the lookup then fails like any other missing name.
    CZipBuffer zip(archive.empty() ? nullptr : archive.data(), static_cast<unsigned int>(archive.size()));
    std::string bytes;
    const bool read = zip.ReadEntryInPieces(name, [&bytes](const char* data, std::size_t size) {
        EXPECT_GT(size, 0u);
        EXPECT_LE(size, CZipBuffer::kEntryPiece);
        bytes.append(data, size);
        return true;
    });
    // Pieces may already have arrived before a read fails. They are dropped here, so a partial
    // entry never looks like a result.
    return read ? bytes : "<null>";
}

std::string RandomBytes(std::size_t size) {
    return test::RandomBytes(size, 42);
}

TEST(ZipBuffer, EntriesReadBackExactly) {
    // The length 5 is given because the literal begins with a zero byte, and without it the string
    // would be empty.
    const std::string binary = RandomBytes(100000) + std::string("\0tail", 5);
    const std::string archive = ArchiveOf({{"Appearance.json", "{ \"id\" : \"a\" }"}, {"TextureDiffuse", binary}, {"Empty", ""}});
    ASSERT_FALSE(archive.empty());
    CZipBuffer zip(archive.data(), static_cast<unsigned int>(archive.size()));
    ASSERT_TRUE(zip.IsOpen());
    EXPECT_EQ(Entry(zip, "Appearance.json"), "{ \"id\" : \"a\" }");
    EXPECT_EQ(Entry(zip, "TextureDiffuse"), binary);
    // An empty entry counts as missing; names are exact.
    EXPECT_EQ(Entry(zip, "Empty"), "<null>");
    EXPECT_EQ(Entry(zip, "texturediffuse"), "<null>");
    EXPECT_EQ(Entry(zip, "Missing"), "<null>");
}

// Read in pieces, an entry gives the same bytes as read whole, and nothing where ReadEntry
// gives nothing; its declared size is known beforehand.
TEST(ZipBuffer, EntriesReadInPiecesAsWhole) {
    // No piece may exceed kEntryPiece, so this entry needs at least four. The next one fits a
    // piece exactly, the boundary at which an extra empty piece could appear.
    const std::string large = RandomBytes(3 * CZipBuffer::kEntryPiece + 17);
    const std::string exact = RandomBytes(CZipBuffer::kEntryPiece);
    const std::string archive =
        ArchiveOf({{"Appearance.json", "{}"}, {"Large", large}, {"Exact", exact}, {"Empty", ""}});
    CZipBuffer zip(archive.data(), static_cast<unsigned int>(archive.size()));
    // The declared size is 0 for an empty entry as well as for a missing one, so EntrySize alone
    // cannot tell them apart.
    const struct {
        const char* name;
        std::string expected;
        zip_uint64_t declared;
    } cases[] = {
        {"Appearance.json", "{}", 2},
        {"Large", large, large.size()},
        {"Exact", exact, exact.size()},
        {"Empty", "<null>", 0},
        {"Missing", "<null>", 0},
    };
    for (const auto& c : cases) {
        // Comparing inside EXPECT_TRUE keeps the large binary strings out of the failure output;
        // the entry's name is printed instead.
        EXPECT_TRUE(Pieces(archive, c.name) == c.expected) << c.name;
        EXPECT_EQ(zip.EntrySize(c.name), c.declared) << c.name;
    }
    // A sink that stops ends the reading, which then counts as failed.
    int pieces = 0;
    // The sink returns true for the first piece (1 < 2) and false for the second (2 < 2), so
    // exactly two calls are expected although the entry has more pieces.
    EXPECT_FALSE(zip.ReadEntryInPieces("Large", [&pieces](const char*, std::size_t) { return ++pieces < 2; }));
    EXPECT_EQ(pieces, 2);
    // A closed archive opens again for both.
    unsigned int size = 0;
    CZipBuffer written(nullptr, 0);
    ASSERT_TRUE(written.AddEntry("Large", large.data(), static_cast<unsigned int>(large.size())));
    MallocBytes bytes(written.CloseToBuffer(size));
    ASSERT_TRUE(bytes);
    // CloseToBuffer has just closed this archive, so asking for the size has to open it again from
    // its finished bytes.
    EXPECT_EQ(written.EntrySize("Large"), large.size());
    std::string again;
    EXPECT_TRUE(written.ReadEntryInPieces("Large", [&again](const char* data, std::size_t length) {
        again.append(data, length);
        return true;
    }));
    EXPECT_TRUE(again == large);
}

TEST(ZipBuffer, SecondEntryOfTheSameNameReplacesTheFirst) {
    const std::string archive = ArchiveOf({{"Appearance.json", "first"}, {"Appearance.json", "second"}});
    EXPECT_EQ(Entry(archive, "Appearance.json"), "second");

    CTempFolder folder;
    test::WriteFile(folder / "a.zip", archive);
    // Reading by name shows only one match. The list that zipfile prints would show the name twice
    // if the replaced entry were still in the archive.
    const test::CCommandResult listing =
        test::RunPython(folder, "import sys, zipfile\nprint(zipfile.ZipFile(sys.argv[1]).namelist())\n", {folder / "a.zip"});
    EXPECT_EQ(listing.output, "['Appearance.json']\n");
}

TEST(ZipBuffer, ArchiveWithoutEntriesGivesNothingAndSaysNothing) {
    // Capturing starts before the archive is made, so a message from opening, closing or the
    // library underneath would be seen.
    testing::internal::CaptureStderr();
    CZipBuffer zip(nullptr, 0);
    EXPECT_TRUE(zip.IsOpen());
    // A value other than 0 shows that closing without a result still resets the size.
    unsigned int size = 77;
    EXPECT_EQ(zip.CloseToBuffer(size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    CTempFolder folder;
    // A second archive is used because the first has already been closed by CloseToBuffer.
    CZipBuffer nothing(nullptr, 0);
    EXPECT_FALSE(nothing.SaveToFile((folder / "empty.zip").c_str()));
    EXPECT_FALSE(boost::filesystem::exists(folder / "empty.zip"));
}

TEST(ZipBuffer, ClosedArchiveReadsAgainButTakesNoEntries) {
    CZipBuffer zip(nullptr, 0);
    ASSERT_TRUE(zip.AddEntry("Appearance.json", "{}", 2));
    unsigned int size = 0;
    MallocBytes bytes(zip.CloseToBuffer(size));
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(zip.IsOpen());
    // This must come before the read below, which opens the archive again.
    EXPECT_FALSE(zip.AddEntry("More", "x", 1));
    // Reading opens the finished archive again.
    EXPECT_EQ(Entry(zip, "Appearance.json"), "{}");
    EXPECT_TRUE(zip.IsOpen());
}

TEST(ZipBuffer, EntriesFromFiles) {
    CTempFolder folder;
    test::WriteFile(folder / "image.png", "not really an image");
    test::WriteFile(folder / "empty.png", "");
    CZipBuffer zip(nullptr, 0);
    EXPECT_TRUE(zip.AddEntryFromFile("TextureDiffuse", (folder / "image.png").c_str()));
    // The refused files share one name, so a single lookup at the end shows that none of them left
    // an entry. An empty file is refused here, whereas AddEntry accepts empty data.
    EXPECT_FALSE(zip.AddEntryFromFile("TextureNormal", (folder / "empty.png").c_str()));
    EXPECT_FALSE(zip.AddEntryFromFile("TextureNormal", (folder / "missing.png").c_str()));
    EXPECT_FALSE(zip.AddEntryFromFile("TextureNormal", folder.String().c_str()));
    EXPECT_FALSE(zip.AddEntryFromFile("TextureNormal", ""));
    unsigned int size = 0;
    MallocBytes bytes(zip.CloseToBuffer(size));
    ASSERT_TRUE(bytes);
    const std::string archive(bytes.get(), size);
    EXPECT_EQ(Entry(archive, "TextureDiffuse"), "not really an image");
    EXPECT_EQ(Entry(archive, "TextureNormal"), "<null>");
}

TEST(ZipBuffer, SavedFileIsASoundArchiveWithTimesOfTheEpoch) {
    CTempFolder folder;
    const std::string path = folder / "saved.qem";
    CZipBuffer zip(nullptr, 0);
    ASSERT_TRUE(zip.AddEntry("Appearance.json", "{}", 2));
    const std::string image = RandomBytes(3000);
    ASSERT_TRUE(zip.AddEntry("TextureDiffuse", image.data(), static_cast<unsigned int>(image.size())));
    ASSERT_TRUE(zip.SaveToFile(path.c_str()));
    // unzip reads the entries and compares their checksums, so this covers the content as well as
    // the structure.
    EXPECT_TRUE(test::UnzipTests(path));

    // The time 0 in the zip's local date form: the year is held at 1980, its first.
    const char* script = R"(import sys, time, zipfile
t = time.localtime(0)
epoch = (max(t.tm_year, 1980), t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec // 2 * 2)
for info in zipfile.ZipFile(sys.argv[1]).infolist():
    print(info.filename, info.date_time == epoch, info.file_size)
)";
    // With UTC as local time, time 0 is 1970-01-01 00:00:00, so the expected tuple is (1980, 1, 1,
    // 0, 0, 0). The seconds are rounded down to an even number because zip stores them in steps of
    // two.
    const test::CCommandResult listing = test::RunPython(folder, script, {path});
    EXPECT_EQ(listing.output, "Appearance.json True 2\nTextureDiffuse True 3000\n");

    // Directory that does not exist: nothing written.
    CZipBuffer other(nullptr, 0);
    ASSERT_TRUE(other.AddEntry("Appearance.json", "{}", 2));
    EXPECT_FALSE(other.SaveToFile((folder / "missing/saved.qem").c_str()));
}

TEST(ZipBuffer, SavingToAFullDiskLeavesNoPartialFile) {
    if (!boost::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    CTempFolder folder;
    const std::string path = folder / "full.qem";
    // Writes to /dev/full fail as on a full disk, and the link makes the save end up there.
    boost::filesystem::create_symlink("/dev/full", path);
    CZipBuffer zip(nullptr, 0);
    ASSERT_TRUE(zip.AddEntry("Appearance.json", "{}", 2));
    EXPECT_FALSE(zip.SaveToFile(path.c_str()));
    // Cleaning up after the failed save must not remove the device that the link names.
    EXPECT_TRUE(boost::filesystem::exists("/dev/full"));
}

TEST(ZipBuffer, BytesThatAreNoArchiveGiveNothing) {
    const std::string archive = ArchiveOf({{"Appearance.json", "{ \"id\" : \"a\" }"}});
    // A zip keeps its directory and end record last, so losing even the final byte makes the
    // archive unreadable. The half archive lacks that whole part.
    const std::string cases[] = {"", "PK", "not a zip archive at all", std::string(100, '\0'), archive.substr(0, archive.size() - 1),
                                 archive.substr(0, archive.size() / 2)};
    for (const std::string& bytes : cases) {
        CZipBuffer zip(bytes.empty() ? nullptr : bytes.data(), static_cast<unsigned int>(bytes.size()));
        EXPECT_EQ(Entry(zip, "Appearance.json"), "<null>") << bytes.size() << " bytes";
        EXPECT_EQ(Pieces(bytes, "Appearance.json"), "<null>") << bytes.size() << " bytes";
    }
    // Null stands for a new archive only together with size 0. With any size claimed, the archive
    // does not open at all.
    CZipBuffer nullWithSize(nullptr, 10);
    EXPECT_FALSE(nullWithSize.IsOpen());
    EXPECT_EQ(Entry(nullWithSize, "Appearance.json"), "<null>");
}

// Every single damaged byte of an archive either spoils the entry or leaves it intact;
// it never gives other bytes and never crashes.
TEST(ZipBuffer, DamagedArchivesNeverGiveOtherBytes) {
    const std::string content = "{ \"id\" : \"a\", \"name\" : \"damaged\" }";
    // The second entry gives the damage places to fall that do not touch the first, so both
    // outcomes can occur.
    const std::string archive = ArchiveOf({{"Appearance.json", content}, {"TextureDiffuse", RandomBytes(300)}});
    for (std::size_t i = 0; i < archive.size(); ++i) {
        // One mask flips the lowest bit, the other inverts the whole byte: 0x50 becomes 0x51 and
        // then 0xAF. Each starts from an undamaged copy.
        for (unsigned char mask : {0x01, 0xFF}) {
            std::string damaged = archive;
            damaged[i] = static_cast<char>(damaged[i] ^ mask);
            for (const std::string& entry : {Entry(damaged, "Appearance.json"), Pieces(damaged, "Appearance.json")}) {
                // A refusal is accepted for any position. Only an entry that does read is
                // compared, and it must match in full.
                if (entry != "<null>") {
                    EXPECT_EQ(entry, content) << "byte " << i;
                }
            }
        }
    }
}

// Archives that python's zipfile writes, stored and deflated, with the declared size of their
// entry changed.
class ZipBufferDeclaredSize : public testing::TestWithParam<const char*> {
protected:
    std::string WritePythonArchive(const std::string& content) {
        test::WriteFile(m_folder / "content.bin", content);
        // The test parameter is pasted into the script as the name of a zipfile constant, for
        // example zipfile.ZIP_STORED, so it must be spelled exactly as python has it.
        const std::string script = std::string("import sys, zipfile\n") +
                                   "with zipfile.ZipFile(sys.argv[1], 'w', zipfile." + GetParam() + ") as z:\n"
                                   "    z.write(sys.argv[2], 'TextureDiffuse')\n";
        const test::CCommandResult run = test::RunPython(m_folder, script, {m_folder / "a.zip", m_folder / "content.bin"});
        // RunPython joins the error output to the standard output, so a python traceback appears
        // in the failure message.
        EXPECT_EQ(run.status, 0) << run.output;
        return test::ReadFile(m_folder / "a.zip");
    }
    CTempFolder m_folder;
};

TEST_P(ZipBufferDeclaredSize, OnlyExactlyTheDeclaredSizeCounts) {
    // 4000 bytes in all: the first half compresses well, the random half hardly does.
    const std::string content = std::string(2000, 'x') + RandomBytes(2000);
    const std::string archive = WritePythonArchive(content);
    ASSERT_FALSE(archive.empty());
    // The unchanged archive must read first; otherwise the refusals below could have another cause
    // than the changed size.
    EXPECT_EQ(Entry(archive, "TextureDiffuse"), content);

    // The true size is 4000, so 3999 and 4001 miss it by one byte on either side. The last two are
    // the largest signed and unsigned 32-bit values, for which no such amount of data exists in
    // the archive.
    for (unsigned int declared : {1000u, 3999u, 4001u, 100000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::string patched = archive;
        test::DeclareFirstEntrySize(patched, declared);
        EXPECT_EQ(Entry(patched, "TextureDiffuse"), "<null>") << "declared " << declared;
        EXPECT_EQ(Pieces(patched, "TextureDiffuse"), "<null>") << "declared " << declared;
    }
}

// A compressed entry may hold far more bytes than its archive: such an entry still reads.
TEST_P(ZipBufferDeclaredSize, EntryLargerThanItsArchiveReads) {
    // Deflated, these three million equal bytes shrink to a few thousand, so a limit on entries
    // taken from the archive's size would refuse them. Stored, the archive is larger than the
    // entry, and the same read serves as a plain case.
    const std::string content(3000000, 'a');
    const std::string archive = WritePythonArchive(content);
    ASSERT_FALSE(archive.empty());
    EXPECT_TRUE(Entry(archive, "TextureDiffuse") == content);
    EXPECT_TRUE(Pieces(archive, "TextureDiffuse") == content);
}

// Runs both tests above once for each way of storing, four runs in all.
INSTANTIATE_TEST_SUITE_P(Compression, ZipBufferDeclaredSize, testing::Values("ZIP_STORED", "ZIP_DEFLATED"));

}  // namespace
}  // namespace qel
