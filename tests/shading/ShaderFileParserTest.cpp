#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <typeinfo>
#include <vector>

#include <pthread.h>

#include <gtest/gtest.h>

#include <tavrel/RenderConfigManager.h>

#include "CShaderPart.h"
#include "CShaderProgramPart.h"
#include "shading/ShaderFileParser.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

using Map = std::map<std::string, std::string>;

// Sets the render system for one test and puts the previous one back.
class CRenderSystemScope {
public:
    // The initialiser runs before the body, so the old value is saved before it is replaced.
    explicit CRenderSystemScope(int renderSystem) : m_saved(CRenderConfigManager::GetInstance()->GetRenderSystem()) {
        CRenderConfigManager::GetInstance()->SetRenderSystem(renderSystem);
    }
    // Restoring in the destructor also covers a test that a failed ASSERT leaves early.
    ~CRenderSystemScope() { CRenderConfigManager::GetInstance()->SetRenderSystem(m_saved); }

private:
    int m_saved;
};

// Runs the body on a thread of its own with a stack of the given size, as small as a host's
// thread may have.
void RunOnStackOf(std::size_t stackSize, std::function<void()> body) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackSize), 0);
    pthread_t thread;
    const auto run = [](void* task) -> void* {
        (*static_cast<std::function<void()>*>(task))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &body), 0);
    EXPECT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
}

