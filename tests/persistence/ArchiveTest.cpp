/*
 * Saves appearances as zip archives, to a buffer or to a file, reads them back, and checks both
 * directions with tools outside the code under test: python's zipfile and json, unzip and sha1sum.
 * The fixture writes a root folder with schemas and textures, starts a manager on it and binds
 * that manager to the static functions of CAppearanceParser, which depend on this shared binding.
 * An image read out of an archive lands in a temporary folder of the test under the SHA-1 of its
 * content, so the expected path can be worked out from the source image. Tests that need a
 * resource limit or another user read in a child process and then look at the folder from the
 * parent.
 */
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <boost/any.hpp>
#include <boost/filesystem.hpp>
#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <kernou/LogManager.h>
#include <kernou/StringTrans.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceParser.h"
#include "persistence/ArchiveLimits.h"
#include "persistence/ContentName.h"
#include "persistence/OutsideTools.h"
#include "support/TempFolderOverride.h"
#include "platform/SystemFolders.h"
#include "support/ChildProcess.h"
#include "support/RootFolder.h"

namespace qel {
namespace {

namespace fs = boost::filesystem;
using test::CTempFolder;
using test::ReadFile;
using test::WriteFile;
using InstancePtr = std::shared_ptr<CAppearanceInstance>;

// An appearance with all three textures, and one with a bump texture but no normal texture.
const char* const kBumpySchema = R"({
    "category": "Bumpy",
    "id": {"type": "string", "default_value": ""},
    "template": {"type": "string", "default_value": "Bumpy"},
    "name": {"type": "string", "default_value": "Bumpy"},
    "shininess": {"type": "float", "default_value": "8"},
    "diffuse_texture": {"type": "Bitmap", "default_value": {"id": "bumpy_diffuse"}},
    "bump_texture": {"type": "Bitmap", "default_value": {"id": "bumpy_bump"}},
    "normal_texture": {"type": "Bitmap", "default_value": {"id": "bumpy_normal"}}
})";
// Without a normal texture, an image stored under the normal-map entry has only the bump texture
// to go back to.
const char* const kBumpOnlySchema = R"({
    "category": "BumpOnly",
    "id": {"type": "string", "default_value": ""},
    "template": {"type": "string", "default_value": "BumpOnly"},
    "name": {"type": "string", "default_value": "BumpOnly"},
    "diffuse_texture": {"type": "Bitmap", "default_value": {"id": "bumponly_diffuse"}},
    "bump_texture": {"type": "Bitmap", "default_value": {"id": "bumponly_bump"}}
})";

// Lists an archive as python's zipfile and json read it: one line per entry (name, whether
// its time is that of the epoch in the zip's date form, the SHA-1 of its bytes), then the
// name and the texture file values of the appearance JSON.
const char* const kInspectScript = R"(import sys, time, json, hashlib, zipfile
t = time.localtime(0)
epoch = (max(t.tm_year, 1980), t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec // 2 * 2)
z = zipfile.ZipFile(sys.argv[1])
for info in z.infolist():
    print('entry', info.filename, info.date_time == epoch, hashlib.sha1(z.read(info)).hexdigest())
text = z.read('Appearance.json')
if not text:
    print('json empty')
    sys.exit(0)
appearance = json.loads(text.decode('utf-8'))
print('name', appearance.get('name'))
for key in ('diffuse_texture', 'bump_texture', 'normal_texture'):
    if key in appearance:
        print('file', key, appearance[key].get('texture_file'))
)";

// Writes an archive with python's zipfile: output path, compression, then pairs of entry
// name and the file holding its bytes.
const char* const kMakeScript = R"(import sys, zipfile
compression = zipfile.ZIP_STORED if sys.argv[2] == 'stored' else zipfile.ZIP_DEFLATED
with zipfile.ZipFile(sys.argv[1], 'w', compression) as z:
    for i in range(3, len(sys.argv), 2):
        with open(sys.argv[i + 1], 'rb') as f:
            z.writestr(sys.argv[i], f.read())
)";

// The buffer of AppearanceToBytes is released with free, while that of AppearanceTextureFromBytes
// is released with delete[]. Swapping the two would be undefined behaviour, so the deleter is tied
// to the pointer type.
struct CFreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
using MallocBytes = std::unique_ptr<char, CFreeDeleter>;

// An archive as the inspection script saw it.
struct CInspection {
    std::vector<std::string> names;  // in archive order
    // A repeated entry name would keep only its last digest here but appear twice in names, so
    // comparing names is what reveals duplicates.
    std::map<std::string, std::string> sha1;  // entry name -> SHA-1 of its bytes
    // Starts true and is and-ed with each entry, so one entry with another time turns it false for
    // good; an archive without entries leaves it true.
    bool allAtEpoch = true;
    bool jsonEmpty = false;
    std::string name;  // the appearance's "name"
    // An empty value stands for an empty "texture_file"; python prints "None" when the key is
    // absent, so the two cases stay apart.
    std::map<std::string, std::string> files;  // texture key -> its "texture_file"
};

// Each line is a kind, a word and a remainder. "file diffuse_texture wood.png" gives first =
// "diffuse_texture" and second = "wood.png"; "entry TextureDiffuse True" followed by a digest
// leaves the flag and the digest together in second, to be split once more. The format must stay
// in step with the print calls of kInspectScript.
CInspection ParseInspection(const std::string& output) {
    CInspection inspection;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind, first, second, third;
        words >> kind >> first;
        // Takes the rest of the line, so a file value with spaces stays whole. When nothing
        // follows the second word, the read fails and second stays empty, which is how an empty
        // texture file value arrives.
        std::getline(words >> std::ws, second);
        if (kind == "entry") {
            std::istringstream rest(second);
            rest >> second >> third;
            inspection.names.push_back(first);
            inspection.sha1[first] = third;
            inspection.allAtEpoch = inspection.allAtEpoch && second == "True";
        } else if (kind == "json") {
            inspection.jsonEmpty = true;
        } else if (kind == "name") {
            // Only the first word of the name is kept, which is enough for the one-word names
            // given here.
            inspection.name = first;
        } else if (kind == "file") {
            inspection.files[first] = second;
        } else {
            // Records a failure but goes on parsing, so the remaining lines still fill the
            // inspection.
            ADD_FAILURE() << "unexpected output: " << line;
        }
    }
    return inspection;
}

