#include "shading/ShaderFileParser.h"

#include <memory>

// GCC 12 with the sanitizers reports uninitialised members inside its own regex compiler;
// the report is about library code and not about ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>

#include <kernou/LogManager.h>

#include "CShaderPart.h"
#include "model/FileText.h"

namespace qel {

namespace {

// Cuts the stage at a limit: nothing more is added to it, and the log says where.
void CutStage(CShaderFileParseContext& context, const std::string& path, const std::string& reason) {
    context.m_bCut = true;
    CSingleton<CLogManager>::GetInstance()->Log("Shader stage cut in " + path + ": " + reason,
                                               CLogManager::LOG_WARNING);
}

// One level deeper in includes while an included file is read.
class CIncludeLevel {
public:
    explicit CIncludeLevel(CShaderFileParseContext& context) : m_context(context) { ++m_context.m_includeDepth; }
    ~CIncludeLevel() { --m_context.m_includeDepth; }
    CIncludeLevel(const CIncludeLevel&) = delete;
    CIncludeLevel& operator=(const CIncludeLevel&) = delete;

private:
    CShaderFileParseContext& m_context;
};

}  // namespace

bool CShaderFileParseContext::IsIncluded(const std::string& name) const {
    return m_includedFiles.count(name) != 0;
}

CShaderFileParser* CShaderFileParser::CreateShaderFileParser(CShaderPart* target, EnShaderLanguage language) {
    if (ResolveShaderLanguage(language) == GLSL) return new CGLSLShaderFileParser(target);
    return new CHLSLShaderFileParser(target);
}

CShaderFileParser::~CShaderFileParser() = default;

bool CShaderFileParser::ParseFile(CShaderFileParseContext& context, const std::string& fileName,
                                  DeclarationRecorder record, EnShaderLanguage includeLanguage) {
    const std::string path = context.m_folder + "//" + fileName;
    std::string text;
    if (!ReadFileText(path, text)) return false;
    // The stage's own file starts the stage afresh.
    if (context.m_includeDepth == 0) context.m_bCut = false;

    std::string::size_type begin = 0;
    while (begin < text.size() && !context.m_bCut) {
        std::string::size_type end = text.find('\n', begin);
        const bool hasLineFeed = end != std::string::npos;
        if (!hasLineFeed) end = text.size();
        std::string line = text.substr(begin, end - begin);
        begin = hasLineFeed ? end + 1 : end;
        // A CRLF file reads like an LF file.
        if (hasLineFeed && !line.empty() && line.back() == '\r') line.pop_back();

        if (line.empty()) continue;
        const std::string::size_type comment = line.find("//");
        if (comment == 0) continue;
        if (comment != std::string::npos) line.erase(comment);

        if (line.find("#include") != std::string::npos) {
            const std::string::size_type first = line.find('"');
            if (first == std::string::npos) continue;
            const std::string::size_type last = line.rfind('"');
            const std::string name =
                last == first ? line.substr(first + 1) : line.substr(first + 1, last - first - 1);
            // The name is taken before its file is read, so a file that includes itself,
            // directly or through others, is read only once per stage.
            if (!context.IsIncluded(name)) {
                if (context.m_includeDepth >= kMaxIncludeDepth) {
                    CutStage(context, path, "includes nested deeper than " + std::to_string(kMaxIncludeDepth));
                    break;
                }
                context.m_includedFiles.insert(name);
                const CIncludeLevel level(context);
                std::unique_ptr<CShaderFileParser> parser(CreateShaderFileParser(m_pPart, includeLanguage));
                parser->Parse(context, name);
            }
            continue;
        }

        std::string& source = m_pPart->GetSource();
        if (source.size() + line.size() + 1 > kMaxStageSourceSize) {
            CutStage(context, path, "the stage's text would pass " + std::to_string(kMaxStageSourceSize) + " bytes");
            break;
        }
        source += line;
        source += '\n';
        if (context.m_bParseDeclarations) record(*m_pPart, line);
    }
    return true;
}

namespace {

// The standard library's default matcher recurses once per character it consumes, so a long
// source line (a minified shader, a stray binary file) would exhaust the stack. The patterns
// have no back-references, which lets libstdc++ run its breadth-first matcher instead, whose
// depth does not grow with the line.
#if defined(__GLIBCXX__)
const std::regex::flag_type kPatternSyntax = std::regex::ECMAScript | std::regex_constants::__polynomial;
#else
const std::regex::flag_type kPatternSyntax = std::regex::ECMAScript;
#endif

// qualifier, type, name
const std::regex& GLSLDeclaration() {
    static const std::regex pattern("^(varying|uniform|attribute)\\s+(\\w+)\\s+(\\w+);", kPatternSyntax);
    return pattern;
}

void RecordGLSLDeclaration(CShaderPart& stage, const std::string& line) {
    std::smatch match;
    if (!std::regex_search(line, match, GLSLDeclaration())) return;
    const std::string qualifier = match.str(1);
    if (qualifier == "attribute")
        stage.GetAttributes()[match.str(3)] = match.str(2);
    else if (qualifier == "uniform")
        stage.GetUniforms()[match.str(3)] = match.str(2);
    else
        stage.GetVaryings()[match.str(3)] = match.str(2);
}

// type, name, semicolon
const std::regex& HLSLDeclaration() {
    static const std::regex pattern(
        "^(bool|int|sampler|samplerCUBE|int2|int3|int4|float|float2|float3|float4|vector|double|double2|double3|"
        "double4|float3x3|float4x4|double3x3|double4x4|matrix)\\s+(\\w+)\\s*(;)",
        kPatternSyntax);
    return pattern;
}

void RecordHLSLDeclaration(CShaderPart& stage, const std::string& line) {
    std::smatch match;
    if (!std::regex_search(line, match, HLSLDeclaration())) return;
    stage.GetUniforms()[match.str(2)] = match.str(1);
}

}  // namespace

bool CGLSLShaderFileParser::Parse(CShaderFileParseContext& context, const std::string& fileName) {
    return ParseFile(context, fileName, &RecordGLSLDeclaration, GLSL);
}

bool CHLSLShaderFileParser::Parse(CShaderFileParseContext& context, const std::string& fileName) {
    return ParseFile(context, fileName, &RecordHLSLDeclaration, HLSL);
}

}  // namespace qel

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