// The lines of a text, each without its line feed.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type begin = 0;
    while (begin < text.size()) {
        const std::string::size_type end = text.find('\n', begin);
        lines.push_back(text.substr(begin, end - begin));
        begin = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

class ShaderFileParserTest : public ::testing::Test {
protected:
    // Reads one file of the folder into a new stage with a parser of the given language.
    CShaderPart Parse(const std::string& fileName, EnShaderLanguage language, bool declarations = true,
                      bool* result = nullptr) {
        // The parser writes into this object through a pointer, so the stage is declared first and
        // outlives the parser.
        CShaderPart stage;
        m_context.m_bParseDeclarations = declarations;
        // This folder is the base for the file name as well as for the includes. The set of
        // included names is deliberately left alone here and carries over to the next call.
        m_context.m_folder = m_folder.String();
        std::unique_ptr<CShaderFileParser> parser(CShaderFileParser::CreateShaderFileParser(&stage, language));
        const bool parsed = parser->Parse(m_context, fileName);
        if (result) *result = parsed;
        return stage;
    }

    // Writes a one-file stage and reads it.
    CShaderPart ParseText(const std::string& text, EnShaderLanguage language, bool declarations = true) {
        // Every call overwrites the same file, so a loop over many texts needs no names of its
        // own.
        test::WriteFile(m_folder / "stage.src", text);
        return Parse("stage.src", language, declarations);
    }

    void Write(const std::string& name, const std::string& text) { test::WriteFile(m_folder / name, text); }

    test::CTempFolder m_folder;
    CShaderFileParseContext m_context;
};

TEST_F(ShaderFileParserTest, FactoryResolvesTheLanguageThroughTheRenderSystem) {
    struct Case {
        int language;
        int renderSystem;
        bool glsl;
    };
    // Language 0 leaves the choice to the render system, where 1 means GLSL and 2 or 7 mean HLSL.
    // Languages 1 and 2 ignore the render system, and the unknown value 9 gives an HLSL parser.
    const Case cases[] = {
        {0, 1, true}, {0, 2, false}, {0, 7, false}, {1, 2, true}, {2, 1, false}, {9, 1, false},
    };
    for (const Case& c : cases) {
        // The scope ends with each pass of the loop, so one case's render system does not reach
        // the next.
        CRenderSystemScope scope(c.renderSystem);
        CShaderPart stage;
        std::unique_ptr<CShaderFileParser> parser(
            CShaderFileParser::CreateShaderFileParser(&stage, static_cast<EnShaderLanguage>(c.language)));
        EXPECT_EQ(dynamic_cast<CGLSLShaderFileParser*>(parser.get()) != nullptr, c.glsl)
            << "language " << c.language << ", render system " << c.renderSystem;
        EXPECT_EQ(dynamic_cast<CHLSLShaderFileParser*>(parser.get()) != nullptr, !c.glsl);
    }
}

TEST_F(ShaderFileParserTest, DropsCommentsAndEmptyLinesAndEndsEveryLineWithALineFeed) {
    // CRLF line ends, a last line without a line feed, and comments at the start, after
    // blanks, after code and inside a string literal.
    const CShaderPart stage = ParseText(
        "// header comment\r\n"
        "uniform vec4 color; // tint\r\n"
        "\r\n"
        "\n"
        "   // indented comment\r\n"
        "const char* s = \"a//b\";\n"
        "void main() {}",
        GLSL);
    // A comment at the start of a line leaves nothing and the line goes, but the indented one
    // leaves its three blanks and stays. The cut at "//" knows nothing of string literals, so
    // "a//b" loses everything after the a. The last line gains the line feed it lacked.
    EXPECT_EQ(stage.GetSource(),
              "uniform vec4 color; \n"
              "   \n"
              "const char* s = \"a\n"
              "void main() {}\n");
    EXPECT_EQ(stage.GetUniforms(), (Map{{"color", "vec4"}}));
}

TEST_F(ShaderFileParserTest, RecordsGLSLDeclarationsOnlyInTheirExactForm) {
    struct Case {
        const char* line;
        Map attributes, uniforms, varyings;
    };
    // A line must start with the keyword, followed by one type, one name and a semicolon directly
    // after the name. Blanks or tabs may separate the words, and text after the semicolon is
    // ignored, which is why "second" is not recorded. A precision word, an array size or an
    // initial value breaks the form.
    const Case cases[] = {
        {"attribute vec3 position;", {{"position", "vec3"}}, {}, {}},
        {"uniform sampler2D diffuse_texture;", {}, {{"diffuse_texture", "sampler2D"}}, {}},
        {"varying vec2 uv;", {}, {}, {{"uv", "vec2"}}},
        {"uniform\tvec4  tabbed; text after the semicolon", {}, {{"tabbed", "vec4"}}, {}},
        {"uniform vec4 first;uniform vec4 second;", {}, {{"first", "vec4"}}, {}},
        {"  uniform vec4 indented;", {}, {}, {}},
        {"uniform highp vec4 precise;", {}, {}, {}},
        {"uniform vec4 lights[4];", {}, {}, {}},
        {"uniform float start = 1.0;", {}, {}, {}},
        {"uniform vec4 spaced ;", {}, {}, {}},
        {"in vec3 modern;", {}, {}, {}},
        {"float4 hlslOnly;", {}, {}, {}},
    };
    for (const Case& c : cases) {
        const CShaderPart stage = ParseText(std::string(c.line) + "\n", GLSL);
        EXPECT_EQ(stage.GetAttributes(), c.attributes) << c.line;
        EXPECT_EQ(stage.GetUniforms(), c.uniforms) << c.line;
        EXPECT_EQ(stage.GetVaryings(), c.varyings) << c.line;
        EXPECT_EQ(stage.GetSource(), std::string(c.line) + "\n") << "a declaration line stays in the source";
    }
}

TEST_F(ShaderFileParserTest, RecordsHLSLUniformsOfTheListedTypes) {
    struct Case {
        const char* line;
        Map uniforms;
    };
    // The form starts with a listed type and has no keyword, so "uniform float4 tint;" is not
    // recorded. Unlike GLSL, blanks before the semicolon are allowed: "float3 direction ;" counts,
    // while a semantic or a parameter list in that place does not.
    const Case cases[] = {
        {"float4x4 worldViewProj;", {{"worldViewProj", "float4x4"}}},
        {"samplerCUBE environment;", {{"environment", "samplerCUBE"}}},
        {"sampler diffuse_texture;", {{"diffuse_texture", "sampler"}}},
        {"float3 direction ;", {{"direction", "float3"}}},
        {"matrix\tview;", {{"view", "matrix"}}},
        {"uniform float4 tint;", {}},
        {"half4 unlisted;", {}},
        {"  float indented;", {}},
        {"float4 color : COLOR;", {}},
        {"float4 f(float4 x);", {}},
    };
    for (const Case& c : cases) {
        const CShaderPart stage = ParseText(std::string(c.line) + "\n", HLSL);
        EXPECT_EQ(stage.GetUniforms(), c.uniforms) << c.line;
        EXPECT_TRUE(stage.GetAttributes().empty() && stage.GetVaryings().empty()) << c.line;
    }
}

TEST_F(ShaderFileParserTest, VeryLongLinesAreSearchedWithoutExhaustingTheStack) {
    // A matcher that recurses once per character would go 150000 levels deep on such a line.
    const std::string name(150000, 'n');
    const std::string blanks(150000, ' ');
    // The first line must match with its whole name. The second runs through all the blanks and
    // then fails for want of a name and a semicolon, so both the matching and the failing search
    // are covered.
    const CShaderPart glsl = ParseText("uniform vec4 " + name + ";\nuniform" + blanks + "x\n", GLSL);
    EXPECT_EQ(glsl.GetUniforms(), (Map{{name, "vec4"}}));
    const CShaderPart hlsl = ParseText("float4 " + name + ";\nfloat4" + blanks + "x\n", HLSL);
    EXPECT_EQ(hlsl.GetUniforms(), (Map{{name, "float4"}}));
}

TEST_F(ShaderFileParserTest, DeclarationsAreRecordedExactlyAsTheirPatternsFindThem) {
    // Lines made of pieces of declarations, searched with the patterns themselves and read by
    // the parsers; each batch of lines folds into the maps, a later line replacing an entry.
    const std::regex glsl("^(varying|uniform|attribute)\\s+(\\w+)\\s+(\\w+);");
    const std::regex hlsl(
        "^(bool|int|sampler|samplerCUBE|int2|int3|int4|float|float2|float3|float4|vector|double|double2|double3|"
        "double4|float3x3|float4x4|double3x3|double4x4|matrix)\\s+(\\w+)\\s*(;)");
    // Each slot of a declaration holds the right piece or a near miss.
    const std::vector<std::vector<std::string>> slots = {
        {"uniform", "varying", "attribute", "float4", "samplerCUBE", "sampler", "samplerC", "float3x3", "matrix",
         "uniforms", "in", "", " "},
        {" ", "\t", "  ", "\v", "\f", "\r", "", "\xa0", "_"},
        {"vec4", "float4", "x", "_n1", "9", "", "a[4]", "\xc3\xa9"},
        {" ", "\t", "", "\r", " = 1.0"},
        {"name", "n_2", "", "lights[4]"},
        {";", " ;", "\t;", "", ":", ";;"},
        {"", " tail", "\r"},
    };
    std::mt19937 random(23);
    int glslFound = 0;
    int hlslFound = 0;
    for (int batch = 0; batch < 40; ++batch) {
        std::string text;
        Map attributes, uniforms, varyings, hlslUniforms;
        for (int i = 0; i < 200; ++i) {
            std::string line;
            for (const std::vector<std::string>& slot : slots) line += slot[random() % slot.size()];
            if (line.empty()) continue;
            text += line + "\n";
            // The parser takes a carriage return before the line feed as a line end.
            if (line.back() == '\r') line.pop_back();
            std::smatch match;
            if (std::regex_search(line, match, glsl)) {
                Map& map = match.str(1) == "attribute" ? attributes : match.str(1) == "uniform" ? uniforms : varyings;
                map[match.str(3)] = match.str(2);
                ++glslFound;
            }
            if (std::regex_search(line, match, hlsl)) {
                hlslUniforms[match.str(2)] = match.str(1);
                ++hlslFound;
            }
        }
        SCOPED_TRACE(text);
        const CShaderPart glslStage = ParseText(text, GLSL);
        EXPECT_EQ(glslStage.GetAttributes(), attributes);
        EXPECT_EQ(glslStage.GetUniforms(), uniforms);
        EXPECT_EQ(glslStage.GetVaryings(), varyings);
        EXPECT_EQ(ParseText(text, HLSL).GetUniforms(), hlslUniforms);
    }
    // The lines hold matches of both patterns, not only misses.
    EXPECT_GT(glslFound, 50);
    EXPECT_GT(hlslFound, 100);
}

TEST_F(ShaderFileParserTest, ALaterDeclarationReplacesTheTypeAndDeclarationsOffRecordNothing) {
    const std::string text = "uniform vec3 tint;\nuniform vec4 tint;\n";
    // Types are kept by name, so the second line turns vec3 into vec4 and leaves a single entry.
    EXPECT_EQ(ParseText(text, GLSL).GetUniforms(), (Map{{"tint", "vec4"}}));

    // Turning declarations off affects the recording alone; both lines still reach the source.
    const CShaderPart off = ParseText(text, GLSL, false);
    EXPECT_EQ(off.GetSource(), text);
    EXPECT_TRUE(off.GetUniforms().empty());
}

TEST_F(ShaderFileParserTest, ExpandsEachIncludeOnceFromThePartFolder) {
    // The stage file lies in a sub-folder; its includes are still taken from the part's
    // folder, and a name taken once is skipped in the stage file and inside other includes.
    Write("sub/stage.glsl",
          "top\n"
          "  #include \"common.glsl\"  // indented, with a comment\n"
          "middle\n"
          "#include \"other.glsl\"\n"
          "#include \"common.glsl\"\n"
          "bottom\n");
    Write("common.glsl", "uniform vec4 fromCommon;\ncommon\n");
    // A decoy beside the stage file: its text would show up if includes were looked up relative to
    // the file that names them.
    Write("sub/common.glsl", "wrong folder\n");
    Write("other.glsl", "other\n#include \"common.glsl\"\n");

    const CShaderPart stage = Parse("sub/stage.glsl", GLSL);
    // The first include brings in "common.glsl" despite its indentation. "other.glsl" then gives
    // just its own line, because its include of "common.glsl" is already taken, and the later
    // repeat in the stage gives nothing.
    EXPECT_EQ(stage.GetSource(), "top\nuniform vec4 fromCommon;\ncommon\nmiddle\nother\nbottom\n");
    EXPECT_EQ(stage.GetUniforms(), (Map{{"fromCommon", "vec4"}}));
    // The set holds the names as written in the include lines; the stage file's own name is not
    // among them.
    EXPECT_EQ(m_context.m_includedFiles, (std::set<std::string>{"common.glsl", "other.glsl"}));
}

TEST_F(ShaderFileParserTest, IncludeCyclesEnd) {
    Write("self.glsl", "self\n#include \"self.glsl\"\n");
    Write("a.glsl", "a\n#include \"b.glsl\"\n");
    Write("b.glsl", "b\n#include \"a.glsl\"\n");
    Write("inc.glsl", "#include \"inc.glsl\"\ninc\n");
    Write("stage.glsl", "#include \"inc.glsl\"\n#include \"a.glsl\"\nstage\n");

    // The stage's own file is not a taken name: including it gives its text once more.
    EXPECT_EQ(Parse("self.glsl", GLSL).GetSource(), "self\nself\n");
    // Without this, names taken by the first parse would still count as included in the second.
    m_context.m_includedFiles.clear();
    // A name is taken before its file is read, which is what ends the cycles. "inc.glsl" skips its
    // own include and gives "inc"; "a.glsl" gives "a" and pulls in "b.glsl", whose include of
    // "a.glsl" is skipped.
    EXPECT_EQ(Parse("stage.glsl", GLSL).GetSource(), "inc\na\nb\nstage\n");
}

TEST_F(ShaderFileParserTest, AChainOfIncludesPastTheDepthLimitCutsTheStageEvenOnASmallStack) {
    // 50,000 files, each with a line, an include of the next and a line after it; read as a
    // complete part's vertex stage on a thread with a 1 MiB stack.
    const int files = 50000;
    const auto file = [](int i) { return "chain/f" + std::to_string(i) + ".glsl"; };
    for (int i = 0; i < files; ++i)
        Write(file(i), "line" + std::to_string(i) + "\n#include \"" + file(i + 1) + "\"\nafter\n");
    Write("fragment.glsl", "void main() {}\n");
    Write("chain.shaderpart", R"({"id": "chain", "type": "complete", "implementation": "GLSL",
                                  "vertex": "chain/f0.glsl", "fragment": "fragment.glsl"})");

    std::shared_ptr<CShaderProgramPart> part;
    test::CLogCapture log;
    RunOnStackOf(1 << 20, [&] { part = CShaderProgramPart::CreatePart(m_folder / "chain.shaderpart"); });

    // The files down to the limit give their first line; nothing follows the cut.
    ASSERT_TRUE(part);
    std::string expected;
    for (int i = 0; i <= kMaxIncludeDepth; ++i) expected += "line" + std::to_string(i) + "\n";
    EXPECT_EQ(part->GetVS(), expected);
    // The part is made, with its other stage whole.
    EXPECT_EQ(part->GetFS(), "void main() {}\n");
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0].second, CLogManager::LOG_WARNING);
    EXPECT_NE(log.Messages()[0].first.find(file(kMaxIncludeDepth) + ": includes nested deeper than 64"),
              std::string::npos)
        << log.Messages()[0].first;
}