// Collects log lines while it lives.
class CLogCapture {
public:
    // The sink holds a pointer to this object, so the capture must stay where it was built and
    // must clear the sink before it dies.
    CLogCapture() {
        CSingleton<CLogManager>::GetInstance()->SetSink(
            [this](const std::string& message, CLogManager::EnLogLevel level) { m_lines.emplace_back(message, level); });
    }
    // Sets no sink at all rather than putting an earlier one back, so captures are not meant to be
    // nested.
    ~CLogCapture() { CSingleton<CLogManager>::GetInstance()->SetSink(nullptr); }
    std::vector<std::pair<std::string, CLogManager::EnLogLevel>> m_lines;
};

// Gives each test its own root, work folder, temporary folder and manager, so files left by one
// test cannot satisfy another.
class ArchiveTest : public testing::Test {
protected:
    // The schemas and images have to be on disk before Initialize is given the root. The bump and
    // normal images get different colours so that their digests differ and a mix-up of the two
    // shows in the file names.
    void SetUp() override {
        test::WriteRoot(m_root.String());
        WriteFile(m_root / "schemas/Bumpy.schema", kBumpySchema);
        WriteFile(m_root / "schemas/BumpOnly.schema", kBumpOnlySchema);
        test::WriteImage(m_root / "Textures/bump.png", 4, 4, 10, 20, 30);
        test::WriteImage(m_root / "Textures/normal.png", 4, 4, 128, 128, 255);
        ASSERT_TRUE(m_manager.Initialize(m_root.String(), GLSL));
        // The object is needed only for its constructor: the binding outlasts it, and the static
        // functions called later in the tests still find m_manager.
        CAppearanceParser bind(&m_manager);
        // Confirms that the override took effect before anything is read; otherwise images would
        // land in another folder and the folder listings would prove nothing. TempFolder ends in a
        // slash, the fixture's path does not.
        ASSERT_EQ(platform::TempFolder(), m_temp.String() + "/");
    }

    // Returns a value, so it cannot use ASSERT: a category without a schema is reported here, and
    // the null instance still goes back to the caller.
    InstancePtr Create(const std::string& category, const std::string& id = "appearance-1") {
        InstancePtr instance = m_manager.CreateAppearanceInstance(m_manager.FindTemplate(category), id);
        EXPECT_TRUE(instance) << category;
        return instance;
    }

    // Textures are set on an appearance by bare name, such as "wood.png"; the outside tools and
    // the file helpers need the full path that this builds.
    std::string Texture(const std::string& name) const { return m_root / ("Textures/" + name); }

    // The archive bytes of AppearanceToBytes, released with free as a host does.
    static std::string ToBytes(const InstancePtr& instance) {
        unsigned int size = 0;
        MallocBytes bytes(CAppearanceParser::AppearanceToBytes(instance, size));
        EXPECT_TRUE(bytes);
        // The size has to be passed on, because archive bytes contain zeros that would end a plain
        // C string early.
        return bytes ? std::string(bytes.get(), size) : std::string();
    }

    static InstancePtr FromBytes(const std::string& bytes) {
        return CAppearanceParser::AppearanceFromBytes(bytes.data(), static_cast<unsigned int>(bytes.size()));
    }

    // Reads the archive bytes in a child process under the limits: 0 when the diffuse texture
    // comes out with the file value given.
    static int ReadInChild(const std::string& bytes, const std::string& diffuseFile, const test::ChildLimits& limits) {
        // Limits and user id apply to the child alone, so the parent can still write and inspect
        // files freely. A null appearance and a wrong file value both give 1; images the child
        // writes stay in the temporary folder for the parent to check.
        return test::RunInChild(
            [&] {
                const InstancePtr read = FromBytes(bytes);
                return read && read->GetDiffuseTexture()->GetTextureFile() == diffuseFile ? 0 : 1;
            },
            limits);
    }

    // The archive as python's zipfile and json read it; unzip must test it as sound.
    CInspection Inspect(const std::string& archive) {
        // The name is fixed, so each call overwrites the last archive, and the file remains in
        // m_work. A test that lists m_work must do so before it inspects anything.
        const std::string path = m_work / "inspected.qem";
        WriteFile(path, archive);
        EXPECT_TRUE(test::UnzipTests(path)) << "unzip -t fails";
        const test::CCommandResult result = test::RunPython(m_work, kInspectScript, {path});
        EXPECT_EQ(result.status, 0) << result.output;
        return ParseInspection(result.output);
    }

    // An archive written by python's zipfile from entry names and contents.
    std::string PythonArchive(const std::vector<std::pair<std::string, std::string>>& entries, bool stored = false) {
        // The file stays at this fixed path after the call, so a test can read the same archive
        // from disk as well as from the returned bytes, until the next call overwrites it.
        const std::string path = m_work / "python.qem";
        WriteFile(m_work / "make.py", kMakeScript);
        std::string command = "python3 " + test::ShellQuote(m_work / "make.py") + " " + test::ShellQuote(path) +
                              (stored ? " stored" : " deflated");
        // Contents go through files, since they may hold bytes that a command line cannot carry.
        // Two entries become arguments 3 and 4, then 5 and 6, which is why the script steps by two
        // from 3.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string content = m_work / ("entry" + std::to_string(i));
            WriteFile(content, entries[i].second);
            command += " " + test::ShellQuote(entries[i].first) + " " + test::ShellQuote(content);
        }
        // Joining the error stream to the output puts python's own message into the failure text
        // below.
        const test::CCommandResult result = test::RunCommand(command + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return ReadFile(path);
    }

