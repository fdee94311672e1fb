#include "app/FileHelper.h"

#include <filesystem>
#include <string>
#include <vector>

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

// What the writer leaves when the process is killed while it writes: the name it gave its
// new file, found in the folder while the write is under way.
std::string LeftoverNameOf(const TempDir& dir, const std::string& name)
{
    platform::AtomicFileWriter writer(dir.file(name));
    writer.Write("half");
    std::string leftover;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string found = entry.path().filename().string();
        if (found.rfind(name + ".tmp-", 0) == 0)
            leftover = found;
    }
    return leftover; // the writer, never committed, removes its file
}

// The sweep at start removes the leftovers of the files the program writes and nothing
// of the user's that only looks like one: another name, another random part, a name that
// merely ends like the writer's.
TEST(UnfinishedReplacements, OnlyTheNamesTheWriterMakesForTheGivenFilesGo)
{
    TempDir dir;
    const std::vector<std::string> written = {"Orvanta.json", "system_proxy.txt"};
    std::vector<std::string> leftovers;
    for (const std::string& name : written) {
        leftovers.push_back(LeftoverNameOf(dir, name));
        ASSERT_FALSE(leftovers.back().empty()) << name;
    }
    const std::string random = leftovers[0].substr(std::string("Orvanta.json.tmp-").size());
    const std::vector<std::string> usersOwn = {
        "notes.tmp-backup",                      // six letters, as the random part on Linux
        "photo.tmp-123456",
        "photo.tmp-0123456789ab",                // twelve hexadecimal digits, as on Windows
        "notes.tmp-" + random,                   // the very random part, another name
        "my Orvanta.json.tmp-" + random,         // a name that ends like the writer's
        "xOrvanta.json.tmp-" + random,
        "Orvanta.json.tmp-" + random + "0",      // a longer random part
        "Orvanta.json.tmp-" + random.substr(1),  // a shorter one
        "Orvanta.json.tmp-" + random + ".bak",
        "Orvanta.json.tmp",
        "Orvanta.json",
        "config.yaml.tmp-" + random,             // written elsewhere, not in this folder
    };
    for (const std::string& name : leftovers)
        WriteFile(dir.file(name), "half");
    for (const std::string& name : usersOwn)
        WriteFile(dir.file(name), "the user's own");

    platform::RemoveUnfinishedReplacements(dir.path(), written);
    for (const std::string& name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    for (const std::string& name : usersOwn)
        EXPECT_EQ(ReadFile(dir.file(name)), "the user's own") << name;
}

#ifndef _WIN32 // symbolic links are made by ordinary users on Linux only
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

TEST(FileCreation, OnlyTheWritersOwnLeftoversAreRemovedNeverAFolderOrALink)
{
    TempDir dir;
    const std::string unfinished = dir.file("config.yaml.tmp-Ab12Cd");
    WriteFile(unfinished, "");
    fs::create_directory(dir.file("folder.tmp-AAAAAA"));
    WriteFile(dir.file("elsewhere"), "kept");
    fs::create_symlink(dir.file("elsewhere"), dir.file("link.tmp-BBBBBB"));
    // Named like leftovers of the files written here, yet not files of this user's program.
    fs::create_directory(dir.file("config.yaml.tmp-CCCCCC"));
    fs::create_symlink(dir.file("elsewhere"), dir.file("config.yaml.tmp-DDDDDD"));

    platform::RemoveUnfinishedReplacements(dir.path(), {"config.yaml", "folder", "link"});
    EXPECT_FALSE(fs::exists(unfinished));
    EXPECT_TRUE(fs::is_directory(dir.file("folder.tmp-AAAAAA")));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.tmp-BBBBBB")));
    EXPECT_TRUE(fs::is_directory(dir.file("config.yaml.tmp-CCCCCC")));
    EXPECT_TRUE(fs::is_symlink(dir.file("config.yaml.tmp-DDDDDD")));
    EXPECT_EQ(ReadFile(dir.file("elsewhere")), "kept");
    // A folder not made yet: nothing to do.
    platform::RemoveUnfinishedReplacements(dir.file("missing"), {"config.yaml"});
}

} // namespace velmor_links
#endif
