// Start-up of a library manager on a root of 50 templates and 200 shader parts, against
// reading the same files and parsing the JSON ones with RapidJSON alone (directory walks
// included; the six sky-box images are read but not decoded).
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>
#include <rapidjson/document.h>

#include "BenchSupport.h"
#include "CAppearanceLibraryManager.h"

namespace qel {
namespace bench {

namespace {

namespace fs = boost::filesystem;

// Both totals serve as the target when the root is generated and as the check inside the
// benchmarks. The generator only adds files, so a sample root that already holds more than these
// would fail the checks.
const int kTemplateCount = 50;
const int kShaderPartCount = 200;

std::string Numbered(const char* format, int number) {
    char text[64];
    // The format must take exactly one int: "bench_part_%03d" with 7 gives bench_part_007.
    // snprintf cuts a longer result to fit the buffer.
    std::snprintf(text, sizeof text, format, number);
    return text;
}

// A snippet part sampling a texture of its own, some of them including a shared file.
void WriteShaderPart(const std::string& folder, int number) {
    const std::string id = Numbered("bench_part_%03d", number);
    const std::string map = Numbered("benchMap%03d", number);
    std::string source = "// Part " + id + ": the base colour modulated by one more image.\n";
    // Parts 0, 3, 6 and so on take the include. The name has no folder, so StartupRoot puts a copy
    // of shadow.glsl next to the parts.
    if (number % 3 == 0) source += "#include \"shadow.glsl\"\n";
    // Function and sampler names carry the number, so parts drawn into one shader do not clash:
    // part 3 defines benchMap003 and samples benchMap003Texture, the name its fs_uniforms entry
    // declares.
    source += "vec4 " + map + "(vec4 color)\n{\n    return color * texture2D(" + map + "Texture, v_texCoord);\n}\n";
    WriteBytes(folder + "/" + id + ".frag", source);
    WriteBytes(folder + "/" + id + ".shaderpart",
               "{\n    \"id\": \"" + id + "\",\n    \"name\": \"useBaseTexture\",\n    \"type\": \"snippet\",\n"
               "    \"implementation\": \"GLSL\",\n    \"fragment\": \"" + id + ".frag\",\n"
               "    \"fs_uniforms\": { \"" + map + "Texture\": \"sampler2D\", \"u_" + map + "Weight\": \"float\" }\n}\n");
}

// A copy of the Generic template under its own category, drawn with two generated parts.
void WriteTemplate(const std::string& schemas, const std::string& generic, const std::string& form, int number,
                   int partCount) {
    const std::string category = Numbered("Generic%02d", number);
    std::string text = generic;
    const auto replace = [&text](const std::string& from, const std::string& to) {
        // The search goes on behind the inserted text, so a replacement that contained the pattern
        // would not be matched again and loop forever.
        for (std::string::size_type at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    // The quotes belong to the pattern, so only the whole string "Generic" matches. The form's
    // file name is left for the next replacement.
    replace("\"Generic\"", "\"" + category + "\"");
    replace("GenericUI.json", category + "UI.json");
    // One entry becomes two. With number 7 and 190 parts, 7 % 190 = 7 and (7 * 7 + 3) % 190 = 52
    // give bench_part_007 and bench_part_052. The remainder keeps both among the generated parts,
    // numbered from 0; partCount must not be zero.
    replace("\"diffuse_map\"", "\"" + Numbered("bench_part_%03d", number % partCount) + "\", \"" +
                                   Numbered("bench_part_%03d", (number * 7 + 3) % partCount) + "\"");
    WriteBytes(schemas + "/" + category + ".schema", text);
    WriteBytes(schemas + "/" + category + "UI.json", form);
}

// The folders a GLSL start-up reads: the parts of its own language (the root's parts of other
// languages stay unread) and the templates directly in the schema folder.
const char* const kPartFolder = "/shaders/glsl/";
// Like kPartFolder, it begins and ends with a slash, so it can be joined directly between a root
// and a file name.
const char* const kSchemaFolder = "/schemas/";

// The files of the folder and its sub-folders with the extension.
int CountFiles(const std::string& folder, const char* extension, bool recursive) {
    int count = 0;
    // The two walks have different iterator types, hence the doubled loop. The extension is
    // compared with its dot, and a folder whose name ends in it is not counted.
    if (recursive) {
        for (fs::recursive_directory_iterator it(folder), end; it != end; ++it)
            if (fs::is_regular_file(it->status()) && it->path().extension() == extension) ++count;
    } else {
        for (fs::directory_iterator it(folder), end; it != end; ++it)
            if (fs::is_regular_file(it->status()) && it->path().extension() == extension) ++count;
    }
    return count;
}

// The sample root with templates and shader parts added up to the counts.
const std::string& StartupRoot() {
    // The tree is built on the first call and reused afterwards. Both benchmarks fetch the root
    // before their loops, so generating it is never timed.
    static const std::string root = [] {
        const std::string made = WorkFolder() + "/startup-root";
        CopyFolder(SampleRoot(), made);
        int templates = CountFiles(made + kSchemaFolder, ".schema", false);
        // Counted before the bench folder is filled, so the number covers the copied sample parts
        // alone.
        const int parts = CountFiles(made + kPartFolder, ".shaderpart", true);
        const std::string partFolder = made + kPartFolder + "bench";
        fs::create_directories(partFolder);
        fs::copy_file(made + kPartFolder + "generic/shadow.glsl", partFolder + "/shadow.glsl");
        // With 20 parts in the sample root, 180 are added, numbered 0 to 179. The same number goes
        // to WriteTemplate, which must name only parts that were written.
        const int added = kShaderPartCount - parts;
        for (int i = 0; i < added; ++i) WriteShaderPart(partFolder, i);

        const std::string generic = ReadBytes(made + kSchemaFolder + "Generic.schema");
        const std::string form = ReadBytes(made + kSchemaFolder + "GenericUI.json");
        // The two counters run side by side: with 6 templates present, i goes from 1 to 44 and
        // makes Generic01 to Generic44.
        for (int i = 1; templates < kTemplateCount; ++i, ++templates)
            WriteTemplate(made + "/schemas", generic, form, i, added);
        return made;
    }();
    return root;
}

bool ParseJsonFile(const std::string& path, rapidjson::Document& document) {
    const std::string text = ReadBytes(path);
    // Parse copies the strings it keeps, so the document stays valid after the local text is gone.
    document.Parse(text.data(), text.size());
    return !document.HasParseError() && document.IsObject();
}

// Reads the stage sources a part names and the files they include.
void ReadPartSources(const fs::path& folder, const rapidjson::Document& part, std::size_t& bytes) {
    for (const char* stage : {"vertex", "fragment"}) {
        const auto member = part.FindMember(stage);
        // A stage is optional: the generated parts name a fragment file only.
        if (member == part.MemberEnd() || !member->value.IsString()) continue;
        const std::string source = ReadBytes((folder / member->value.GetString()).string());
        bytes += source.size();
        const std::string include = "#include \"";
        // Includes are followed one level deep; an included file is read but not searched. For
        // #include "shadow.glsl" the pattern is 10 characters long, so the name starts at at + 10
        // and its 11 characters end before the closing quote.
        for (std::string::size_type at = source.find(include); at != std::string::npos; at = source.find(include, at + 1)) {
            const std::string::size_type start = at + include.size();
            const std::string::size_type stop = source.find('"', start);
            if (stop == std::string::npos) break;
            bytes += ReadBytes((folder / source.substr(start, stop - start)).string()).size();
        }
    }
}

// The totals are passed by reference and add up over all sub-folders, so the caller must set them
// to zero first.
void ReadPartFolder(const fs::path& folder, std::size_t& bytes, int& parts) {
    for (fs::directory_iterator it(folder), end; it != end; ++it) {
        if (fs::is_directory(it->status())) {
            ReadPartFolder(it->path(), bytes, parts);
        } else if (it->path().extension() == ".shaderpart") {
            rapidjson::Document part;
            // A part that does not parse is left out of the count, which the caller's comparison
            // with kShaderPartCount then reveals.
            if (!ParseJsonFile(it->path().string(), part)) continue;
            ++parts;
            ReadPartSources(folder, part, bytes);
        }
    }
}

void Startup(benchmark::State& state) {
    const std::string& root = StartupRoot();
    for (auto _ : state) {
        CMeasuredCalls measured(state);
        // Declared after measured, the manager is destroyed before it, so tearing the manager down
        // also falls within the lifetime of the measuring object.
        CAppearanceLibraryManager manager;
        // The template count is checked as well, so a start-up that succeeds with some templates
        // left out does not pass as a result.
        if (!manager.Initialize(root, GLSL) || manager.templateCount() != kTemplateCount) {
            Fail(state, "the start-up failed on the generated root");
            break;
        }
        benchmark::DoNotOptimize(&manager);
    }
    SampleManager();  // the start-ups bound their own managers for the static operations
}

void StartupBaseline(benchmark::State& state) {
    const std::string& root = StartupRoot();
    for (auto _ : state) {
        CMeasuredCalls measured(state);
        std::size_t bytes = 0;
        int parts = 0;
        ReadPartFolder(root + kPartFolder, bytes, parts);

        int templates = 0;
        for (fs::directory_iterator it(root + kSchemaFolder), end; it != end; ++it) {
            const fs::path extension = it->path().extension();
            if (extension != ".schema" && extension != ".json") continue;
            rapidjson::Document document;
            // The parse stands first in the condition on purpose: the .json forms are parsed too,
            // and only the .schema files are counted. With the operands swapped, the forms would
            // be skipped.
            if (ParseJsonFile(it->path().string(), document) && extension == ".schema") ++templates;
        }

        rapidjson::Document config;
        if (ParseJsonFile(root + "/Config.json", config)) {
            for (const char* member : {"system_library", "lighting_library", "user_library"}) {
                const auto list = config.FindMember(member);
                // A list that is missing or not an array is passed over; the names in the others
                // are taken relative to the root.
                if (list == config.MemberEnd() || !list->value.IsArray()) continue;
                for (const rapidjson::Value& file : list->value.GetArray()) {
                    if (!file.IsString()) continue;
                    rapidjson::Document library;
                    // The result is ignored because the parsing itself is the work to time.
                    ParseJsonFile(root + "/" + file.GetString(), library);
                }
            }
        }

        for (const char* face : {"back", "front", "left", "right", "top", "bottom"})
            bytes += ReadBytes(root + "/Textures/skybox/cube01_" + face + ".jpg").size();

        // Checked in each iteration, so a time is not reported for a walk that found fewer or more
        // files than the start-up is meant to load.
        if (parts != kShaderPartCount || templates != kTemplateCount) {
            Fail(state, "the generated root does not hold the files it should");
            break;
        }
        // Handing over the sum makes the bytes read count as used, so the compiler cannot drop the
        // additions.
        benchmark::DoNotOptimize(bytes);
    }
}

const int kJob = RegisterJob("startup_50_templates_200_parts", Startup, StartupBaseline);

}  // namespace

}  // namespace bench
}  // namespace qel
