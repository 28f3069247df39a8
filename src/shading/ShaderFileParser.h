// Readers of the GLSL and HLSL source files of a shader program part: each reads one file
// line by line into one stage, dropping comments, expanding "#include" lines once per stage
// and, for a complete part, recording the declarations it recognises.
#pragma once

#include <cstddef>
#include <set>
#include <string>

#include "EnShaderLanguage.h"

namespace qel {

class CShaderPart;

// The limits of one stage, so that includes nested without end or a file included over and
// over under other spellings cannot exhaust the stack or the memory. Past either the stage is
// cut there: nothing more is added to it, and one log line names the file. The stage's own
// file is at depth 0, a file it includes at depth 1.
const int kMaxIncludeDepth = 64;
const std::size_t kMaxStageSourceSize = 4 * 1024 * 1024;
// The bytes of all the files read for one stage, included ones each time they are read: files
// that add nothing themselves (includes of files taken already) are bounded by it.
const std::size_t kMaxStageBytesRead = 16 * kMaxStageSourceSize;

// What the files of one stage share while they are read.
struct CShaderFileParseContext {
    // True for a complete part: declaration lines are recorded in the stage's maps.
    bool m_bParseDeclarations = false;
    // The folder of the part's description file; every file is opened as folder + "//" + name.
    std::string m_folder;
    // Include names already taken in this stage, compared exactly.
    std::set<std::string> m_includedFiles;
    // How deep the file being read lies in includes: 0 for the stage's own file.
    int m_includeDepth = 0;
    // Whether the stage being read was cut at one of its limits.
    bool m_bCut = false;
    // The bytes of the stage's files read so far.
    std::size_t m_bytesRead = 0;

    bool IsIncluded(const std::string& name) const;
};

class CShaderFileParser {
public:
    // A new parser for the stage, owned by the caller. Language 0 is resolved through the
    // rendering core's render system; then 1 gives the GLSL parser, any other value HLSL.
    static CShaderFileParser* CreateShaderFileParser(CShaderPart* target, EnShaderLanguage language);

    explicit CShaderFileParser(CShaderPart* target) : m_pPart(target) {}
    virtual ~CShaderFileParser();

    // Reads one file of the context's folder into the stage; false, with the stage unchanged,
    // when the file does not open.
    virtual bool Parse(CShaderFileParseContext& context, const std::string& fileName) = 0;

protected:
    // Searches one source line for the language's declaration pattern and records a match
    // in the stage.
    using DeclarationRecorder = void (*)(CShaderPart& stage, const std::string& line);

    // The reading shared by both languages; they differ in how declarations are recognised
    // and recorded and in the language of the parsers made for included files.
    bool ParseFile(CShaderFileParseContext& context, const std::string& fileName, DeclarationRecorder record,
                   EnShaderLanguage includeLanguage);

    // The stage being filled; owned by its part.
    CShaderPart* m_pPart;
};

class CGLSLShaderFileParser : public CShaderFileParser {
public:
    explicit CGLSLShaderFileParser(CShaderPart* target) : CShaderFileParser(target) {}
    bool Parse(CShaderFileParseContext& context, const std::string& fileName) override;
};

class CHLSLShaderFileParser : public CShaderFileParser {
public:
    explicit CHLSLShaderFileParser(CShaderPart* target) : CShaderFileParser(target) {}
    bool Parse(CShaderFileParseContext& context, const std::string& fileName) override;
};

}  // namespace qel
