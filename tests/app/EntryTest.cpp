// The whole program as a real process: start-up, the data-directory lock, the second
// instance, the core-host switch and an orderly end on a termination signal.
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "HeldFolder.h"
#include "LocalUser.h"
#include "SystemConventions.h"
#include "TempDir.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"

using velmor::test::BinPath;
using velmor::test::ChildProcess;
using velmor::test::ReadFile;
using velmor::test::TempDir;
using velmor::test::WaitFor;
namespace fs = std::filesystem;

namespace {

const std::string kRunningText = "velmor 正在运行中.";
const int kFileNotFoundExit = velmor::test::ExitStatusOf(0x80070002);
const std::string kProgram = std::string("velmor") + velmor::test::kProgramSuffix;

using velmor::test::kPathJoin;
using velmor::test::kRoamingVariable;

// What the program needs beside it.
#ifdef _WIN32 // Windows finds Qt's libraries and platform plugins beside the program only
void CopyLibraries(const std::string& folder)
{
    const fs::path bin = fs::path(BinPath(kProgram)).parent_path();
    for (const char* library : {"Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll"})
        fs::copy_file(bin / library, fs::path(folder) / library);
    fs::copy(bin / "platforms", fs::path(folder) / "platforms");
}
#else
void CopyLibraries(const std::string&)
{
}
#endif

// A program folder of its own (with a "log" folder), a roaming folder and a start folder.
struct Installation {
    Installation()
    {
        fs::copy_file(BinPath(kProgram), program.file(kProgram));
        CopyLibraries(program.path());
        fs::create_directory(program.file("log"));
        fs::create_directory(roaming.file("config"));
    }

    ChildProcess Start(std::vector<std::string> args = {}, const std::string& startDir = {},
        std::map<std::string, std::string> extraEnv = {})
    {
        std::vector<std::string> argv{program.file(kProgram)};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess::Options options;
        options.workDir = startDir.empty() ? start.path() : startDir;
        // No service to reach: the login window's requests fail at once on a closed port.
        options.env = {{kRoamingVariable, roaming.file("config")}, {"HOME", roaming.path()},
            {"VELMOR_SERVICE_HOSTS", "127.0.0.1:1"}, {"GSETTINGS_BACKEND", "memory"}};
        for (auto& [k, v] : extraEnv)
            options.env[k] = v;
        options.unsetEnv = {"VELMOR_DATA_DIR"};
        linesAtLastStart = StartLines();
        return ChildProcess(argv, options);
    }

    std::string DataDir() const { return roaming.file("config") + kPathJoin + "Orvanta"; }

    // Running: file logging has begun (a new start line in the shared log file), which
    // comes right before the first window.
    size_t StartLines() const
    {
        std::string log = ReadFile(program.file("log/log.txt"));
        size_t count = 0;
        for (size_t at = log.find("=== Start logging ==="); at != std::string::npos; at = log.find("=== Start logging ===", at + 1))
            ++count;
        return count;
    }
    // Asked first right after the process's own start.
    bool Started(ChildProcess& p)
    {
        auto known = startLinesBefore.emplace(p.pid(), linesAtLastStart).first;
        return StartLines() > known->second;
    }
    std::map<pid_t, size_t> startLinesBefore;
    size_t linesAtLastStart = 0;

