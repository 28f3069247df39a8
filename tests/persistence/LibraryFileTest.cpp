/*
 * Tests how CAppearanceLibraryParser writes a library to a JSON file and reads it back in three
 * ways: as a whole library, as its identifier alone, or as an index of materials by category. Most
 * cases write a text into the folder of a started root, call a reader and compare the outcome as a
 * short string from Describe. They also pin down how each reader fails: by false, null or an empty
 * string, by a logged warning, or by an exception. Saving is tested for leaving either the
 * complete new file or the untouched old one.
 */
#include <csignal>
#include <memory>
#include <string>

#include <sys/resource.h>

#include <boost/filesystem.hpp>
#include <boost/lexical_cast.hpp>
#include <bson/bson.h>
#include <gtest/gtest.h>

#include <kernou/StringTrans.h>

#include "CAppearanceIndex.h"
#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryParser.h"
#include "CAppearanceParser.h"
#include "support/RootFolder.h"

namespace qel {
namespace {

using test::Wide;

namespace fs = boost::filesystem;
using InstancePtr = std::shared_ptr<CAppearanceInstance>;
using LibraryPtr = std::shared_ptr<CAppearanceLibrary>;

// "name/id [id=name,...]": what a test needs to see of a library.
std::string Describe(const CAppearanceLibrary& library) {
    std::string text = library.GetName() + "/" + library.GetId() + " [";
    for (const auto& entry : library) {
        // The opening bracket is still the last character only before the first entry, so that one
        // gets no comma: "old/old [keep=Generic]", but "N/L [a=Generic,b=Generic]".
        if (text.back() != '[') text += ",";
        text += entry.first + "=" + entry.second->GetName();
    }
    return text + "]";
}

// Template and id are enough for an instance to be read; without a name it shows up as "Generic"
// in Describe. The id is pasted in unescaped, so it must hold no quotes or backslashes.
std::string Generic(const std::string& id) {
    return "{ \"template\" : \"Generic\", \"id\" : \"" + id + "\" }";
}

std::string InvalidLine(const std::string& path) {
    return "Material library - Json file invalid, " + path + ", Skipped!";
}

class LibraryFile : public ::testing::Test {
protected:
    void SetUp() override { m_root.Start(); }

    InstancePtr Create(const std::string& id, const std::string& category = "Generic") {
        return m_root.manager.CreateAppearanceInstance(m_root.manager.FindTemplate(category), id);
    }

    // A library that the reading cases start from, so that what a failed read leaves shows.
    CAppearanceLibrary OldLibrary() {
        // Describe gives "old/old [keep=Generic]" for this library. A refused file must leave
        // exactly that, and a file that is read must leave no trace of "keep".
        CAppearanceLibrary library;
        library.SetName("old");
        library.SetId("old");
        library.AddInstance(Create("keep"));
        return library;
    }

    std::string Path(const std::string& name) const { return m_root.folder / name; }

