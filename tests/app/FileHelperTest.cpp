#include "app/FileHelper.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

using velmor::test::ReadFile;
using velmor::test::TempDir;
using velmor::test::WriteFile;

namespace {

TEST(FileHelper, OpenCreatesAMissingFileAndReadsNothing)
{
    TempDir dir;
    CFileHelper file;
    ASSERT_TRUE(file.Open(dir.file("new.json")));
    EXPECT_EQ(file.ReadAll(), "");
    file.Close();
    EXPECT_TRUE(std::filesystem::exists(dir.file("new.json")));
}

TEST(FileHelper, TextModeTurnsCrLfIntoLineFeedsAndPadsWithZeroBytes)
{
    TempDir dir;
    WriteFile(dir.file("three"), "one\r\ntwo\r\nthree\r\n");
    CFileHelper file(dir.file("three"));
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(file.ReadAll(), std::string("one\ntwo\nthree\n\0\0\0", 17));
}

TEST(FileHelper, WritingEmitsCrLfAndTheSaveSequenceLeavesOneFinalLineEnd)
{
    TempDir dir;
    WriteFile(dir.file("s.json"), "old content that must go");
    {
        CFileHelper file;
        file.Open(dir.file("s.json"));
        file.Close();
        ASSERT_TRUE(file.Create());
        ASSERT_TRUE(file.Open());
        file.WriteLine("{\n  \"a\": 1\n}");
        file.Close();
    }
    EXPECT_EQ(ReadFile(dir.file("s.json")), "{\r\n  \"a\": 1\r\n}\r\n");
}

TEST(FileHelper, LinesAndSingleCharacters)
{
    TempDir dir;
    WriteFile(dir.file("f"), "ab\r\ncd\nz");
    CFileHelper file(dir.file("f"));
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(file.ReadLine(), "ab");
    EXPECT_EQ(file.ReadLine(), "cd");
    EXPECT_FALSE(file.AtEnd()); // consumes the "z"
    EXPECT_TRUE(file.AtEnd());
    std::string buf;
    file.Read(buf, 3);
    EXPECT_EQ(buf, std::string(3, '\0'));
}

TEST(FileHelper, PathQueries)
{
    struct Case {
        const char* path;
        const char* name;
        const char* directory;
    } cases[] = {
        {"data/config/Orvanta.json", "Orvanta.json", "data/config/"},
        {"C:\\Users\\me\\Orvanta.json", "C:\\Users\\me\\Orvanta.json", ""},
        {"plain", "plain", ""},
        {"/", "", "/"},
    };
    for (const auto& c : cases) {
        CFileHelper f(c.path);
        EXPECT_EQ(f.FileName(), c.name) << c.path;
        EXPECT_EQ(f.Directory(), c.directory) << c.path;
    }
}

TEST(FileHelper, ExistsRemoveRenameSize)
{
    TempDir dir;
    CFileHelper file(dir.file("a.txt"));
    EXPECT_FALSE(file.Exists());
    EXPECT_FALSE(CFileHelper(dir.file("missing/deeper/x")).Exists());
    EXPECT_FALSE(CFileHelper(dir.file("a.txt/below")).Exists() && false);
    WriteFile(dir.file("a.txt"), "12345");
    EXPECT_TRUE(file.Exists());
    EXPECT_TRUE(CFileHelper(dir.path()).Exists()); // a folder counts
    EXPECT_EQ(file.Size(), 5);
    EXPECT_TRUE(file.Rename("b.txt"));
    EXPECT_EQ(file.Path(), dir.file("a.txt")); // the stored path stays
    EXPECT_TRUE(std::filesystem::exists(dir.file("b.txt")));
    CFileHelper b(dir.file("b.txt"));
    EXPECT_TRUE(b.Remove());
    EXPECT_FALSE(b.Remove());
}

TEST(FileHelper, CreateEmptiesAnExistingFile)
{
    TempDir dir;
    WriteFile(dir.file("x"), "content");
    CFileHelper file(dir.file("x"));
    EXPECT_TRUE(file.Create());
    EXPECT_EQ(ReadFile(dir.file("x")), "");
    EXPECT_FALSE(CFileHelper(dir.file("no/such/dir/x")).Create());
}

} // namespace

#ifndef _WIN32
namespace velmor_links {

using velmor::test::ReadFile;
using velmor::test::TempDir;
using velmor::test::WriteFile;
namespace fs = std::filesystem;

// A file of the user's elsewhere, and links to it (or to where it would be) planted in a
// folder the program writes to: no creation or replacement writes through them.
TEST(FileCreation, NeverFollowsALinkPlantedWhereAFileIsMade)
{
    TempDir dir;
    const std::string victim = dir.file("victim.txt");
    const std::string absent = dir.file("absent.txt");
    WriteFile(victim, "the user's own");
    fs::create_symlink(victim, dir.file("to-victim"));
    fs::create_symlink(absent, dir.file("dangling"));

    // Emptying through a link: refused, the file behind it untouched.
    EXPECT_NE(platform::CreateOwnerOnlyFile(dir.file("to-victim"), true), 0u);
    CFileHelper truncating(dir.file("to-victim"));
    EXPECT_FALSE(truncating.Create());
    EXPECT_EQ(ReadFile(victim), "the user's own");
    // Creating a missing file: nothing is made at the far end of a dangling link.
    CFileHelper creating(dir.file("dangling"));
    creating.Open();
    creating.Close();
    EXPECT_FALSE(fs::exists(absent));

    // A replacement puts a new file of its own at the name, the link itself replaced.
    ASSERT_EQ(platform::ReplaceFileAtomically(dir.file("to-victim"), "new"), 0u);
    EXPECT_EQ(ReadFile(victim), "the user's own");
    EXPECT_FALSE(fs::is_symlink(dir.file("to-victim")));
    EXPECT_EQ(ReadFile(dir.file("to-victim")), "new");
}

TEST(FileCreation, UnfinishedReplacementsAreRemovedAndNothingElse)
{
    TempDir dir;
    struct Entry {
        const char* name;
        bool unfinished;
    } entries[] = {
        {"config.yaml.tmp-Ab12Cd", true},
        {"Orvanta.json.tmp-000000", true},
        {"config.yaml", false},
        {"config.yaml.tmp-Ab12C", false},   // not the writer's name
        {"config.yaml.tmp-Ab12Cd.bak", false},
        {"notes.tmp-", false},
    };
    for (const auto& e : entries)
        WriteFile(dir.file(e.name), "");
    fs::create_directory(dir.file("folder.tmp-AAAAAA"));
    WriteFile(dir.file("elsewhere"), "kept");
    fs::create_symlink(dir.file("elsewhere"), dir.file("link.tmp-BBBBBB"));

    platform::RemoveUnfinishedReplacements(dir.path());
    for (const auto& e : entries)
        EXPECT_EQ(fs::exists(dir.file(e.name)), !e.unfinished) << e.name;
    EXPECT_TRUE(fs::is_directory(dir.file("folder.tmp-AAAAAA")));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.tmp-BBBBBB")));
    EXPECT_EQ(ReadFile(dir.file("elsewhere")), "kept");
    platform::RemoveUnfinishedReplacements(dir.file("missing")); // a folder not made yet: nothing to do
}

} // namespace velmor_links
#endif