    // Where an image read out of an archive is kept: the temporary folder and the digest
    // that sha1sum gives for the image's file.
    std::string TempPathOf(const std::string& imagePath) const { return m_temp.String() + "/" + test::Sha1Sum(imagePath); }

    // The names in the temporary folder, sorted.
    CTempFolder m_root;
    // Kept apart from m_temp so that scripts and archives do not show up when a test lists the
    // images that reading left behind.
    CTempFolder m_work;
    // Must be declared before m_tmpDir, whose initializer uses its path.
    CTempFolder m_temp;
    // Images read out of archives land in a folder of this test.
    test::CTempFolderOverride m_tmpDir{m_temp.String()};
    // Declared last, so it is destroyed first, while the folders it was started on still exist.
    CAppearanceLibraryManager m_manager;
};

using Names = std::vector<std::string>;

// ---- writing, as others read it ----

TEST_F(ArchiveTest, BytesNameImagesByTheirContent) {
    // The buffer form replaces the file name in the JSON by the image's SHA-1, the same digest
    // that sha1sum gives for the source file. The replacement must not show in the caller's
    // instance.
    InstancePtr instance = Create("Generic");
    instance->SetName("Oak");
    instance->GetDiffuseTexture()->SetTextureFile("wood.png");
    const std::string wood = test::Sha1Sum(Texture("wood.png"));
    // A SHA-1 is 40 hex digits, so a sha1sum that failed stops the test here instead of surfacing
    // as a puzzling mismatch below.
    ASSERT_EQ(wood.size(), 40u);

    const std::string bytes = ToBytes(instance);
    const CInspection archive = Inspect(bytes);
    EXPECT_EQ(archive.names, (Names{"Appearance.json", "TextureDiffuse"}));
    // The fixed time is what makes repeated saves comparable: with the current time in the
    // headers, two saves a few seconds apart would differ.
    EXPECT_TRUE(archive.allAtEpoch);
    EXPECT_EQ(archive.sha1.at("TextureDiffuse"), wood);
    EXPECT_EQ(archive.name, "Oak");
    EXPECT_EQ(archive.files.at("diffuse_texture"), wood);
    // The caller's instance keeps its file name.
    EXPECT_EQ(instance->GetDiffuseTexture()->GetTextureFile(), "wood.png");
    // Written again later: the same bytes.
    EXPECT_EQ(ToBytes(instance), bytes);
}

// Unlike the buffer form, the file form leaves the names in the JSON as they were set. The bump
// image exists on disk, yet only its name is written: no entry holds its bytes.
TEST_F(ArchiveTest, FileKeepsFileNamesAndStoresNoBumpImage) {
    InstancePtr instance = Create("Bumpy");
    instance->GetDiffuseTexture()->SetTextureFile("wood.png");
    instance->GetNormalTexture()->SetTextureFile("normal.png");
    instance->GetBumpTexture()->SetTextureFile("bump.png");
    const std::string path = m_work / "bumpy.qem";
    ASSERT_TRUE(CAppearanceParser::AppearanceToZipFile(instance, GStdStringTrans::StringToWString(path)));

    const CInspection archive = Inspect(ReadFile(path));
    EXPECT_EQ(archive.names, (Names{"Appearance.json", "TextureDiffuse", "TextureNormal"}));
    EXPECT_TRUE(archive.allAtEpoch);
    EXPECT_EQ(archive.sha1.at("TextureDiffuse"), test::Sha1Sum(Texture("wood.png")));
    EXPECT_EQ(archive.sha1.at("TextureNormal"), test::Sha1Sum(Texture("normal.png")));
    EXPECT_EQ(archive.files, (std::map<std::string, std::string>{
                                 {"diffuse_texture", "wood.png"}, {"normal_texture", "normal.png"}, {"bump_texture", "bump.png"}}));
}

// With no normal texture to fill the normal-map entry, the bump image takes it, while the JSON
// still records the digest under the bump texture.
TEST_F(ArchiveTest, BytesStoreABumpImageAsTheNormalMap) {
    InstancePtr instance = Create("BumpOnly");
    instance->GetBumpTexture()->SetTextureFile("bump.png");
    const CInspection archive = Inspect(ToBytes(instance));
    const std::string bump = test::Sha1Sum(Texture("bump.png"));
    EXPECT_EQ(archive.names, (Names{"Appearance.json", "TextureNormal"}));
    EXPECT_EQ(archive.sha1.at("TextureNormal"), bump);
    EXPECT_EQ(archive.files.at("bump_texture"), bump);
    // The diffuse texture never got a file, so it has an empty value and no entry.
    EXPECT_EQ(archive.files.at("diffuse_texture"), "");
}

// An image that is absent does not fail a save; its entry is just dropped. The buffer form also
// blanks the file value, as there is no content to name it by, while the file form keeps
// "missing.png".
TEST_F(ArchiveTest, ImageThatIsNotFoundIsLeftOut) {
    InstancePtr instance = Create("Generic");
    instance->GetDiffuseTexture()->SetTextureFile("missing.png");
    WriteFile(Texture("empty.png"), "");

    CInspection bytes = Inspect(ToBytes(instance));
    EXPECT_EQ(bytes.names, Names{"Appearance.json"});
    EXPECT_EQ(bytes.files.at("diffuse_texture"), "");

    const std::string path = m_work / "missing.qem";
    ASSERT_TRUE(CAppearanceParser::AppearanceToZipFile(instance, GStdStringTrans::StringToWString(path)));
    CInspection file = Inspect(ReadFile(path));
    EXPECT_EQ(file.names, Names{"Appearance.json"});
    EXPECT_EQ(file.files.at("diffuse_texture"), "missing.png");

    // A file of zero bytes is treated like one that is absent: no entry and no failure.
    instance->GetDiffuseTexture()->SetTextureFile("empty.png");
    EXPECT_EQ(Inspect(ToBytes(instance)).names, Names{"Appearance.json"});
}