    test::CStartedRoot m_root;
    // Declared after m_root because it holds the address of that root's manager: members are built
    // in this order and destroyed in reverse, so the manager outlives the parser.
    CAppearanceLibraryParser m_parser{&m_root.manager};
};

TEST_F(LibraryFile, IsWrittenAsOneLineWithNameIdVersionAndTheInstancesInIdentifierOrder) {
    auto library = std::make_shared<CAppearanceLibrary>();
    library->SetName("Lib \"one\"");
    library->SetId("lib1");
    // "b" is created and added before "a", so the order expected in the file can't come from the
    // order of adding.
    const InstancePtr b = Create("b");
    const InstancePtr a = Create("a");
    b->SetName("second");
    library->AddInstance(b);
    library->AddInstance(a);
    // No template for its category: left out, and the file is still written.
    library->AddInstance(std::make_shared<CAppearanceInstance>("c", "Unknown"));

    const std::string path = Path("lib.mlib");
    ASSERT_TRUE(m_parser.AppearanceLibraryToFile(library, Wide(path)));
    CAppearanceParser bind(&m_root.manager);
    // The instances are compared with what AppearanceToString gives for them, so this checks the
    // frame around them: fields, spacing, order and the escaped quotes in the name.
    EXPECT_EQ(test::ReadFile(path), "{ \"name\" : \"Lib \\\"one\\\"\", \"id\" : \"lib1\", \"version\" : \"1.0\", "
                                    "\"instances\" : [ " +
                                        CAppearanceParser::AppearanceToString(a) + ", " +
                                        CAppearanceParser::AppearanceToString(b) + " ] }");

    // Reading into a filled library shows that its old content is replaced: "keep" is gone, and
    // "c" never reached the file.
    CAppearanceLibrary read = OldLibrary();
    ASSERT_TRUE(m_parser.AppearanceLibraryFromFile(read, Wide(path)));
    EXPECT_EQ(Describe(read), "Lib \"one\"/lib1 [a=Generic,b=second]");

    auto empty = std::make_shared<CAppearanceLibrary>();
    empty->SetName("E");
    empty->SetId("e");
    // An empty list is written as "[]" with no space inside, unlike the "[ " and " ]" around
    // instances.
    ASSERT_TRUE(m_parser.AppearanceLibraryToFile(empty, Wide(path)));
    EXPECT_EQ(test::ReadFile(path), "{ \"name\" : \"E\", \"id\" : \"e\", \"version\" : \"1.0\", \"instances\" : [] }");
    const LibraryPtr emptyRead = m_parser.AppearanceLibraryFromFile(Wide(path));
    ASSERT_NE(emptyRead, nullptr);
    EXPECT_EQ(Describe(*emptyRead), "E/e []");
}

TEST_F(LibraryFile, ReadingRules) {
    struct Case {
        const char* name;
        std::string text;
        bool read;
        const char* library;  // Describe() of the library afterwards
    };
    // A name that is missing, empty or not a text, or a missing id, refuses the file before the
    // library is changed. The version has no influence, and instances may also be the values of an
    // object, whose keys are ignored. Elements that give no instance are passed over: of the nine
    // in the mixed list only "a" remains. Control bytes are dropped and not turned into spaces, so
    // "N\tX" becomes "NX".
    const Case cases[] = {
        {"no name", "{ \"id\" : \"L\", \"instances\" : [" + Generic("a") + "] }", false, "old/old [keep=Generic]"},
        {"empty name", "{ \"name\" : \"\", \"id\" : \"L\" }", false, "old/old [keep=Generic]"},
        {"name not a text", "{ \"name\" : 5, \"id\" : \"L\" }", false, "old/old [keep=Generic]"},
        {"no id", "{ \"name\" : \"N\", \"instances\" : [" + Generic("a") + "] }", false, "old/old [keep=Generic]"},
        {"empty object", "{}", false, "old/old [keep=Generic]"},
        {"empty file", "", false, "old/old [keep=Generic]"},
        {"no instances", "{ \"name\" : \"N\", \"id\" : \"L\" }", true, "N/L []"},
        {"other version", "{ \"name\" : \"N\", \"id\" : \"L\", \"version\" : \"2.0\", \"instances\" : [" + Generic("a") + "] }",
         true, "N/L [a=Generic]"},
        {"numeric version", "{ \"name\" : \"N\", \"id\" : \"L\", \"version\" : 3, \"instances\" : [" + Generic("a") + "] }",
         true, "N/L [a=Generic]"},
        {"instances as an object",
         "{ \"name\" : \"N\", \"id\" : \"L\", \"instances\" : { \"x\" : " + Generic("b") + ", \"y\" : " + Generic("a") + " } }",
         true, "N/L [a=Generic,b=Generic]"},
        {"other elements and unreadable instances skipped",
         "{ \"name\" : \"N\", \"id\" : \"L\", \"instances\" : [ \"s\", 5, null, true, { \"template\" : \"Generic\" }, "
         "{ \"id\" : \"n\" }, { \"template\" : \"Unknown\", \"id\" : \"u\" }, [ 1 ], " + Generic("a") + " ] }",
         true, "N/L [a=Generic]"},
        {"the first of two equal identifiers stays",
         "{ \"name\" : \"N\", \"id\" : \"L\", \"instances\" : [ { \"template\" : \"Generic\", \"id\" : \"a\", \"name\" : \"first\" }, "
         "{ \"template\" : \"Generic\", \"id\" : \"a\", \"name\" : \"second\" } ] }",
         true, "N/L [a=first]"},
        {"raw control bytes removed", "{\n\t\"name\" : \"N\tX\",\r\n \"id\" : \"L\" }", true, "NX/L []"},
    };
    const std::string path = Path("case.mlib");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(path, c.text);
        // A new capture and a new old library for each case, so neither messages nor content carry
        // over from the case before.
        test::CLogCapture log;
        CAppearanceLibrary library = OldLibrary();
        EXPECT_EQ(m_parser.AppearanceLibraryFromFile(library, Wide(path)), c.read);
        EXPECT_EQ(Describe(library), c.library);
        // The overload that returns a pointer has to accept and refuse the same texts, with null
        // in place of false.
        EXPECT_EQ(m_parser.AppearanceLibraryFromFile(Wide(path)) != nullptr, c.read);
        // Refused cases are silent too, even the empty file: a warning is kept for text that does
        // not parse.
        EXPECT_TRUE(log.Messages().empty());
    }
}

TEST_F(LibraryFile, ATextThatDoesNotParseIsLoggedAndSkippedButRaisesFromTheIdReader) {
    const std::string path = Path("broken.mlib");
    test::WriteFile(path, "{ \"name\" : \"N\", ");
    test::CLogCapture log;
    CAppearanceLibrary library = OldLibrary();
    EXPECT_FALSE(m_parser.AppearanceLibraryFromFile(library, Wide(path)));
    EXPECT_EQ(Describe(library), "old/old [keep=Generic]");
    CAppearanceLibraryParser::MaterialIndex index;
    EXPECT_FALSE(m_parser.MaterialIndexFromFile(index, Wide(path)));
    EXPECT_TRUE(index.empty());
    // One warning from the library reader and one from the index reader. Asserted before the loop,
    // which would pass without checking anything if the log were empty.
    ASSERT_EQ(log.Messages().size(), 2u);
    for (const auto& message : log.Messages()) {
        EXPECT_EQ(message.first, InvalidLine(path));
        EXPECT_EQ(message.second, CLogManager::LOG_WARNING);
    }
    // Unlike the other two readers, this one lets the parse error out, so its caller has to be
    // ready to catch it.
    EXPECT_THROW(m_parser.GetAppearanceLibraryId(Wide(path)), bson::assertion);

    // A file that does not open gives nothing and logs nothing.
    const std::wstring missing = Wide(Path("missing.mlib"));
    EXPECT_FALSE(m_parser.AppearanceLibraryFromFile(library, missing));
    EXPECT_EQ(m_parser.AppearanceLibraryFromFile(missing), nullptr);
    EXPECT_EQ(m_parser.GetAppearanceLibraryId(missing), "");
    EXPECT_FALSE(m_parser.MaterialIndexFromFile(index, missing));
    // Still the two from before: neither the exception nor the missing file added a message.
    EXPECT_EQ(log.Messages().size(), 2u);
}

TEST_F(LibraryFile, TheIdReaderNeedsNoNameAndReadsNoInstance) {
    // The "soft" shininess makes a full read throw, so getting "L" here shows that the instances
    // are left alone. A missing id and one that is not a text both give "", the same answer as for
    // a file that does not open.
    const struct {
        const char* text;
        const char* id;
    } cases[] = {
        {"{ \"id\" : \"L\", \"instances\" : [ { \"template\" : \"Generic\", \"id\" : \"x\", \"shininess\" : \"soft\" } ] }", "L"},
        {"{ \"name\" : \"N\" }", ""},
        {"{ \"id\" : 5 }", ""},
        {"{}", ""},
        {"", ""},
    };
    const std::string path = Path("id.mlib");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test::WriteFile(path, c.text);
        EXPECT_EQ(m_parser.GetAppearanceLibraryId(Wide(path)), c.id);
    }
}

