// Archives made to cost memory: a tiny archive whose entry inflates far beyond its size, or
// whose headers lie about it. Each is refused (or, within the limits, streamed) without the
// reader's memory growing with the entry.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <kernou/LogManager.h>

#include "CAppearanceInstance.h"
#include "CAppearanceParser.h"
#include "persistence/ArchiveLimits.h"
#include "persistence/OutsideTools.h"
#include "support/TempFolderOverride.h"
#include "platform/SystemFolders.h"
#include "support/ChildProcess.h"
#include "support/RootFolder.h"

namespace qel {
namespace {

namespace fs = boost::filesystem;
using InstancePtr = std::shared_ptr<CAppearanceInstance>;

const std::uint64_t kMiB = 1024 * 1024;

// Writes a deflated archive whose first entry holds the number of bytes given, made piece by
// piece so that no program holds them whole: zeros for an image; for the JSON entry, an
// appearance whose name is that long. An image comes with a small appearance JSON.
const char* const kMakeScript = R"(import sys, zipfile
path, name, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
piece = 1 << 20
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    with z.open(name, 'w') as f:
        if name == 'Appearance.json':
            head, tail = b'{"id": "huge", "template": "Generic", "name": "', b'"}'
            f.write(head)
            left = size - len(head) - len(tail)
            while left > 0:
                f.write(b'a' * min(piece, left))
                left -= piece
            f.write(tail)
        else:
            left = size
            while left > 0:
                f.write(bytes(min(piece, left)))
                left -= piece
    if name != 'Appearance.json':
        z.writestr('Appearance.json', '{"id": "small", "template": "Generic", "diffuse_texture": {"texture_file": "orig.png"}}')
)";

struct CHostileCase {
    const char* label;
    const char* entry;
    std::uint64_t size;      // the bytes the entry holds
    std::uint64_t declared;  // the bytes its headers declare; 0: the truth
    bool appearance;         // an appearance is read
    bool written;            // the image reaches its temporary file (else the texture keeps "orig.png")
    bool logged;             // the entry is refused for its size, with a log line
};

const CHostileCase kCases[] = {
    {"image over the limit", "TextureDiffuse", kMaxImageEntryBytes + 1, 0, true, false, true},
    {"image at the limit", "TextureDiffuse", kMaxImageEntryBytes, 0, true, true, false},
    {"image larger than it declares", "TextureDiffuse", kMaxImageEntryBytes + 1, kMiB, true, false, false},
    {"JSON over the limit", "Appearance.json", 128 * kMiB, 0, false, false, true},
    {"JSON larger than it declares", "Appearance.json", 128 * kMiB, 1000, false, false, false},
};

// The memory a read may add while it runs under the address-space limit: far below an image
// the limits accept, so an image held whole could never fit.
const std::uint64_t kBudget = 64 * kMiB;

// A figure of the process's memory from /proc/self/status ("VmSize", "VmPeak"), in bytes.
std::uint64_t MemoryFigure(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, key.size() + 1, key + ":") == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
    }
    return 0;
}

class ArchiveLimitsTest : public testing::Test {
protected:
    // The archives are made once for all tests: each takes a second or so to deflate.
    static void SetUpTestSuite() {
        s_archives = new std::map<std::string, std::string>();
        const test::CTempFolder work;
        for (const CHostileCase& c : kCases) {
            const std::string path = work / "hostile.zip";
            const test::CCommandResult made = test::RunPython(work, kMakeScript, {path, c.entry, std::to_string(c.size)});
            ASSERT_EQ(made.status, 0) << made.output;
            std::string archive = test::ReadFile(path);
            if (c.declared != 0) test::DeclareFirstEntrySize(archive, static_cast<std::uint32_t>(c.declared));
            // However large the entry, the archive is tiny.
            ASSERT_LT(archive.size(), 256 * 1024u) << c.label;
            (*s_archives)[c.label] = archive;
        }
    }
    static void TearDownTestSuite() {
        delete s_archives;
        s_archives = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_archives && s_archives->size() == sizeof kCases / sizeof kCases[0]);
        m_root.Start();
        CAppearanceParser bind(&m_root.manager);
        ASSERT_EQ(platform::TempFolder(), m_temp.String() + "/");
    }

    static const std::string& ArchiveOf(const CHostileCase& c) { return s_archives->at(c.label); }

    // What reading the archive gave, against what the case expects: "" when they agree.
    static std::string Mismatch(const CHostileCase& c) {
        const std::string& archive = ArchiveOf(c);
        const auto size = static_cast<unsigned int>(archive.size());
        const InstancePtr read = CAppearanceParser::AppearanceFromBytes(archive.data(), size);
        if (!c.appearance) return read ? "an appearance was read" : "";
        if (!read || !read->GetDiffuseTexture()) return "no appearance";
        const std::string file = read->GetDiffuseTexture()->GetTextureFile();
        if (c.written) {
            boost::system::error_code error;
            if (file.rfind(platform::TempFolder(), 0) != 0 || fs::file_size(file, error) != c.size)
                return "the texture names " + file + ", no temporary file of the image";
            // The host's copy of an accepted image is a whole image by design; not taken here.
            return "";
        }
        if (file != "orig.png") return "the texture names " + file;
        unsigned int textureSize = 0;
        std::unique_ptr<char[]> texture(CAppearanceParser::AppearanceTextureFromBytes(archive.data(), size, textureSize));
        return texture ? "the host was given a texture" : "";
    }

    void EmptyTempFolder() {
        for (const std::string& name : test::EntryNames(m_temp.Path())) fs::remove_all(m_temp / name);
    }

    static std::map<std::string, std::string>* s_archives;
    test::CStartedRoot m_root;
    test::CTempFolder m_temp;
    test::CTempFolderOverride m_tmpDir{m_temp.String()};
};