// An image file that is there but cannot be taken whole (it does not read, or it is larger
// than a reader of the archive takes) fails the save, logged: the file keeps its old archive
// and nothing is left beside it; the bytes form gives nothing.
TEST_F(ArchiveTest, AnImageThatIsThereButCannotBeTakenFailsTheSave) {
    // A sparse file: over the limit at no cost.
    WriteFile(Texture("large.png"), "");
    // One byte past the limit, 134217729, is the smallest size that has to be refused.
    ASSERT_EQ(::truncate(Texture("large.png").c_str(), static_cast<off_t>(kMaxImageEntryBytes + 1)), 0);
    test::MakeUnreadable(Texture("unreadable.png"));
    const struct {
        const char* diffuse;
        const char* normal;
        // Length of the name to set, or 0 to leave the name as the schema gives it.
        std::size_t nameBytes;
        const char* cause;
    } cases[] = {
        {"unreadable.png", "normal.png", 0, "unreadable.png cannot be read"},
        {"wood.png", "unreadable.png", 0, "unreadable.png cannot be read"},
        {"large.png", "normal.png", 0, "large.png is larger than 134217728 bytes"},
        {"wood.png", "large.png", 0, "large.png is larger than 134217728 bytes"},
        // A JSON text the reader would refuse, as large as the whole JSON entry may be.
        {"wood.png", "normal.png", kMaxJsonEntryBytes, "Appearance.json is larger than 16793600 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.diffuse) + ", " + c.normal);
        const InstancePtr instance = Create("Bumpy");
        instance->GetDiffuseTexture()->SetTextureFile(c.diffuse);
        instance->GetNormalTexture()->SetTextureFile(c.normal);
        // The name alone fills the 16793600 bytes a JSON entry may have, so the braces, keys and
        // quotes around it are bound to push the text over.
        if (c.nameBytes > 0) instance->SetName(std::string(c.nameBytes, 'n'));
        const std::string path = m_work / "old.qem";
        // Known content under the target name shows whether a failed save touched the file; it is
        // written afresh for each case.
        WriteFile(path, "old archive");
        CLogCapture log;
        EXPECT_FALSE(CAppearanceParser::AppearanceToZipFile(instance, GStdStringTrans::StringToWString(path)));
        EXPECT_EQ(ReadFile(path), "old archive");
        // Holds because nothing has called Inspect yet, which would leave its own file here. A
        // partly written archive beside the target would appear as a second name.
        EXPECT_EQ(test::EntryNames(m_work.Path()), Names{"old.qem"});
        // Starts at a value other than 0, so the 0 checked below must have been set by the failing
        // call.
        unsigned int size = 1;
        EXPECT_EQ(CAppearanceParser::AppearanceToBytes(instance, size), nullptr);
        EXPECT_EQ(size, 0u);
        // One line from the failed file save and one from the failed buffer save; both have to
        // name the same cause.
        ASSERT_EQ(log.m_lines.size(), 2u);
        for (const auto& line : log.m_lines) EXPECT_NE(line.first.find(c.cause), std::string::npos) << line.first;
    }

    // With images that read, the save replaces the old file, whose bits and owner stay.
    const InstancePtr instance = Create("Bumpy");
    instance->GetDiffuseTexture()->SetTextureFile("wood.png");
    instance->GetNormalTexture()->SetTextureFile("normal.png");
    const std::string path = m_work / "old.qem";
    // Negative when there is no other user to hand the file to; the ownership part then only
    // checks that the file still belongs to the running user.
    const long other = test::OtherUserForRoot();
    // Set before the save, so that a new file created with default permissions would be noticed
    // afterwards.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    if (other >= 0) {
        ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(other), static_cast<gid_t>(other)), 0);
    }
    ASSERT_TRUE(CAppearanceParser::AppearanceToZipFile(instance, GStdStringTrans::StringToWString(path)));
    EXPECT_EQ(Inspect(ReadFile(path)).names, (Names{"Appearance.json", "TextureDiffuse", "TextureNormal"}));
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type bits, which st_mode carries along with the permissions.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_uid, other >= 0 ? static_cast<uid_t>(other) : ::geteuid());
}

// Built directly, because Create would report a failure for a category with no template. Saving
// succeeds with an empty JSON entry, and reading that archive back finds no appearance.
TEST_F(ArchiveTest, AppearanceWithoutTemplateWritesAnEmptyJsonEntry) {
    const InstancePtr instance = std::make_shared<CAppearanceInstance>("lost", "Nowhere");
    const std::string path = m_work / "nowhere.qem";
    ASSERT_TRUE(CAppearanceParser::AppearanceToZipFile(instance, GStdStringTrans::StringToWString(path)));
    const CInspection archive = Inspect(ReadFile(path));
    EXPECT_EQ(archive.names, Names{"Appearance.json"});
    EXPECT_TRUE(archive.jsonEmpty);
    EXPECT_EQ(CAppearanceParser::AppearanceFromZipFile(GStdStringTrans::StringToWString(path)), nullptr);
}

TEST_F(ArchiveTest, FileThatCannotBeWritten) {
    const InstancePtr instance = Create("Generic");
    EXPECT_FALSE(CAppearanceParser::AppearanceToZipFile(instance, GStdStringTrans::StringToWString(m_work / "no/such/folder.qem")));
    // A null instance is refused before the target is created, as the check for the absent file
    // shows.
    EXPECT_FALSE(CAppearanceParser::AppearanceToZipFile(nullptr, GStdStringTrans::StringToWString(m_work / "null.qem")));
    EXPECT_FALSE(fs::exists(m_work / "null.qem"));
    unsigned int size = 0;
    EXPECT_EQ(CAppearanceParser::AppearanceToBytes(nullptr, size), nullptr);
}

// ---- round trips ----

