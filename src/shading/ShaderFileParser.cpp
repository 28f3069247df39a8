#include "shading/ShaderFileParser.h"

#include <memory>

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
    if (context.m_includeDepth == 0) {
        context.m_bCut = false;
        context.m_bytesRead = 0;
    }
    context.m_bytesRead += text.size();
    if (context.m_bytesRead > kMaxStageBytesRead) {
        CutStage(context, path, "the stage's files pass " + std::to_string(kMaxStageBytesRead) + " bytes");
        return true;
    }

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

// The declaration patterns, "^(varying|uniform|attribute)\s+(\w+)\s+(\w+);" for GLSL and
// "^(<type>)\s+(\w+)\s*(;)" for HLSL, are matched by hand: each is anchored at the line's
// first character and made of words, blanks and a semicolon, and since no blank is a word
// character each token of a match is the longest run of its class at that point. One pass
// over the line therefore finds what the regular expression finds, with no backtracking and
// no recursion however long the line is. Blanks and word characters are those of the
// ECMAScript classes \s and \w in the classic locale: bytes outside ASCII are neither.
bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Reads a line token by token from its first character.
class CDeclarationScanner {
public:
    explicit CDeclarationScanner(const std::string& line) : m_line(line) {}

    // The longest run of word characters from here; empty when there is none.
    std::string Word() {
        const std::string::size_type start = m_position;
        while (m_position < m_line.size() && IsWordCharacter(m_line[m_position])) ++m_position;
        return m_line.substr(start, m_position - start);
    }
    // Skips the blanks from here; false when there is none.
    bool Blanks() {
        const std::string::size_type start = m_position;
        while (m_position < m_line.size() && IsBlank(m_line[m_position])) ++m_position;
        return m_position != start;
    }
    // Takes the character when it comes next.
    bool Take(char c) {
        if (m_position >= m_line.size() || m_line[m_position] != c) return false;
        ++m_position;
        return true;
    }

private:
    const std::string& m_line;
    std::string::size_type m_position = 0;
};

// "qualifier type name;": the qualifier chooses the map, which maps the name to the type.
void RecordGLSLDeclaration(CShaderPart& stage, const std::string& line) {
    CDeclarationScanner scanner(line);
    const std::string qualifier = scanner.Word();
    CShaderPart::DeclarationMap* declarations = nullptr;
    if (qualifier == "attribute")
        declarations = &stage.GetAttributes();
    else if (qualifier == "uniform")
        declarations = &stage.GetUniforms();
    else if (qualifier == "varying")
        declarations = &stage.GetVaryings();
    if (!declarations || !scanner.Blanks()) return;
    const std::string type = scanner.Word();
    if (type.empty() || !scanner.Blanks()) return;
    const std::string name = scanner.Word();
    if (name.empty() || !scanner.Take(';')) return;
    (*declarations)[name] = type;
}

bool IsHLSLUniformType(const std::string& word) {
    static const char* const types[] = {
        "bool",    "int",     "sampler", "samplerCUBE", "int2",     "int3",     "int4",
        "float",   "float2",  "float3",  "float4",      "vector",   "double",   "double2",
        "double3", "double4", "float3x3", "float4x4",   "double3x3", "double4x4", "matrix",
    };
    for (const char* type : types)
        if (word == type) return true;
    return false;
}

// "type name;", blanks allowed before the semicolon: a uniform of a listed type.
void RecordHLSLDeclaration(CShaderPart& stage, const std::string& line) {
    CDeclarationScanner scanner(line);
    const std::string type = scanner.Word();
    if (!IsHLSLUniformType(type) || !scanner.Blanks()) return;
    const std::string name = scanner.Word();
    if (name.empty()) return;
    scanner.Blanks();
    if (!scanner.Take(';')) return;
    stage.GetUniforms()[name] = type;
}

}  // namespace

bool CGLSLShaderFileParser::Parse(CShaderFileParseContext& context, const std::string& fileName) {
    return ParseFile(context, fileName, &RecordGLSLDeclaration, GLSL);
}

bool CHLSLShaderFileParser::Parse(CShaderFileParseContext& context, const std::string& fileName) {
    return ParseFile(context, fileName, &RecordHLSLDeclaration, HLSL);
}

}  // namespace qel