TEST_F(ShaderFileParserTest, AStageThatIncludesItselfUnderOtherSpellingsStaysSmallAndFast) {
    // 8,000 lines of a declaration and an include of the stage's own file under a spelling of
    // its own ("d<a>/../d<b>/../stage.glsl"): each spelling is a new name, so every include
    // reads the file once more, one level deeper.
    for (int folder = 0; folder < 100; ++folder) Write("d" + std::to_string(folder) + "/keep", "");
    std::string text;
    for (int i = 0; i < 8000; ++i)
        text += "uniform float v" + std::to_string(i) + ";\n#include \"d" + std::to_string(i / 100) + "/../d" +
                std::to_string(i % 100) + "/../stage.glsl\"\n";
    Write("stage.glsl", text);

    test::CLogCapture log;
    const auto start = std::chrono::steady_clock::now();
    const CShaderPart stage = Parse("stage.glsl", GLSL);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The file at depth k gives its first k + 1 lines before its include goes deeper, up to
    // the limit, where the stage is cut.
    const std::vector<std::string> lines = Lines(stage.GetSource());
    EXPECT_EQ(lines.size(), static_cast<std::size_t>((kMaxIncludeDepth + 1) * (kMaxIncludeDepth + 2) / 2));
    EXPECT_EQ(lines.back(), "uniform float v" + std::to_string(kMaxIncludeDepth) + ";");
    EXPECT_EQ(stage.GetUniforms().size(), static_cast<std::size_t>(kMaxIncludeDepth + 1));
    EXPECT_LT(seconds, 5.0);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].first.find("stage.glsl: includes nested deeper than"), std::string::npos)
        << log.Messages()[0].first;
}

