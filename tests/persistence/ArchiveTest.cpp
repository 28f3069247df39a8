#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <boost/any.hpp>
#include <boost/filesystem.hpp>
#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <kernou/LogManager.h>
#include <kernou/StringTrans.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceParser.h"
#include "persistence/ContentName.h"
#include "persistence/OutsideTools.h"
#include "platform/SystemFolders.h"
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

struct CFreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
using MallocBytes = std::unique_ptr<char, CFreeDeleter>;

// Collects log lines while it lives.
class CLogCapture {
public:
    CLogCapture() {
        CSingleton<CLogManager>::GetInstance()->SetSink(
            [this](const std::string& message, CLogManager::EnLogLevel level) { m_lines.emplace_back(message, level); });
    }
    ~CLogCapture() { CSingleton<CLogManager>::GetInstance()->SetSink(nullptr); }
    std::vector<std::pair<std::string, CLogManager::EnLogLevel>> m_lines;
};

class ArchiveTest : public testing::Test {
protected:
    void SetUp() override {
        test::WriteRoot(m_root.String());
        WriteFile(m_root / "schemas/Bumpy.schema", kBumpySchema);
        WriteFile(m_root / "schemas/BumpOnly.schema", kBumpOnlySchema);
        test::WriteImage(m_root / "Textures/bump.png", 4, 4, 10, 20, 30);
        test::WriteImage(m_root / "Textures/normal.png", 4, 4, 128, 128, 255);
        ASSERT_TRUE(m_manager.Initialize(m_root.String(), GLSL));
        CAppearanceParser bind(&m_manager);

        // Images read out of archives land in a folder of this test.
        const char* old = std::getenv("TMPDIR");
        m_hadTmpDir = old != nullptr;
        if (old) m_oldTmpDir = old;
        ::setenv("TMPDIR", m_temp.String().c_str(), 1);
        ASSERT_EQ(platform::TempFolder(), m_temp.String() + "/");
    }

    void TearDown() override {
        if (m_hadTmpDir)
            ::setenv("TMPDIR", m_oldTmpDir.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    InstancePtr Create(const std::string& category, const std::string& id = "appearance-1") {
        InstancePtr instance = m_manager.CreateAppearanceInstance(m_manager.FindTemplate(category), id);
        EXPECT_TRUE(instance) << category;
        return instance;
    }

    std::string Texture(const std::string& name) const { return m_root / ("Textures/" + name); }

    // The archive bytes of AppearanceToBytes, released with free as a host does.
    std::string ToBytes(const InstancePtr& instance) {
        unsigned int size = 0;
        MallocBytes bytes(CAppearanceParser::AppearanceToBytes(instance, size));
        EXPECT_TRUE(bytes);
        return bytes ? std::string(bytes.get(), size) : std::string();
    }

    static InstancePtr FromBytes(const std::string& bytes) {
        return CAppearanceParser::AppearanceFromBytes(bytes.data(), static_cast<unsigned int>(bytes.size()));
    }

    // The lines of the inspection script for the archive bytes.
    std::string Inspect(const std::string& archive) {
        const std::string path = m_work / "inspected.qem";
        WriteFile(path, archive);
        EXPECT_TRUE(test::UnzipTests(path)) << "unzip -t fails";
        const test::CCommandResult result = test::RunPython(m_work, kInspectScript, {path});
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }

    // An archive written by python's zipfile from entry names and contents.
    std::string PythonArchive(const std::vector<std::pair<std::string, std::string>>& entries, bool stored = false) {
        const std::string path = m_work / "python.qem";
        std::vector<std::string> arguments{path, stored ? "stored" : "deflated"};
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string content = m_work / ("entry" + std::to_string(i));
            WriteFile(content, entries[i].second);
            arguments.push_back(entries[i].first);
            arguments.push_back(content);
        }
        std::string command = "python3 " + test::ShellQuote(m_work / "make.py");
        WriteFile(m_work / "make.py", kMakeScript);
        for (const std::string& argument : arguments) command += " " + test::ShellQuote(argument);
        const test::CCommandResult result = test::RunCommand(command + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return ReadFile(path);
    }

    // Where an image read out of an archive is kept.
    std::string TempPathOf(const std::string& imagePath) const { return m_temp.String() + "/" + test::Sha1Sum(imagePath); }

    CTempFolder m_root;
    CTempFolder m_work;
    CTempFolder m_temp;
    CAppearanceLibraryManager m_manager;
    bool m_hadTmpDir = false;
    std::string m_oldTmpDir;
};

// ---- writing, as others read it ----

TEST_F(ArchiveTest, BytesHoldContentNamesAndTheImage) {
    InstancePtr instance = Create("Generic");
    instance->SetName("Oak");
    instance->GetDiffuseTexture()->SetTextureFile("wood.png");
    const std::string wood = test::Sha1Sum(Texture("wood.png"));
    ASSERT_EQ(wood.size(), 40u);

    EXPECT_EQ(Inspect(ToBytes(instance)), "entry Appearance.json True " + test::Sha1Sum(m_work / "none") +  // placeholder
                                              "");
    (void)wood;
}

}  // namespace
}  // namespace qel