std::map<std::string, std::string>* ArchiveLimitsTest::s_archives = nullptr;

// Refused entries count as missing, are logged, and leave no file; an image within the
// limit still reaches its file, named by its content.
TEST_F(ArchiveLimitsTest, EntriesOverTheLimitsAreRefused) {
    for (const CHostileCase& c : kCases) {
        SCOPED_TRACE(c.label);
        test::CLogCapture log;
        EXPECT_EQ(Mismatch(c), "");
        const std::uint64_t limit = std::string(c.entry) == "Appearance.json" ? kMaxJsonEntryBytes : kMaxImageEntryBytes;
        const std::string expected =
            std::string("Zip entry: ") + c.entry + " is larger than " + std::to_string(limit) + " bytes, skipped!";
        EXPECT_EQ(log.Messages().empty(), !c.logged);
        for (const test::CLogCapture::Message& message : log.Messages()) {
            EXPECT_EQ(message.first, expected);
            EXPECT_EQ(message.second, CLogManager::LOG_ERROR);
        }
        const std::vector<std::string> names = test::EntryNames(m_temp.Path());
        if (c.written) {
            ASSERT_EQ(names.size(), 1u);
            EXPECT_EQ(names[0], test::Sha1Sum(m_temp / names[0]));
        } else {
            EXPECT_EQ(names, std::vector<std::string>{});
        }
        EmptyTempFolder();
    }
}

// An archive file is read whole, so one larger than any archive that can be read is refused
// before a byte of it is read (a sparse file: its size costs no disk).
TEST_F(ArchiveLimitsTest, AnArchiveFileLargerThanTheLimitsAllowIsNotRead) {
    const std::string path = m_temp / "huge.qem";
    test::WriteFile(path, ArchiveOf(kCases[0]));
    fs::resize_file(path, kMaxArchiveFileBytes + 1);
    test::CLogCapture log;
    EXPECT_EQ(CAppearanceParser::AppearanceFromZipFile(test::Wide(path)), nullptr);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0].first,
              "Zip file: " + path + " is larger than " + std::to_string(kMaxArchiveFileBytes) + " bytes, skipped!");
}

// Run under an address-space limit just above what the process uses, each read stays far
// inside it: the memory it adds does not grow with what the entry holds or declares.
TEST_F(ArchiveLimitsTest, ReadingStaysWithinBoundedMemory) {
    if (test::UnderAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    for (const CHostileCase& c : kCases) {
        SCOPED_TRACE(c.label);
        test::ChildLimits limits;
        limits.addressSpace = MemoryFigure("VmSize") + kBudget;
        const int status = test::RunInChild(
            [&c] {
                const std::uint64_t before = MemoryFigure("VmPeak");
                const std::string mismatch = Mismatch(c);
                const std::uint64_t grown = MemoryFigure("VmPeak") - before;
                if (!mismatch.empty()) {
                    std::fprintf(stderr, "%s: %s\n", c.label, mismatch.c_str());
                    return 1;
                }
                if (grown >= kBudget / 4) {
                    std::fprintf(stderr, "%s: the peak grew by %llu bytes\n", c.label, static_cast<unsigned long long>(grown));
                    return 2;
                }
                return 0;
            },
            limits);
        EXPECT_EQ(status, 0) << "1: another result than expected, 2: memory grew near the limit, else a failure or signal";
        EmptyTempFolder();
    }
}

}  // namespace
}  // namespace qel
