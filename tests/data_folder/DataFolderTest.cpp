// The rule on real folders of this system: modes, owners, the sticky bit, links, and
// another local user (added for the test when it runs as root, removed afterwards).
#include "platform/DataFolder.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "LocalUser.h"
#include "TempDir.h"

using velmor::test::ChildProcess;
using velmor::test::LocalUser;
using velmor::test::TempDir;
namespace fs = std::filesystem;

namespace {

// A start folder with its "Data", the program's folder, and a folder of the user's own
// elsewhere, each mode 0755 until a case changes it.
struct Scene {
    // Each case gets a fresh Scene, so the modes, owners and links one case sets never reach the
    // next. Data itself is made by the case, as a folder, a link or the other user's folder.
    explicit Scene(const LocalUser& other) : other(other)
    {
        chmod(top.path().c_str(), 0755); // the other user reaches what they make here
        // Modes are set with chmod after creating the folder, because create_directory's mode is
        // narrowed by the umask and the cases depend on exact bits.
        for (const std::string& folder : {start, program, mine}) {
            fs::create_directory(folder);
            chmod(folder.c_str(), 0755);
        }
    }
    void Data(mode_t mode) const
    {
        fs::create_directory(data);
        chmod(data.c_str(), mode);
    }
    // What the other user makes there themselves.
    void AsOther(const std::vector<std::string>& command) const
    {
        // setpriv runs the command with the other user's real and effective user and group IDs and
        // no supplementary groups, so what it makes belongs to that user and not to root.
        std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=" + std::to_string(other.Uid()),
            "--regid=" + std::to_string(other.Gid()), "--clear-groups"};
        argv.insert(argv.end(), command.begin(), command.end());
        ChildProcess made(argv);
        EXPECT_EQ(made.exitCode(), 0) << made.output();
    }

    const LocalUser& other;
    // Declared before the path strings, so top is built first and their initializers can call
    // top.file.
    TempDir top;
    std::string start = top.file("start");
    std::string data = top.file("start") + "/Data";
    std::string program = top.file("program");
    std::string mine = top.file("mine");
};