TEST_F(ShaderFileParserTest, AStageWhoseFilesAddNothingButAreReadAgainAndAgainIsCut) {
    // A file of 8,000 includes of itself, each taken already, included by the stage under
    // 8,000 spellings of its own: nothing is added and nothing nests deep, but each spelling
    // reads the whole file again, until the bytes read for the stage pass their limit.
    // A long name makes few lines of many bytes, so that reaching the limit takes little time.
    for (int folder = 0; folder < 100; ++folder) Write("d" + std::to_string(folder) + "/keep", "");
    const std::string name = std::string(200, 'a') + "again.glsl";
    std::string again, text;
    for (int i = 0; i < 8000; ++i) {
        again += "#include \"" + name + "\"\n";
        text += "#include \"d" + std::to_string(i % 100) + "/../d" + std::to_string(i / 100) + "/../" + name + "\"\n";
    }
    Write(name, again);
    Write("stage.glsl", text);

    test::CLogCapture log;
    const auto start = std::chrono::steady_clock::now();
    const CShaderPart stage = Parse("stage.glsl", GLSL);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(stage.GetSource(), "");
    EXPECT_LT(seconds, 5.0);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].first.find("again.glsl: the stage's files pass"), std::string::npos)
        << log.Messages()[0].first;
}

TEST_F(ShaderFileParserTest, AStagePastTheSizeLimitIsCutAfterItsLastWholeLine) {
    // A 1 MiB file of 64-byte lines, included under six spellings: the first four fill the
    // stage to its limit exactly, and the fifth's first line would pass it.
    const std::string line(63, 'x');
    std::string big;
    while (big.size() < (1u << 20)) big += line + "\n";
    Write("big.glsl", big);
    const std::vector<std::string> spellings = {"big.glsl",         "./big.glsl",       "././big.glsl",
                                                "./././big.glsl",   "././././big.glsl", "./././././big.glsl"};
    std::string text;
    for (const std::string& spelling : spellings) text += "#include \"" + spelling + "\"\n";
    Write("stage.glsl", text + "tail\n");

    test::CLogCapture log;
    const CShaderPart stage = Parse("stage.glsl", GLSL);
    ASSERT_EQ(stage.GetSource().size(), kMaxStageSourceSize);
    EXPECT_EQ(stage.GetSource(), big + big + big + big);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].first.find("//" + spellings[4] + ": the stage's text would pass 4194304 bytes"),
              std::string::npos)
        << log.Messages()[0].first;

    // The next stage read with the same context starts afresh.
    m_context.m_includedFiles.clear();
    EXPECT_EQ(ParseText("#include \"big.glsl\"\nkept\n", GLSL).GetSource(), big + "kept\n");
}

