/*
 * Checks how a library configuration, Config.json in a root folder, decides which system, lighting
 * and user libraries a manager ends up with. Each test writes small library files and a
 * configuration into a folder of its own, then either runs the parser directly on a started
 * manager or lets the start-up read the configuration. The outcome is compared as one line of text
 * built from the manager, together with the return value, the number of log messages or the
 * exception type. The order of writing and starting matters: a configuration written before the
 * start is read by it, one written afterwards is left for the explicit parser call.
 */
#include <memory>
#include <string>

#include <boost/lexical_cast.hpp>
#include <bson/bson.h>
#include <gtest/gtest.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceLibraryParser.h"
#include "support/RootFolder.h"

namespace qel {
namespace {

using test::CStartedRoot;

// Library files named by the configurations below: file name, name, identifier.
void WriteLibraries(const CStartedRoot& root) {
    // The last entry reuses identifier "u1" under another name, so a test can tell which of two
    // libraries with the same identifier was kept.
    const struct {
        const char* file;
        const char* name;
        const char* id;
    } libraries[] = {
        {"libs/sys.mlib", "System", "sys"},   {"libs/sys2.mlib", "System 2", "sys2"},
        {"libs/light.mlib", "Light", "light"}, {"libs/u1.mlib", "User 1", "u1"},
        {"libs/u2.mlib", "User 2", "u2"},      {"libs/dup.mlib", "Duplicate", "u1"},
    };
    for (const auto& library : libraries) {
        // The single appearance in each library takes the library identifier plus "-m", so "sys"
        // holds "sys-m". Shininess is written as a string, which the reader has to convert to a
        // number.
        test::WriteFile(root.folder / library.file,
                        std::string("{ \"name\" : \"") + library.name + "\", \"id\" : \"" + library.id +
                            "\", \"instances\" : [ { \"template\" : \"Generic\", \"id\" : \"" + library.id +
                            "-m\", \"shininess\" : \"8\" } ] }");
    }
    // Cut off after the first key, so the file exists but is not valid JSON.
    test::WriteFile(root.folder / "libs/broken.mlib", "{ \"name\" : ");
}

// "system=<name>/<id> light=<name>/<id> users=<name>/<id>,..."; "-" for a library not set.
std::string Describe(const CAppearanceLibraryManager& manager) {
    // An unset library gives "-", while one that is set but empty gives "/", as both its name and
    // identifier are empty. The cases rely on this difference.
    const auto library = [](const std::shared_ptr<CAppearanceLibrary>& l) {
        return l ? l->GetName() + "/" + l->GetId() : std::string("-");
    };
    std::string users;
    for (auto it = manager.beginLibrary(); it != manager.endLibrary(); ++it)
        users += (users.empty() ? "" : ",") + library(it->second);
    return "system=" + library(manager.GetSystemLibrary()) + " light=" + library(manager.GetLightingLibrary()) +
           " users=" + users;
}

TEST(LibraryConfiguration, Cases) {
    struct Case {
        const char* name;
        const char* config;
        bool result;
        const char* libraries;  // Describe() of the manager afterwards
        size_t logLines;
    };
    // The sections are needed in the order system, lighting, user: without a lighting library the
    // system one is still set, but without a system library nothing else is. The first non-empty
    // string in a list wins even if its file is missing, so "libs/none.mlib" yields "/" and
    // "libs/sys.mlib" is not tried. Two missing user files both have an empty identifier, so the
    // second counts as a duplicate and users is "/" rather than "/,/". The broken library is read
    // once as system and once as lighting, hence 2 log lines.
    const Case cases[] = {
        {"empty object", "{}", false, "system=- light=- users=", 0},
        {"no lighting library", "{ \"system_library\" : [\"libs/sys.mlib\"], \"user_library\" : [\"libs/u1.mlib\"] }",
         false, "system=System/sys light=- users=", 0},
        {"no system library", "{ \"lighting_library\" : [\"libs/light.mlib\"], \"user_library\" : [\"libs/u1.mlib\"] }",
         false, "system=- light=- users=", 0},
        {"system library not a list", "{ \"system_library\" : \"libs/sys.mlib\", \"lighting_library\" : [\"libs/light.mlib\"] }",
         false, "system=- light=- users=", 0},
        {"no usable system entry", "{ \"system_library\" : [null, 5, \"\"], \"lighting_library\" : [\"libs/light.mlib\"] }",
         false, "system=- light=- users=", 0},
        {"first usable entries, users in order, a second identifier refused",
         "{ \"system_library\" : [null, 5, \"\", \"libs/sys.mlib\", \"libs/sys2.mlib\"], "
         "\"lighting_library\" : [{}, \"libs/light.mlib\"], "
         "\"user_library\" : [\"libs/u1.mlib\", \"libs/dup.mlib\", \"libs/u2.mlib\"], \"other\" : 1 }",
         true, "system=System/sys light=Light/light users=User 1/u1,User 2/u2", 0},
        {"a missing system file gives an empty system library",
         "{ \"system_library\" : [\"libs/none.mlib\", \"libs/sys.mlib\"], \"lighting_library\" : [\"libs/light.mlib\"] }",
         true, "system=/ light=Light/light users=", 0},
        {"two missing user files: one empty library registered",
         "{ \"system_library\" : [\"libs/sys.mlib\"], \"lighting_library\" : [\"libs/light.mlib\"], "
         "\"user_library\" : [\"libs/x.mlib\", \"libs/y.mlib\"] }",
         true, "system=System/sys light=Light/light users=/", 0},
        {"a library file that does not parse is logged and read as empty",
         "{ \"system_library\" : [\"libs/broken.mlib\"], \"lighting_library\" : [\"libs/broken.mlib\", \"libs/light.mlib\"] }",
         true, "system=/ light=/ users=", 2},
        {"raw control bytes removed", "{\n\t\"system_library\" : [\"libs/sys\t.mlib\"],\r\n\"lighting_library\" : [\"libs/light.mlib\"] }",
         true, "system=System/sys light=Light/light users=", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each case keeps libraries registered by one case out of the next.
        CStartedRoot root;
        root.Start();
        WriteLibraries(root);
        test::WriteFile(root.folder / "Config.json", c.config);
        // Capturing begins after the start-up, so logLines counts only messages from the parser
        // call below.
        test::CLogCapture log;
        CAppearanceLibraryParser parser(&root.manager);
        EXPECT_EQ(parser.ConfigLibrayFromFile(root.folder.String()), c.result);
        EXPECT_EQ(Describe(root.manager), c.libraries);
        EXPECT_EQ(log.Messages().size(), c.logLines);
    }
}

TEST(LibraryConfiguration, AMissingFileGivesFalseAndOneThatDoesNotParseRaises) {
    CStartedRoot root;
    root.Start();
    CAppearanceLibraryParser parser(&root.manager);
    EXPECT_FALSE(parser.ConfigLibrayFromFile(root.folder.String()));
    test::WriteFile(root.folder / "Config.json", "{ \"system_library\" : [ ");
    // Caught by hand rather than with EXPECT_THROW because the error code is checked as well as
    // the type.
    try {
        parser.ConfigLibrayFromFile(root.folder.String());
        ADD_FAILURE() << "no error raised";
    } catch (const bson::assertion& error) {
        EXPECT_EQ(error.getCode(), 10340);
    }
    // The unparsable Config.json is still in the folder, so getting false instead of an exception
    // shows that a null manager is turned down before the parse error can arise.
    EXPECT_FALSE(CAppearanceLibraryParser(nullptr).ConfigLibrayFromFile(root.folder.String()));
}

TEST(LibraryConfiguration, TheStartUpReadsTheConfigurationAndItsLibraries) {
    CStartedRoot root;
    // The files must be in place before Start(), which reads them here without any parser call
    // from the test.
    WriteLibraries(root);
    test::WriteFile(root.folder / "Config.json",
                    "{ \"system_library\" : [\"libs/sys.mlib\"], \"lighting_library\" : [\"libs/light.mlib\"], "
                    "\"user_library\" : [\"libs/u1.mlib\"] }");
    root.Start();
    EXPECT_EQ(Describe(root.manager), "system=System/sys light=Light/light users=User 1/u1");
    const std::shared_ptr<CAppearanceInstance> instance = root.manager.GetSystemLibrary()->FindInstance("sys-m");
    // ASSERT rather than EXPECT, since the pointer is dereferenced next.
    ASSERT_NE(instance, nullptr);
    EXPECT_FLOAT_EQ(instance->GetShininess(), 8.0f);
    // The library file gives the appearance no name of its own; the expected name equals its
    // template.
    EXPECT_EQ(instance->GetName(), "Generic");

    // Without a configuration the start-up still succeeds and registers nothing.
    CStartedRoot bare;
    bare.Start();
    EXPECT_EQ(Describe(bare.manager), "system=- light=- users=");
}

TEST(LibraryConfiguration, ErrorsOfTheConfigurationAndOfItsAppearancesEndTheStartUp) {
    {
        CStartedRoot root;
        test::WriteFile(root.folder / "Config.json", "{ ");
        // A configuration that does not parse raises out of Initialize, unlike a broken library
        // file, which is logged and read as empty.
        EXPECT_THROW(root.manager.Initialize(root.folder.String(), GLSL), bson::assertion);
    }
    {
        CStartedRoot root;
        // This file is valid JSON, but "soft" cannot be converted to a number. Such a value is not
        // treated like a syntax error in a library: the conversion exception passes through the
        // parser and ends the start-up.
        test::WriteFile(root.folder / "libs/bad.mlib",
                        "{ \"name\" : \"N\", \"id\" : \"L\", \"instances\" : [ { \"template\" : \"Generic\", "
                        "\"id\" : \"x\", \"shininess\" : \"soft\" } ] }");
        test::WriteFile(root.folder / "Config.json",
                        "{ \"system_library\" : [\"libs/bad.mlib\"], \"lighting_library\" : [\"libs/bad.mlib\"] }");
        EXPECT_THROW(root.manager.Initialize(root.folder.String(), GLSL), boost::bad_lexical_cast);
    }
}

}  // namespace
}  // namespace qel