TEST(DataFolderFacts, RealFoldersAreJudgedByTheRule)
{
    // Cases marked needsOther are skipped, not failed, when this user could not be added.
    LocalUser other(velmor::test::FreshUserName("velmor-other"));
    struct Case {
        const char* what;
        std::function<void(const Scene&)> prepare;
        const char* rule; // empty: used
        // Set for cases that chown to the other user or run a command as them.
        bool needsOther = false;
    } cases[] = {
        {"the user's own folder", [](const Scene& s) { s.Data(0700); }, ""},
        {"every user may write to it", [](const Scene& s) { s.Data(0777); }, "writers"},
        {"every user may rename it away: its start folder is open to all",
            [](const Scene& s) {
                s.Data(0700);
                // Without the sticky bit, any user may rename entries of a folder open to all, so
                // Data can be swapped away even though it is 0700.
                chmod(s.start.c_str(), 0777);
            },
            "rename"},
        {"a sticky start folder open to all, the folder the user's own",
            [](const Scene& s) {
                s.Data(0700);
                // The sticky bit limits renaming to an entry's owner or the folder's owner, so the
                // same Data passes.
                chmod(s.start.c_str(), 01777);
            },
            ""},
        {"every user may write to it and to the program's folder",
            [](const Scene& s) {
                s.Data(0777);
                // Any user who may write to Data may also write to the program's folder here, and
                // in that case the rule uses Data.
                chmod(s.program.c_str(), 0777);
            },
            ""},
        {"the user's own link to the user's own folder",
            [](const Scene& s) { fs::create_directory_symlink(s.mine, s.data); }, ""},
        {"the user's own link to a folder every user may write to",
            [](const Scene& s) {
                chmod(s.mine.c_str(), 0777);
                // The link is the user's, so the rule judges its target, which every user may
                // write to.
                fs::create_directory_symlink(s.mine, s.data);
            },
            "writers"},
        {"the folder of another user",
            [](const Scene& s) {
                s.Data(0700);
                ASSERT_EQ(chown(s.data.c_str(), s.other.Uid(), s.other.Gid()), 0);
            },
            "owner", true},
        {"a link another user made to the user's own folder",
            [](const Scene& s) {
                // Their start folder for the moment, so that they can make the link.
                ASSERT_EQ(chown(s.start.c_str(), s.other.Uid(), s.other.Gid()), 0);
                s.AsOther({"/bin/ln", "-s", s.mine, s.data});
                // Giving start back to root leaves only the link's owner at issue. A start folder
                // owned by another user would instead fall under the rename rule.
                ASSERT_EQ(chown(s.start.c_str(), 0, 0), 0);
            },
            "link", true},
        {"another user's folder in a sticky start folder",
            [](const Scene& s) {
                chmod(s.start.c_str(), 01777);
                s.AsOther({"/bin/mkdir", "-m", "0700", s.data});
            },
            "owner", true},
        {"a start folder of another user",
            [](const Scene& s) {
                s.Data(0700);
                // The owner of the start folder may rename what it holds, so Data can be swapped
                // even though it is the user's own 0700 folder.
                ASSERT_EQ(chown(s.start.c_str(), s.other.Uid(), s.other.Gid()), 0);
            },
            "rename", true},
        {"a start folder another user's group may write to",
            [](const Scene& s) {
                s.Data(0700);
                ASSERT_EQ(chown(s.start.c_str(), 0, s.other.Gid()), 0);
                // Group write on start gives the other user's group the same power to rename Data.
                chmod(s.start.c_str(), 0775);
            },
            "rename", true},
        {"another user's group may write to it, and that user owns the program's folder",
            [](const Scene& s) {
                s.Data(0770);
                ASSERT_EQ(chown(s.data.c_str(), 0, s.other.Gid()), 0);
                // That user could already change the program's folder, so their group's write
                // access to Data still lets the rule use it.
                ASSERT_EQ(chown(s.program.c_str(), s.other.Uid(), s.other.Gid()), 0);
            },
            "", true},
    };
    for (const Case& c : cases) {
        if (c.needsOther && !other.Added()) {
            std::printf("skipped (%s): %s\n", other.Output().c_str(), c.what);
            continue;
        }
        Scene scene(other);
        c.prepare(scene);
        const platform::DataFolderCheck check = platform::CheckDataFolder(scene.data, scene.program + "/");
        // An empty rule means the folder must be used. Otherwise the reason must name the rule, as
        // in (rule "writers".
        EXPECT_EQ(check.use, !*c.rule) << c.what << ": " << check.why;
        if (*c.rule) {
            EXPECT_NE(check.why.find("(rule \"" + std::string(c.rule) + "\""), std::string::npos) << c.what << ": " << check.why;
        }
    }
}

TEST(DataFolderFacts, TheFolderJudgedIsTheOneTheLockHolds)
{
    TempDir top;
    const std::string data = top.file("Data");
    fs::create_directory(data);
    const platform::DataFolderCheck check = platform::CheckDataFolder(data, top.path());
    ASSERT_TRUE(check.use) << check.why;
    struct stat st {};
    ASSERT_EQ(stat(data.c_str(), &st), 0);
    // The device and inode that stat reads must equal check.id, so the id names the very folder
    // that was judged.
    EXPECT_EQ(check.id, (platform::FolderId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}));
}

TEST(DataFolderFacts, WhatIsNoFolderOrIsMissingIsNotUsed)
{
    TempDir top;
    // An empty regular file takes the name Data, and a second name does not exist at all. Each
    // must be refused, with a reason given.
    velmor::test::WriteFile(top.file("Data"), "");
    for (const std::string& path : {top.file("Data"), top.file("missing")}) {
        const platform::DataFolderCheck check = platform::CheckDataFolder(path, top.path());
        EXPECT_FALSE(check.use) << path;
        EXPECT_FALSE(check.why.empty()) << path;
    }
}

} // namespace