TEST_F(LibraryFile, ErrorsOfAnAppearancePassThroughAndKeepWhatWasReadBefore) {
    const std::string path = Path("bad.mlib");
    test::WriteFile(path, "{ \"name\" : \"N\", \"id\" : \"L\", \"instances\" : [ " + Generic("a") +
                              ", { \"template\" : \"Generic\", \"id\" : \"b\", \"shininess\" : \"soft\" }, " +
                              Generic("c") + " ] }");
    CAppearanceLibrary library = OldLibrary();
    EXPECT_THROW(m_parser.AppearanceLibraryFromFile(library, Wide(path)), boost::bad_lexical_cast);
    // When the exception leaves the reader, name and id are already replaced and "a" is added,
    // while "c" after the bad entry is never reached. After a throw the library is therefore
    // partly filled, not unchanged as after a refusal.
    EXPECT_EQ(Describe(library), "N/L [a=Generic]");
}

TEST_F(LibraryFile, SavingReplacesTheWholeFileOrLeavesTheOldOneAsItWas) {
    auto library = std::make_shared<CAppearanceLibrary>();
    library->SetName("N");
    library->SetId("L");
    library->AddInstance(Create("a"));

    // A longer old file is replaced whole, and nothing is left beside it.
    const std::string path = Path("saved/lib.mlib");
    // Longer than the new text, so writing over it without cutting it off would leave x's at the
    // end, where the check of the last four characters finds them.
    test::WriteFile(path, std::string(5000, 'x'));
    ASSERT_TRUE(m_parser.AppearanceLibraryToFile(library, Wide(path)));
    const std::string written = test::ReadFile(path);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test of the prefix.
    EXPECT_EQ(written.rfind("{ \"name\" : \"N\", ", 0), 0u);
    EXPECT_EQ(written.substr(written.size() - 4), " ] }");
    // Only the library itself may be in the folder; a leftover working file would make the count
    // 2.
    EXPECT_EQ(test::EntryCount(m_root.folder.Path() / "saved"), 1);

    // A write that fails part-way (the file-size limit of the process) keeps the old file.
    const std::string old = "{ \"name\" : \"old\", \"id\" : \"old\" }";
    test::WriteFile(path, old);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit is lowered. The hard limit stays, because a process without privileges
    // could not raise it again afterwards.
    const rlimit small{200, limit.rlim_max};
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the parser can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after limit and signal are restored, so that test output
    // and later tests don't run under the 200-byte limit.
    const bool saved = m_parser.AppearanceLibraryToFile(library, Wide(path));
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(test::ReadFile(path), old);
    EXPECT_EQ(test::EntryCount(m_root.folder.Path() / "saved"), 1);

    // A file that cannot be put in place (a folder has the name) gives false and no leftover.
    fs::create_directory(m_root.folder.Path() / "saved" / "folder.mlib");
    EXPECT_FALSE(m_parser.AppearanceLibraryToFile(library, Wide(Path("saved/folder.mlib"))));
    EXPECT_TRUE(fs::is_directory(m_root.folder.Path() / "saved" / "folder.mlib"));
    // The old lib.mlib and the folder just made, nothing else.
    EXPECT_EQ(test::EntryCount(m_root.folder.Path() / "saved"), 2);

    // Nothing to write with: refused before the file is touched.
    EXPECT_FALSE(m_parser.AppearanceLibraryToFile(nullptr, Wide(path)));
    EXPECT_FALSE(CAppearanceLibraryParser(nullptr).AppearanceLibraryToFile(library, Wide(path)));
    // A folder that does not exist is not created for the file; saving just gives false.
    EXPECT_FALSE(m_parser.AppearanceLibraryToFile(library, Wide(Path("missing/lib.mlib"))));
    EXPECT_EQ(test::ReadFile(path), old);
}