    TempDir program, roaming, start;
};

TEST(Entry, AFirstStartCreatesAndLocksTheDataDirectoryAndEndsCleanlyOnSignal)
{
    Installation inst;
    auto first = inst.Start();
    ASSERT_TRUE(WaitFor([&] { return inst.Started(first); })) << first.output();
    EXPECT_TRUE(fs::is_directory(inst.DataDir()));
    // Held by the running program: another process's open is a sharing violation.
    EXPECT_EQ(platform::OpenDirectoryLocked(inst.DataDir()), winerr::kSharingViolation);

    first.signal(SIGTERM);
    EXPECT_EQ(first.exitCode(), 0);
    std::string log = ReadFile(inst.program.file("log/log.txt"));
    EXPECT_NE(log.find("=== Start logging ==="), std::string::npos);
}

TEST(Entry, AStartWithAnExistingDataDirectoryGoesOn)
{
    Installation inst;
    fs::create_directories(inst.DataDir());
    auto first = inst.Start();
    ASSERT_TRUE(WaitFor([&] { return inst.Started(first); })) << first.output();
    first.signal(SIGINT);
    EXPECT_EQ(first.exitCode(), 0);
}

TEST(Entry, PortableModeUsesTheDataFolderOfTheStartFolder)
{
    Installation inst;
    fs::create_directory(inst.start.file("Data"));
    auto first = inst.Start();
    ASSERT_TRUE(WaitFor([&] { return inst.Started(first); })) << first.output();
    EXPECT_EQ(platform::OpenDirectoryLocked(inst.start.file("Data")), winerr::kSharingViolation);
    EXPECT_FALSE(fs::exists(inst.DataDir()));
    first.signal(SIGTERM);
    EXPECT_EQ(first.exitCode(), 0);
}

// The random part of the name a replacement gives its new file on this system.
constexpr const char* kUnfinished = velmor::test::kUnfinishedReplacement;

TEST(Entry, WhatAKilledRunWasWritingIsRemovedAtTheNextStartAndNothingElse)
{
    Installation inst;
    const std::string data = inst.DataDir() + kPathJoin;
    const std::string config = data + "Config" + kPathJoin;
    fs::create_directories(config);
    // Every file the program writes, each in its folder.
    const std::vector<std::string> leftovers = {data + "Orvanta.json" + kUnfinished,
        data + "system_proxy.txt" + kUnfinished, config + "config_info.yaml" + kUnfinished,
        config + "config.yaml" + kUnfinished, config + "tun_config.yaml" + kUnfinished, data + "Orvanta.json.tmp"};
    // The user's files beside them that only look alike.
    const std::vector<std::string> usersOwn = {data + "notes" + kUnfinished, config + "rules.yaml" + kUnfinished,
        data + "config.yaml" + kUnfinished, config + "Orvanta.json" + kUnfinished, data + "notes.tmp-backup",
        config + "photo.tmp-123456", data + "photo.tmp-0123456789ab"};
    for (const auto& file : leftovers)
        velmor::test::WriteFile(file, "");
    for (const auto& file : usersOwn)
        velmor::test::WriteFile(file, "the user's own");
    velmor::test::WriteFile(config + "config.yaml", "port: 9300\n");

    auto first = inst.Start();
    ASSERT_TRUE(WaitFor([&] { return inst.Started(first); })) << first.output();
    for (const auto& file : leftovers)
        EXPECT_TRUE(WaitFor([&] { return !fs::exists(file); })) << file;
    EXPECT_EQ(ReadFile(config + "config.yaml"), "port: 9300\n");
    for (const auto& file : usersOwn)
        EXPECT_EQ(ReadFile(file), "the user's own") << file;
    first.signal(SIGTERM);
    EXPECT_EQ(first.exitCode(), 0);
}

#ifndef _WIN32 // folders of another user and their access modes: Linux only (Wine has one user)
// A "Data" folder another user made in the start folder, open to all, with a link where
// the settings are written first: the program keeps to the roaming folder, says why, and
// nothing reaches the file behind the link. The folder is handed to another user where
// the test runs as root; elsewhere it is the user's own but open to all.
TEST(Entry, AnotherUsersDataFolderIsNotTaken)
{
    Installation inst;
    const std::string data = inst.start.file("Data");
    const std::string victim = inst.roaming.file("victim.txt");
    velmor::test::WriteFile(victim, "the user's own");
    fs::create_directory(data);
    fs::create_symlink(victim, data + "/Orvanta.json.tmp");
    ASSERT_EQ(chmod(data.c_str(), 0777), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(lchown((data + "/Orvanta.json.tmp").c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(data.c_str(), 65534, 65534), 0);
    }

    auto first = inst.Start();
    ASSERT_TRUE(WaitFor([&] { return inst.Started(first); })) << first.output();
    EXPECT_EQ(platform::OpenDirectoryLocked(inst.DataDir()), winerr::kSharingViolation);
    const std::string why = "the folder " + data + " is not used for the data: ";
    EXPECT_TRUE(WaitFor([&] { return ReadFile(inst.program.file("log/log.txt")).find(why) != std::string::npos; }))
        << first.output();
    first.signal(SIGTERM);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(ReadFile(victim), "the user's own");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(data))
        ++entries;
    EXPECT_EQ(entries, 1u) << "something was made in the other user's folder";
}
#endif

TEST(Entry, ASecondInstanceShowsTheMessageAndExitsWithZero)
{
    Installation inst;
    auto first = inst.Start();
    ASSERT_TRUE(WaitFor([&] { return inst.Started(first); })) << first.output();

    // "--pm=" not at the start is no core-host switch: an ordinary second start.
    for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"x", "--pm={A}"}}) {
        auto second = inst.Start(args);
        // The notice waits for its OK; ending the session closes it like the OK would.
        ASSERT_TRUE(WaitFor([&] { return second.output().find(kRunningText) != std::string::npos; })) << second.output();
        second.signal(SIGTERM);
        EXPECT_EQ(second.exitCode(), 0) << second.output();
    }
    EXPECT_TRUE(first.running());
    first.signal(SIGTERM);
    EXPECT_EQ(first.exitCode(), 0);
}

