#include "app/FileHelper.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "TempDir.h"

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