TEST_F(ArchiveTest, BytesAndFilesReadBack) {
    // The two forms name the image differently in their JSON, "wood.png" in the file and the
    // digest in the buffer, but after reading both point to the same temporary file. That lets one
    // loop check both.
    InstancePtr instance = Create("Generic", "oak-1");
    instance->SetName("Oak");
    instance->SetShininess(12.5f);
    instance->GetDiffuseTexture()->SetTextureFile("wood.png");
    // Worked out from the source image with sha1sum, so the expected path does not depend on the
    // reader.
    const std::string expectedImage = TempPathOf(Texture("wood.png"));

    const std::string path = m_work / "oak.qem";
    ASSERT_TRUE(CAppearanceParser::AppearanceToZipFile(instance, GStdStringTrans::StringToWString(path)));
    const std::string bytes = ToBytes(instance);
    const InstancePtr fromFile = CAppearanceParser::AppearanceFromZipFile(GStdStringTrans::StringToWString(path));
    const InstancePtr fromBytes = FromBytes(bytes);
    for (const InstancePtr& read : {fromFile, fromBytes}) {
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetId(), "oak-1");
        EXPECT_EQ(read->GetName(), "Oak");
        EXPECT_FLOAT_EQ(read->GetShininess(), 12.5f);
        ASSERT_TRUE(read->GetDiffuseTexture());
        EXPECT_EQ(read->GetDiffuseTexture()->GetTextureFile(), expectedImage);
    }
    EXPECT_EQ(ReadFile(expectedImage), ReadFile(Texture("wood.png")));

    // Read again: the same file under the same name, rewritten.
    WriteFile(expectedImage, "stale");
    EXPECT_EQ(FromBytes(bytes)->GetDiffuseTexture()->GetTextureFile(), expectedImage);
    EXPECT_EQ(ReadFile(expectedImage), ReadFile(Texture("wood.png")));
}

// The in-memory form keeps a bump image under the normal-map entry; reading gives it back
// to the bump texture whenever the appearance has no normal texture with a file.
TEST_F(ArchiveTest, BumpImageComesBackToTheBumpTexture) {
    // Both rows store the bump image under the normal-map entry. They differ in whether the
    // appearance has a normal texture at all, which the reader must not mistake for one that has a
    // file.
    const struct {
        const char* label;
        const char* category;
        const char* normalFile;  // null: none set
    } cases[] = {
        {"no normal texture", "BumpOnly", nullptr},
        {"normal texture without file", "Bumpy", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        InstancePtr instance = Create(c.category);
        instance->GetBumpTexture()->SetTextureFile("bump.png");
        if (c.normalFile) instance->GetNormalTexture()->SetTextureFile(c.normalFile);
        const InstancePtr read = FromBytes(ToBytes(instance));
        ASSERT_TRUE(read);
        const std::string expected = TempPathOf(Texture("bump.png"));
        EXPECT_EQ(read->GetBumpTexture()->GetTextureFile(), expected);
        EXPECT_EQ(ReadFile(expected), ReadFile(Texture("bump.png")));
        // The normal texture must stay without a file; otherwise the one stored image would have
        // been given to both textures.
        if (c.normalFile) {
            EXPECT_EQ(read->GetNormalTexture()->GetTextureFile(), "");
        }
    }
}

// With files on both textures, the normal image wins the single normal-map entry. The bump image
// is not stored, so its value stays the bare "bump.png" rather than turning into a digest.
TEST_F(ArchiveTest, NormalImageStaysWithTheNormalTexture) {
    InstancePtr instance = Create("Bumpy");
    instance->GetNormalTexture()->SetTextureFile("normal.png");
    instance->GetBumpTexture()->SetTextureFile("bump.png");
    const InstancePtr read = FromBytes(ToBytes(instance));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetNormalTexture()->GetTextureFile(), TempPathOf(Texture("normal.png")));
    // Only one normal-map image travels; the bump texture keeps its file value.
    EXPECT_EQ(read->GetBumpTexture()->GetTextureFile(), "bump.png");
}

// ---- archives that others wrote ----

std::string GenericJson(const std::string& name) {
    // The name is pasted in without escaping, so it must hold no quote or backslash. "orig.png" is
    // a marker: it survives reading only when no image entry replaces it.
    return R"({"id": "py-1", "template": "Generic", "name": ")" + name + R"(", "diffuse_texture": {"texture_file": "orig.png"}})";
}

TEST_F(ArchiveTest, PythonArchivesPreferTheReferenceEntry) {
    const std::string image = ReadFile(Texture("wood.png"));
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::string>> entries;
        const char* name;  // null: no appearance
    } cases[] = {
        {"both", {{"Appearance.json", GenericJson("FromJson")}, {"ref/Appearance.txt", GenericJson("FromRef")}}, "FromRef"},
        {"reference empty", {{"ref/Appearance.txt", ""}, {"Appearance.json", GenericJson("FromJson")}}, "FromJson"},
        {"reference only", {{"ref/Appearance.txt", GenericJson("FromRef")}}, "FromRef"},
        {"json only", {{"Appearance.json", GenericJson("FromJson")}}, "FromJson"},
        {"both empty", {{"ref/Appearance.txt", ""}, {"Appearance.json", ""}}, nullptr},
        {"name in other case", {{"appearance.json", GenericJson("FromJson")}}, nullptr},
        {"in a folder", {{"sub/Appearance.json", GenericJson("FromJson")}}, nullptr},
    };
    // Each of the seven cases runs deflated and stored, so both compression methods go through the
    // same choice of entry.
    for (bool stored : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (stored ? ", stored" : ", deflated"));
            // A copy, since the table is const and the image entry is added for this run only.
            auto entries = c.entries;
            entries.emplace_back("TextureDiffuse", image);
            const std::string archive = PythonArchive(entries, stored);
            // The file that PythonArchive has just written, so both readers get the same bytes.
            const std::string path = m_work / "python.qem";
            const InstancePtr fromBytes = FromBytes(archive);
            const InstancePtr fromFile = CAppearanceParser::AppearanceFromZipFile(GStdStringTrans::StringToWString(path));
            if (!c.name) {
                EXPECT_EQ(fromBytes, nullptr);
                EXPECT_EQ(fromFile, nullptr);
                continue;
            }
            for (const InstancePtr& read : {fromBytes, fromFile}) {
                ASSERT_TRUE(read);
                EXPECT_EQ(read->GetName(), c.name);
                EXPECT_EQ(read->GetDiffuseTexture()->GetTextureFile(), TempPathOf(Texture("wood.png")));
            }
        }
    }
}