TEST(Entry, TheCoreHostSwitchCountsOnlyWhileAnotherInstanceHoldsTheDataDirectory)
{
    Installation inst;
    const std::string guid = "--pm={0A1B2C3D-0000-4000-8000-00AABBCCDDEE}";

    // Nobody holds it: an ordinary start, the switch ignored.
    {
        auto alone = inst.Start({guid});
        ASSERT_TRUE(WaitFor([&] { return inst.Started(alone); })) << alone.output();
        alone.signal(SIGTERM);
        EXPECT_EQ(alone.exitCode(), 0);
    }

    auto first = inst.Start();
    ASSERT_TRUE(WaitFor([&] { return inst.Started(first); })) << first.output();
    // The core host starts from the program's folder, with or without a "Data" folder
    // there; told the data folder the program holds, it finds the lock either way.
    TempDir withData;
    fs::create_directory(withData.file("Data"));
    for (const std::string& from : {inst.program.path(), withData.path()}) {
        auto host = inst.Start({guid}, from, {{"VELMOR_DATA_DIR", inst.DataDir()}});
        auto code = host.exitCode();
        ASSERT_TRUE(code.has_value());
        // A core host: it looks for the shared block of that GUID, which nobody made,
        // and ends with ERROR_FILE_NOT_FOUND (a POSIX exit status holds its low byte).
        EXPECT_EQ(*code, kFileNotFoundExit) << host.output();
        EXPECT_EQ(host.output().find(kRunningText), std::string::npos);
        EXPECT_EQ(host.output().find("Start logging ==="), host.output().rfind("Start logging ===")); // no file logging
    }
    first.signal(SIGTERM);
    EXPECT_EQ(first.exitCode(), 0);
}

// A data folder held by a running program of the user, which this start cannot reach as it
// reaches the single-instance mark's holder (another runtime folder, another session):
// the start ends as a second one, and writes nothing there.
TEST(Entry, AStartWhoseDataFolderIsHeldEndsAsASecondStartAndWritesNothing)
{
    Installation inst;
    fs::create_directories(inst.DataDir());
    velmor::test::HeldFolder held(inst.DataDir());
    ASSERT_TRUE(held.ok());
    auto second = inst.Start();
    // The notice waits for its OK; ending the session closes it like the OK would.
    ASSERT_TRUE(WaitFor([&] { return second.output().find(kRunningText) != std::string::npos; })) << second.output();
    second.signal(SIGTERM);
    EXPECT_EQ(second.exitCode(), 0) << second.output();
    EXPECT_TRUE(fs::is_empty(inst.DataDir())) << "the second start wrote into the data folder";
    EXPECT_EQ(inst.StartLines(), 0u) << "the second start ran as a program";
}

