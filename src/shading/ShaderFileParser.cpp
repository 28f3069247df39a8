#include "shading/ShaderFileParser.h"

#include <memory>

// GCC 12 with the sanitizers reports uninitialised members inside its own regex compiler;
// the report is about library code and not about ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>

#include "CShaderPart.h"
#include "model/FileText.h"

namespace qel {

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
    std::string text;
    if (!ReadFileText(context.m_folder + "//" + fileName, text)) return false;

    std::string::size_type begin = 0;
    while (begin < text.size()) {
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
                context.m_includedFiles.insert(name);
                std::unique_ptr<CShaderFileParser> parser(CreateShaderFileParser(m_pPart, includeLanguage));
                parser->Parse(context, name);
            }
            continue;
        }

        m_pPart->GetSource() += line;
        m_pPart->GetSource() += '\n';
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