TEST_F(ShaderFileParserTest, IncludeLinesThatNameNoFileAreDropped) {
    Write("tail.glsl", "tail\n");
    Write("stage.glsl",
          "#include <angle.glsl>\n"
          "#include\n"
          "#include \"missing.glsl\"\n"
          "#include \"tail.glsl\n"
          "kept\n");
    bool parsed = false;
    const CShaderPart stage = Parse("stage.glsl", GLSL, true, &parsed);
    // The result speaks for the stage file alone, so an include that cannot be opened does not
    // turn it into false.
    EXPECT_TRUE(parsed);
    // A single double quote takes the rest of the line as the name.
    EXPECT_EQ(stage.GetSource(), "tail\nkept\n");
    // A name that did not open stays taken.
    EXPECT_TRUE(m_context.IsIncluded("missing.glsl"));
    // Without a double quote no name is found, so nothing is entered in the set.
    EXPECT_FALSE(m_context.IsIncluded("angle.glsl"));
}

TEST_F(ShaderFileParserTest, IncludesAreReadInTheIncludingParsersLanguage) {
    // The render system says HLSL, but a GLSL parser reads its includes as GLSL, and the
    // other way round.
    CRenderSystemScope scope(2);
    Write("glsl.inc", "uniform vec4 glslUniform;\n");
    Write("hlsl.inc", "float4 hlslUniform;\n");
    // Each included file has a declaration that only one of the languages recognises, so the
    // recorded uniform tells which parser read the includes.
    Write("stage.src", "#include \"glsl.inc\"\n#include \"hlsl.inc\"\n");

    EXPECT_EQ(Parse("stage.src", GLSL).GetUniforms(), (Map{{"glslUniform", "vec4"}}));
    // Otherwise both includes would be skipped as already taken and the HLSL parse would record
    // nothing.
    m_context.m_includedFiles.clear();
    EXPECT_EQ(Parse("stage.src", HLSL).GetUniforms(), (Map{{"hlslUniform", "float4"}}));
}

TEST_F(ShaderFileParserTest, AFileThatDoesNotOpenLeavesTheStageUnchanged) {
    CShaderPart stage;
    // Text put in beforehand shows whether a failed parse clears or changes the stage.
    stage.GetSource() = "before\n";
    m_context.m_folder = m_folder.String();
    CGLSLShaderFileParser parser(&stage);
    EXPECT_FALSE(parser.Parse(m_context, "absent.glsl"));
    EXPECT_EQ(stage.GetSource(), "before\n");

    Write("empty.glsl", "");
    // An empty file does open, so the result is true although nothing is added: the return value
    // reports the opening, not the content.
    EXPECT_TRUE(parser.Parse(m_context, "empty.glsl"));
    EXPECT_EQ(stage.GetSource(), "before\n");
}

}  // namespace
}  // namespace qel