// A bump entry goes to the normal texture if that one has a file, and the bump texture then keeps
// "b.png". In the second archive the appearance has no normal texture, so the bump entry goes to
// the bump texture and the normal-map entry beside it does not displace it.
TEST_F(ArchiveTest, BumpEntryServesTheNormalTexture) {
    const std::string json =
        R"({"id": "b", "template": "Bumpy", "normal_texture": {"texture_file": "n.png"}, "bump_texture": {"texture_file": "b.png"}})";
    const InstancePtr read = FromBytes(PythonArchive({{"Appearance.json", json}, {"TextureBump", ReadFile(Texture("bump.png"))}}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetNormalTexture()->GetTextureFile(), TempPathOf(Texture("bump.png")));
    EXPECT_EQ(read->GetBumpTexture()->GetTextureFile(), "b.png");

    const std::string bumpOnly = R"({"id": "b", "template": "BumpOnly", "bump_texture": {"texture_file": "b.png"}})";
    const InstancePtr other = FromBytes(PythonArchive({{"Appearance.json", bumpOnly}, {"TextureBump", ReadFile(Texture("bump.png"))},
                                                       {"TextureNormal", ReadFile(Texture("normal.png"))}}));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->GetBumpTexture()->GetTextureFile(), TempPathOf(Texture("bump.png")));
}

// ---- failures ----

TEST_F(ArchiveTest, ArchiveFilesThatCannotBeRead) {
    // Three ways to end with no appearance, told apart by the log: a missing file is reported as
    // empty, a file that really is empty gives no line, and a folder is reported as one that
    // cannot be opened.
    WriteFile(m_work / "empty.qem", "");
    const struct {
        std::string path;
        const char* log;  // null: nothing logged
    } cases[] = {
        {m_work / "missing.qem", "Zip file: %s is empty!"},
        {m_work / "empty.qem", nullptr},
        {m_work.String(), "Cannot open file: %s"},
    };
    for (const auto& c : cases) {
        // Made inside the loop so that lines from one case do not count in the next.
        CLogCapture log;
        EXPECT_EQ(CAppearanceParser::AppearanceFromZipFile(GStdStringTrans::StringToWString(c.path)), nullptr) << c.path;
        if (!c.log) {
            EXPECT_TRUE(log.m_lines.empty()) << c.path;
            continue;
        }
        std::string expected = c.log;
        expected.replace(expected.find("%s"), 2, c.path);
        ASSERT_EQ(log.m_lines.size(), 1u) << c.path;
        EXPECT_EQ(log.m_lines[0].first, expected);
        EXPECT_EQ(log.m_lines[0].second, CLogManager::LOG_ERROR);
    }
}

// A log line is expected when the text is not exactly one JSON object. Text that parses but lacks
// an id or names an unknown category gives no appearance and no line.
TEST_F(ArchiveTest, BadJsonEntries) {
    const struct {
        const char* label;
        std::string json;
        bool logged;
    } cases[] = {
        {"not json", "{", true},
        {"two values", R"({"id": "a", "template": "Generic"} {"id": "b"})", true},
        {"no id", R"({"template": "Generic", "name": "x"})", false},
        {"unknown category", R"({"id": "a", "template": "Nowhere"})", false},
        {"not an object", "[1, 2]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string archive = PythonArchive({{"Appearance.json", c.json}});
        CLogCapture log;
        EXPECT_EQ(FromBytes(archive), nullptr);
        if (!c.logged) {
            EXPECT_TRUE(log.m_lines.empty());
            continue;
        }
        ASSERT_EQ(log.m_lines.size(), 1u);
        // rfind with position 0 matches only at the start, so this checks the prefix; what follows
        // depends on where parsing stopped.
        EXPECT_EQ(log.m_lines[0].first.rfind("Material Library: Invalid Json file, Failure parsing JSON string near: ", 0), 0u)
            << log.m_lines[0].first;
        EXPECT_EQ(log.m_lines[0].second, CLogManager::LOG_ERROR);
    }
}

// Well-formed JSON with a value of the wrong kind is not turned into a null result: "shiny" cannot
// become a float and an array cannot become a name, and in both cases the exception passes through
// the reader. Callers have to be ready for it.
TEST_F(ArchiveTest, ConversionErrorsOfTheAppearanceReachTheCaller) {
    const std::string badFloat = PythonArchive({{"Appearance.json", R"({"id": "a", "template": "Generic", "shininess": "shiny"})"}});
    EXPECT_THROW(FromBytes(badFloat), boost::bad_lexical_cast);
    const std::string array = PythonArchive({{"Appearance.json", R"({"id": "a", "template": "Generic", "name": ["x"]})"}});
    EXPECT_THROW(FromBytes(array), boost::bad_any_cast);
}

// None of these inputs is logged. A size of 0 counts as no data even with a valid pointer, and the
// texture function sets its size to 0 when it gives nothing, here from 9.
TEST_F(ArchiveTest, BytesThatAreNoArchive) {
    CLogCapture log;
    EXPECT_EQ(FromBytes("this is not a zip archive"), nullptr);
    EXPECT_EQ(CAppearanceParser::AppearanceFromBytes(nullptr, 100), nullptr);
    EXPECT_EQ(CAppearanceParser::AppearanceFromBytes("PK", 0), nullptr);
    unsigned int size = 9;
    EXPECT_EQ(CAppearanceParser::AppearanceTextureFromBytes(nullptr, 0, size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(log.m_lines.empty());
}

// Cut short or damaged anywhere, an archive gives an empty result or the appearance it
// held, never a crash or other data.
TEST_F(ArchiveTest, TruncatedAndDamagedBytes) {
    InstancePtr instance = Create("Generic");
    instance->SetName("Intact");
    instance->GetDiffuseTexture()->SetTextureFile("wood.png");
    const std::string bytes = ToBytes(instance);
    const std::string woodPath = TempPathOf(Texture("wood.png"));
    CLogCapture log;
    // A zip reader finds the entries through the directory at the end of the archive, so every
    // shorter prefix lacks part of it and none may give an appearance.
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_EQ(FromBytes(bytes.substr(0, size)), nullptr) << size << " bytes";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string damaged = bytes;
        // XOR with a value other than 0 changes the byte whatever it was, so every position really
        // is damaged once.
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
        const InstancePtr read = FromBytes(damaged);
        // Damage that is detected may give nothing at all; only an appearance that does come back
        // has to be the right one.
        if (!read) continue;
        EXPECT_EQ(read->GetName(), "Intact") << "byte " << i;
        const std::string file = read->GetDiffuseTexture()->GetTextureFile();
        // Damage can hit just the image entry or its name. The texture then keeps the digest from
        // the JSON, without the folder in front, and there is no image to compare.
        if (file == woodPath) {
            EXPECT_EQ(ReadFile(file), ReadFile(Texture("wood.png"))) << "byte " << i;
        }
    }
}

// A temporary image that could not be written completely (the file-size limit stops it) is
// not used: the texture keeps the file value of the JSON, and the unfinished file is gone.
// A file already under the name with other bytes stays as it was.
TEST_F(ArchiveTest, IncompleteTemporaryImageIsNotUsed) {
    // At 300000 bytes the image is well past the 65536 that the child may write, so the write
    // stops partway.
    const std::string large = test::RandomBytes(300000, 3);
    WriteFile(Texture("large.png"), large);
    InstancePtr instance = Create("Generic");
    instance->GetDiffuseTexture()->SetTextureFile("large.png");
    const std::string bytes = ToBytes(instance);
    const std::string digest = test::Sha1Sum(Texture("large.png"));
    ASSERT_EQ(digest.size(), 40u);

    test::ChildLimits limits;
    limits.fileSize = 64 * 1024;
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "a stale file under the name" : "nothing under the name");
        if (stale) WriteFile(m_temp / digest, "stale");
        // The buffer form stored the digest as the file value, so falling back to the JSON gives
        // the bare digest, while success would have given the full path in the temporary folder.
        EXPECT_EQ(ReadInChild(bytes, digest, limits), 0);
        EXPECT_EQ(test::EntryNames(m_temp.Path()), stale ? Names{digest} : Names{});
        if (stale) {
            EXPECT_EQ(ReadFile(m_temp / digest), "stale");
        }
    }
}

