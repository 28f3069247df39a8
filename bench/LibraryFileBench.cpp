// Reading and writing a library file of 10,000 appearances. Reading is measured against
// parsing the same bytes with RapidJSON alone, writing against building and writing the
// same document with the bson layer alone.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <bson/bson.h>
#include <rapidjson/document.h>

#include "BenchSupport.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryParser.h"

namespace qel {
namespace bench {

namespace {

// One field of the document as plain texts: a string, or an object of fields.
struct CField {
    std::string key;
    std::string text;
    // Tells which member is filled: fields when true, text when false.
    bool isObject = false;
    std::vector<CField> fields;
};

// Keeps the fields in document order and reads each value that is not an object as a string. The
// order matters because the baseline's output is compared byte for byte with the file.
std::vector<CField> FieldsOf(const bson::BSONObj& object) {
    std::vector<CField> fields;
    for (const bson::BSONElement element : object) {
        CField field;
        field.key = element.fieldName();
        field.isObject = element.isABSONObj();
        if (field.isObject)
            field.fields = FieldsOf(element.Obj());
        else
            field.text = element.String();
        fields.push_back(field);
    }
    return fields;
}

// Both writing benchmarks compare their output with bytes, and the reading ones use its size for
// their throughput.
struct CLibraryFile {
    std::string path;
    std::string bytes;
    std::shared_ptr<CAppearanceLibrary> library;
    // The instances of the file as texts, for the writer that uses the bson layer alone.
    std::vector<std::vector<CField>> instances;
};

// The library file made once from the sample templates.
const CLibraryFile& LibraryFile() {
    static const CLibraryFile file = [] {
        CLibraryFile made;
        CAppearanceLibraryManager& manager = SampleManager();
        made.library = MakeLibrary(manager, kAppearanceCount);
        made.path = WorkFolder() + "/library.mlib";
        CAppearanceLibraryParser(&manager).AppearanceLibraryToFile(made.library, Wide(made.path));
        made.bytes = ReadBytes(made.path);
        // The elements point into this document, so it has to live through the loop. FieldsOf
        // copies keys and texts into strings, and what is kept does not depend on it afterwards.
        const bson::BSONObj document = bson::fromjson(made.bytes);
        for (const bson::BSONElement element : document.getObjectField("instances"))
            made.instances.push_back(FieldsOf(element.Obj()));
        return made;
    }();
    return file;
}

// The reverse of FieldsOf. For {"a": "1", "b": {"c": "2"}} it appends the text "1" under a, then
// calls itself to build the object holding c and appends that under b.
void AppendFields(bson::BSONObjBuilder& builder, const std::vector<CField>& fields) {
    for (const CField& field : fields) {
        if (field.isObject) {
            bson::BSONObjBuilder nested;
            AppendFields(nested, field.fields);
            builder.append(field.key, nested.obj());
        } else {
            builder.append(field.key, field.text);
        }
    }
}

// The library file text built with the bson layer from the texts alone.
std::string BuildDocumentText(const CLibraryFile& file) {
    bson::BSONArrayBuilder instances;
    for (const std::vector<CField>& fields : file.instances) {
        bson::BSONObjBuilder appearance;
        AppendFields(appearance, fields);
        instances.append(appearance.obj());
    }
    // The order of these four fields, the version text and the output format have to match what
    // the library writes, or the baseline's final comparison fails.
    bson::BSONObjBuilder document;
    document.append("name", file.library->GetName());
    document.append("id", file.library->GetId());
    document.append("version", "1.0");
    document.append("instances", instances.arr());
    return document.obj().jsonString(bson::Strict, 0);
}

// The number of elements of "instances"; -1 when the text did not parse into that form.
int InstanceCount(const rapidjson::Document& document) {
    // FindMember may be called only on an object, so the type is tested first. The result -1 never
    // equals the expected count, so the caller needs a single comparison.
    if (document.HasParseError() || !document.IsObject()) return -1;
    const auto instances = document.FindMember("instances");
    if (instances == document.MemberEnd() || !instances->value.IsArray()) return -1;
    return static_cast<int>(instances->value.Size());
}

// The file, the parser and the wide path are prepared ahead of the loop. The library read is
// released at the end of each pass, so freeing its appearances is part of the figures.
void ReadLibraryFile(benchmark::State& state) {
    const CLibraryFile& file = LibraryFile();
    CAppearanceLibraryParser parser(&SampleManager());
    const std::wstring path = Wide(file.path);
    for (auto _ : state) {
        CMeasuredCalls measured(state);
        const std::shared_ptr<CAppearanceLibrary> library = parser.AppearanceLibraryFromFile(path);
        // The count also catches a generated library that came out short, since MakeLibrary skips
        // appearances it cannot create.
        if (!library || library->count() != kAppearanceCount) {
            Fail(state, "the library file did not read back whole");
            break;
        }
        benchmark::DoNotOptimize(library.get());
    }
    // Totals over the run, from which Google Benchmark derives rates: 3 iterations give 30,000
    // items.
    state.SetItemsProcessed(state.iterations() * kAppearanceCount);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.bytes.size()));
}

void ReadLibraryFileBaseline(benchmark::State& state) {
    const CLibraryFile& file = LibraryFile();
    for (auto _ : state) {
        CMeasuredCalls measured(state);
        // The file is read again on each pass, because the library side reads from disk too.
        const std::string bytes = ReadBytes(file.path);
        rapidjson::Document document;
        document.Parse(bytes.data(), bytes.size());
        if (InstanceCount(document) != kAppearanceCount) {
            Fail(state, "RapidJSON did not parse the library file");
            break;
        }
        benchmark::DoNotOptimize(&document);
    }
    state.SetItemsProcessed(state.iterations() * kAppearanceCount);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.bytes.size()));
}