// "category: id(name,thumbnail) ..." for each category, joined by " | ".
std::string Describe(const CAppearanceLibraryParser::MaterialIndex& index) {
    std::string text;
    for (const auto& category : index) {
        // Even a category with an empty name adds its colon, so the text is empty only before the
        // first category.
        if (!text.empty()) text += " | ";
        text += category.first + ":";
        for (const auto& entry : category.second)
            text += " " + entry->m_id + "(" + entry->m_name + "," + entry->m_thumbnail + ")";
    }
    return text;
}

TEST_F(LibraryFile, TheMaterialIndexGroupsByCategoryAndStopsAtTheFirstEntryWithoutTemplateOrId) {
    const std::string first = Path("first.mlib");
    test::WriteFile(first,
                    "{ \"instances\" : [ { \"template\" : \"Generic\", \"id\" : \"a\", \"name\" : \"A\", \"Thumbnail\" : \"ta\" }, "
                    "\"s\", null, { \"template\" : 5, \"id\" : \"b\" }, { \"template\" : \"Glass\", \"id\" : \"c\", \"name\" : 1 }, "
                    "{ \"template\" : \"Generic\", \"id\" : null }, { \"template\" : \"Generic\" }, "
                    "{ \"template\" : \"Generic\", \"id\" : \"d\" } ] }");
    const std::string second = Path("second.mlib");
    test::WriteFile(second, "{ \"id\" : \"L\", \"instances\" : [ { \"template\" : \"Generic\", \"id\" : \"e\" } ] }");
    const std::string array = Path("array.mlib");
    test::WriteFile(array, "{ \"instances\" : [ { \"template\" : \"Metal\", \"id\" : \"f\" }, [ 1 ], "
                           "{ \"template\" : \"Metal\", \"id\" : \"g\" } ] }");

    CAppearanceLibraryParser::MaterialIndex index;
    // Only the presence of template and id counts, not their type: template 5 puts "b" under the
    // empty category, and a null id gives an entry with an empty one. The entry with no id at all
    // ends the reading, so "d" is not listed, but what came before stays in the index despite the
    // false. The file has neither name nor id of its own, which this reader does not ask for.
    EXPECT_FALSE(m_parser.MaterialIndexFromFile(index, Wide(first)));
    EXPECT_EQ(Describe(index), ": b(,) | Generic: a(A,ta) (,) | Glass: c(,)");
    // The index is not cleared: entries accumulate, a file read twice is listed twice.
    EXPECT_TRUE(m_parser.MaterialIndexFromFile(index, Wide(second)));
    EXPECT_TRUE(m_parser.MaterialIndexFromFile(index, Wide(second)));
    EXPECT_EQ(Describe(index), ": b(,) | Generic: a(A,ta) (,) e(,) e(,) | Glass: c(,)");

    // A nested array counts as an entry without template and id, so it stops the reading before
    // "g", whereas a text or null is passed over. The library reader skips such an array and goes
    // on.
    CAppearanceLibraryParser::MaterialIndex stopped;
    EXPECT_FALSE(m_parser.MaterialIndexFromFile(stopped, Wide(array)));
    EXPECT_EQ(Describe(stopped), "Metal: f(,)");

    // No manager is needed, and a file without instances is read.
    test::WriteFile(second, "{ \"name\" : \"N\" }");
    CAppearanceLibraryParser::MaterialIndex none;
    EXPECT_TRUE(CAppearanceLibraryParser(nullptr).MaterialIndexFromFile(none, Wide(second)));
    EXPECT_TRUE(none.empty());
    test::WriteFile(second, "{}");
    // An object without any field is refused, while one with just a name is read as having no
    // materials.
    EXPECT_FALSE(m_parser.MaterialIndexFromFile(none, Wide(second)));
}

}  // namespace
}  // namespace qel