#ifndef _WIN32 // the runtime folder of sockets is Linux's (Windows names the mark in the session)
// The single-instance mark lives in the runtime folder; a second login of the user has
// another one, and a folder whose path is too long for a socket's address holds none. Each
// such second start still meets the first program through its data folder.
TEST(Entry, ASecondStartWithAnotherRuntimeFolderMeetsTheFirst)
{
    Installation inst;
    TempDir firstRuntime;
    TempDir otherRuntime;
    TempDir longBase;
    std::string longRuntime = longBase.path() + "/";
    longRuntime += std::string(150 - longRuntime.size(), 'r');
    ASSERT_EQ(mkdir(longRuntime.c_str(), 0700), 0);
    ASSERT_EQ(longRuntime.size(), 150u);

    auto first = inst.Start({}, {}, {{"XDG_RUNTIME_DIR", firstRuntime.path()}});
    ASSERT_TRUE(WaitFor([&] { return inst.Started(first); })) << first.output();
    const size_t started = inst.StartLines();
    for (const std::string& runtime : {otherRuntime.path(), longRuntime}) {
        auto second = inst.Start({}, {}, {{"XDG_RUNTIME_DIR", runtime}});
        ASSERT_TRUE(WaitFor([&] { return second.output().find(kRunningText) != std::string::npos; }))
            << runtime << ": " << second.output();
        second.signal(SIGTERM);
        EXPECT_EQ(second.exitCode(), 0) << second.output();
        EXPECT_EQ(inst.StartLines(), started) << runtime << ": the second start ran as a program";
    }
    EXPECT_TRUE(first.running());
    first.signal(SIGTERM);
    EXPECT_EQ(first.exitCode(), 0);
}
#endif

TEST(Entry, ADataDirectoryThatCannotBeCreatedStopsStartUpWithAMessage)
{
    Installation inst;
    // The roaming folder's parent is a file: nothing can be made below it.
    velmor::test::WriteFile(inst.roaming.file("blocker"), "");
    auto p = inst.Start({}, {}, {{kRoamingVariable, inst.roaming.file("blocker/config")}});
    auto code = p.exitCode();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1);
    EXPECT_NE(p.output().find("start-up failed"), std::string::npos) << p.output();
    EXPECT_NE(p.output().find("0x80070003"), std::string::npos) << p.output();
}

// Another local user cannot stop the program from starting: neither the abstract socket
// name nor a folder of theirs where the program would fall back to under /tmp keeps it
// from running, and the second start of our own user is still turned away. Runs as root,
// which makes the other user and gives the scene a /tmp and a network of its own.
TEST(Entry, AnotherUserCannotBlockTheStart)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: it creates a second local user and a private /tmp";
    // A name of this run's own: no other run shares (or removes) the user. One that a killed
    // run left (or the one name every run used before) goes first.
    const std::string intruder = velmor::test::FreshUserName("velmor-intruder");
    velmor::test::LocalUser user(intruder);
    if (!user.Added())
        GTEST_SKIP() << "cannot create a second user: " << user.Output();
    // The scene's /tmp hides the real one: the installation lives beside the build, or in
    // /var/tmp when the build itself is below /tmp.
    std::string outside = fs::path(BinPath("velmor")).parent_path().string() + "/entry-tmp";
    if (outside.rfind("/tmp/", 0) == 0)
        outside = "/var/tmp/velmor-entry-tmp";
    const bool madeOutside = fs::create_directories(outside);
    struct RemoveOutside {
        const std::string& path;
        bool made;
        ~RemoveOutside()
        {
            std::error_code ec;
            if (made)
                fs::remove_all(path, ec);
        }
    } removeOutside{outside, madeOutside};
    const char* savedTmp = std::getenv("TMPDIR");
    const std::string saved = savedTmp ? savedTmp : "";
    setenv("TMPDIR", outside.c_str(), 1);
    auto restore = [&] { savedTmp ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR"); };
    Installation inst;
    restore();
    ChildProcess scene({"/usr/bin/unshare", "--mount", "--net", "--propagation", "private", "/bin/sh",
        velmor::test::SourcePath("tests/app/another_user.sh"), inst.program.file(kProgram), inst.roaming.path(),
        inst.start.path(), intruder});
    ASSERT_EQ(scene.exitCode(std::chrono::seconds(120)), 0) << scene.output();
    const std::string said = scene.output();
    if (said.find("setup: no private /tmp") != std::string::npos)
        GTEST_SKIP() << "no mount namespace here: " << said;
    EXPECT_NE(said.find("trap: " + intruder + " 777"), std::string::npos) << said;
    EXPECT_NE(said.find("first: started"), std::string::npos) << said;
    EXPECT_NE(said.find("runtime: root 700"), std::string::npos) << said;
    EXPECT_NE(said.find("second: turned away"), std::string::npos) << said;
    EXPECT_NE(said.find("first exit: 0"), std::string::npos) << said;
    EXPECT_NE(said.find("left: \n"), std::string::npos) << "the private folder outlived the program: " << said;
}

} // namespace