void WriteLibraryFile(benchmark::State& state) {
    const CLibraryFile& file = LibraryFile();
    CAppearanceLibraryParser parser(&SampleManager());
    // A file of its own, so the input that the reading benchmarks use is never overwritten.
    const std::string target = WorkFolder() + "/written.mlib";
    const std::wstring path = Wide(target);
    for (auto _ : state) {
        CMeasuredCalls measured(state);
        if (!parser.AppearanceLibraryToFile(file.library, path)) {
            Fail(state, "the library file was not written");
            break;
        }
    }
    // Compared once after the loop, outside the measured calls, so it checks what the last pass
    // left on disk.
    if (ReadBytes(target) != file.bytes) Fail(state, "the written library file differs from the first one");
    state.SetItemsProcessed(state.iterations() * kAppearanceCount);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.bytes.size()));
}

// Starts from texts already extracted in LibraryFile, so the figures cover building the document,
// turning it into JSON and writing it.
void WriteLibraryFileBaseline(benchmark::State& state) {
    const CLibraryFile& file = LibraryFile();
    const std::string target = WorkFolder() + "/written-bson.mlib";
    for (auto _ : state) {
        CMeasuredCalls measured(state);
        if (!WriteBytes(target, BuildDocumentText(file))) {
            Fail(state, "the document was not written");
            break;
        }
    }
    // Equal bytes show that both sides produced the same output, without which their times could
    // not be compared. A change to the library's field order or formatting shows up here.
    if (ReadBytes(target) != file.bytes) Fail(state, "the bson layer wrote another document");
    state.SetItemsProcessed(state.iterations() * kAppearanceCount);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.bytes.size()));
}

// The constants exist for their initialisers, which run in this order, so the reading job comes
// before the writing one.
const int kReadJob = RegisterJob("read_library_file", ReadLibraryFile, ReadLibraryFileBaseline);
const int kWriteJob = RegisterJob("write_library_file", WriteLibraryFile, WriteLibraryFileBaseline);

}  // namespace

}  // namespace bench
}  // namespace qel