// Whatever stands under an image's content name in the temporary folder, nothing is ever
// written through it: only a file of the user's holding exactly the image serves as it is;
// anything else is replaced by a new file renamed onto the name, and where even that is
// refused the texture keeps the file value of the JSON.
TEST_F(ArchiveTest, WhatStandsUnderTheContentName) {
    // The image is always the same; only what already occupies its name changes from case to case.
    // The archive is made once, and each case plants something, reads, and compares the outcome.
    InstancePtr instance = Create("Generic");
    instance->GetDiffuseTexture()->SetTextureFile("wood.png");
    const std::string bytes = ToBytes(instance);
    const std::string image = ReadFile(Texture("wood.png"));
    const std::string digest = test::Sha1Sum(Texture("wood.png"));
    ASSERT_EQ(digest.size(), 40u);
    const std::string target = m_temp / digest;
    const std::string victim = m_work / "victim";
    const std::string victimImage = m_work / "victim.png";
    const std::string nowhere = m_work / "nowhere";
    const long other = test::OtherUserForRoot();

    // Reused keeps the very file that was there, Replaced puts a new regular file under the name,
    // and Refused leaves the planted thing in place and gives up on the image.
    enum class EnOutcome { Reused, Replaced, Refused };
    const struct {
        const char* label;
        std::function<void()> plant;
        EnOutcome outcome;
        bool needsOtherUser;
    } cases[] = {
        {"link to a file of the user's", [&] { fs::create_symlink(victim, target); }, EnOutcome::Replaced, false},
        {"link to a file holding the image", [&] { fs::create_symlink(victimImage, target); }, EnOutcome::Replaced, false},
        {"link to nowhere", [&] { fs::create_symlink(nowhere, target); }, EnOutcome::Replaced, false},
        {"link to a full disk", [&] { fs::create_symlink("/dev/full", target); }, EnOutcome::Replaced, false},
        {"the image, the user's own", [&] { WriteFile(target, image); }, EnOutcome::Reused, false},
        {"other bytes", [&] { WriteFile(target, "stale"); }, EnOutcome::Replaced, false},
        {"an empty file", [&] { WriteFile(target, ""); }, EnOutcome::Replaced, false},
        {"a folder", [&] { WriteFile(target + "/inside", "kept"); }, EnOutcome::Refused, false},
        {"the image, another user's",
         [&] {
             WriteFile(target, image);
             // A group of -1 leaves the group unchanged. The ASSERT ends only this lambda, not the
             // test around it.
             ASSERT_EQ(::chown(target.c_str(), static_cast<uid_t>(other), static_cast<gid_t>(-1)), 0);
         },
         EnOutcome::Replaced, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Giving a file to another user takes root, so the case is skipped with a notice instead
        // of failing for ordinary users.
        if (c.needsOtherUser && other < 0) {
            std::cout << "[   INFO   ] skipped \"" << c.label << "\": needs another user, tried only as root\n";
            continue;
        }
        // Written afresh for each case, so damage done in one cannot be blamed on another.
        WriteFile(victim, "precious");
        WriteFile(victimImage, image);
        c.plant();
        // lstat looks at the link itself instead of its target. The result matters only for the
        // Reused case, where the file is known to exist.
        struct stat before {};
        ::lstat(target.c_str(), &before);

        const InstancePtr read = FromBytes(bytes);
        ASSERT_TRUE(read);
        const std::string file = read->GetDiffuseTexture()->GetTextureFile();
        struct stat after {};
        ASSERT_EQ(::lstat(target.c_str(), &after), 0);
        switch (c.outcome) {
            case EnOutcome::Reused:
                EXPECT_EQ(file, target);
                // The same inode shows that the file was kept and not swapped for a new one with
                // equal bytes.
                EXPECT_EQ(after.st_ino, before.st_ino);
                break;
            case EnOutcome::Replaced:
                EXPECT_EQ(file, target);
                // A link still in place would fail here even if it led to the right image.
                EXPECT_TRUE(S_ISREG(after.st_mode));
                EXPECT_EQ(after.st_uid, ::geteuid());
                EXPECT_EQ(ReadFile(target), image);
                break;
            case EnOutcome::Refused:
                // A file cannot be renamed onto a folder, so the texture falls back to the JSON
                // value, which is the bare digest.
                EXPECT_EQ(file, digest);
                EXPECT_TRUE(S_ISDIR(after.st_mode));
                EXPECT_EQ(ReadFile(target + "/inside"), "kept");
                break;
        }
        // Nothing was written anywhere else, and nothing unfinished is left.
        EXPECT_EQ(ReadFile(victim), "precious");
        EXPECT_EQ(ReadFile(victimImage), image);
        EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
        EXPECT_EQ(test::EntryNames(m_temp.Path()), Names{digest});
        // Frees the name for the next case. For a link, remove_all removes the link and not what
        // it points to.
        fs::remove_all(target);
    }
}

// In a shared temporary folder (sticky, open to all), a file another user placed under the
// content name can be neither used nor replaced: the texture keeps the file value of the
// JSON, and the other user's file stays as it is.
TEST_F(ArchiveTest, AnotherUsersFileInASharedFolderIsLeftAlone) {
    // Needs two users: the parent owns the folder and the planted file, and the child reads as the
    // other user.
    const long other = test::OtherUserForRoot();
    if (other < 0) GTEST_SKIP() << "needs another user: runs only as root";
    InstancePtr instance = Create("Generic");
    instance->GetDiffuseTexture()->SetTextureFile("wood.png");
    const std::string bytes = ToBytes(instance);
    const std::string digest = test::Sha1Sum(Texture("wood.png"));
    const std::string target = m_temp / digest;
    // With the sticky bit, a user who owns neither the file nor the folder may add files but not
    // rename over or delete those of others, and this stops the child's replacement.
    ASSERT_EQ(::chmod(m_temp.String().c_str(), 01777), 0);
    // The test's own user (root) is the other user here; the reader runs as "nobody".
    WriteFile(target, ReadFile(Texture("wood.png")));

    test::ChildLimits limits;
    limits.userId = other;
    // The planted file holds exactly the right image and still must not be used, because of its
    // owner. The child therefore has to report the bare digest rather than a path.
    EXPECT_EQ(ReadInChild(bytes, digest, limits), 0);
    struct stat planted {};
    ASSERT_EQ(::lstat(target.c_str(), &planted), 0);
    EXPECT_EQ(planted.st_uid, ::geteuid());
    EXPECT_EQ(ReadFile(target), ReadFile(Texture("wood.png")));
    EXPECT_EQ(test::EntryNames(m_temp.Path()), Names{digest});
}

// ---- buffers handed to the host ----

TEST_F(ArchiveTest, TextureBufferIsTheDiffuseImage) {
    // The bytes come back exactly as they are in the source file. The caller owns the buffer and
    // releases it with delete[], unlike the archive buffer of AppearanceToBytes.
    InstancePtr instance = Create("Generic");
    instance->GetDiffuseTexture()->SetTextureFile("wood.png");
    const std::string bytes = ToBytes(instance);
    unsigned int size = 0;
    char* texture = CAppearanceParser::AppearanceTextureFromBytes(bytes.data(), static_cast<unsigned int>(bytes.size()), size);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(std::string(texture, size), ReadFile(Texture("wood.png")));
    delete[] texture;

    // An appearance without a diffuse texture gives none, whatever the archive holds.
    const std::string bitmap = PythonArchive(
        {{"Appearance.json", R"({"id": "t", "template": "Bitmap"})"}, {"TextureDiffuse", ReadFile(Texture("wood.png"))}});
    // Shows that the archive itself reads well, so the null below comes from the missing diffuse
    // texture and not from a broken archive.
    ASSERT_TRUE(FromBytes(bitmap));
    size = 5;
    EXPECT_EQ(CAppearanceParser::AppearanceTextureFromBytes(bitmap.data(), static_cast<unsigned int>(bitmap.size()), size), nullptr);
    EXPECT_EQ(size, 0u);
}

// The bytes are made while the fixture's manager is still bound, so later nulls are due to the
// binding and not to the data.
TEST_F(ArchiveTest, NothingWithoutABoundManager) {
    InstancePtr instance = Create("Generic");
    const std::string bytes = ToBytes(instance);
    {
        // A manager bound and then destroyed leaves none bound.
        CAppearanceLibraryManager other;
        // Takes the place of the fixture's manager. At the end of the block the bound manager is
        // destroyed, and the earlier binding does not come back by itself.
        CAppearanceParser bind(&other);
    }
    unsigned int size = 0;
    EXPECT_EQ(CAppearanceParser::AppearanceToBytes(instance, size), nullptr);
    EXPECT_FALSE(CAppearanceParser::AppearanceToZipFile(instance, GStdStringTrans::StringToWString(m_work / "a.qem")));
    EXPECT_FALSE(fs::exists(m_work / "a.qem"));
    EXPECT_EQ(FromBytes(bytes), nullptr);
    // The manager was alive all along; binding it again is enough to make the same bytes readable.
    CAppearanceParser bind(&m_manager);
    EXPECT_TRUE(FromBytes(bytes));
}

}  // namespace
}  // namespace qel
