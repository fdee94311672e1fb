// The rule on Windows: security descriptors written in SDDL and read with the system's own
// calls, real folders made with such descriptors, and the access lists of what the program
// writes.
#include "platform/DataFolderWin.h"

#include <filesystem>
#include <memory>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/AtomicFile.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/WinSecurity.h"
#include "platform/WinText.h"

using platform::FolderSecurity;
using Role = platform::FolderSecurity::Role;
using velmor::test::TempDir;

namespace {

// Another user of the machine, and the installer service (no SDDL alias names it).
constexpr wchar_t kStranger[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";
constexpr wchar_t kInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// "%U" stands for the user's SID, "%X" for the stranger's, "%T" for the installer's.
std::wstring Expand(std::wstring sddl)
{
    const std::pair<std::wstring, std::wstring> names[] = {
        {L"%U", platform::CurrentUserSidText()}, {L"%X", kStranger}, {L"%T", kInstaller}};
    for (const auto& [mark, sid] : names)
        for (size_t at = sddl.find(mark); at != std::wstring::npos; at = sddl.find(mark, at + sid.size()))
            sddl.replace(at, mark.size(), sid);
    return sddl;
}

// The user's folder with no access list at all. Wine reads "D:NO_ACCESS_CONTROL" as an
// empty list (nobody may do anything) where Windows reads no list: such a descriptor is
// made with the system's own call for it instead.
constexpr wchar_t kNoAccessList[] = L"(the user's, no access list)";

// A descriptor the system makes of SDDL.
class Descriptor final {
public:
    explicit Descriptor(const std::wstring& sddl)
    {
        if (sddl != kNoAccessList) {
            ConvertStringSecurityDescriptorToSecurityDescriptorW(Expand(sddl).c_str(), SDDL_REVISION_1, &descriptor_, nullptr);
            return;
        }
        descriptor_ = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
        if (!ConvertStringSidToSidW(platform::CurrentUserSidText().c_str(), &owner_)
            || !InitializeSecurityDescriptor(descriptor_, SECURITY_DESCRIPTOR_REVISION)
            || !SetSecurityDescriptorOwner(descriptor_, owner_, FALSE) || !SetSecurityDescriptorDacl(descriptor_, TRUE, nullptr, FALSE)) {
            LocalFree(descriptor_);
            descriptor_ = nullptr;
        }
    }
    ~Descriptor()
    {
        LocalFree(descriptor_);
        LocalFree(owner_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    PSECURITY_DESCRIPTOR get() const { return descriptor_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    PSID owner_ = nullptr;
};

struct Read {
    Role role;
    const char* path;
    const wchar_t* sddl;
};

platform::FolderFacts Facts(const char* path, const std::vector<Read>& reads)
{
    std::vector<std::unique_ptr<Descriptor>> made;
    std::vector<FolderSecurity> chain;
    for (const Read& read : reads) {
        made.push_back(std::make_unique<Descriptor>(read.sddl));
        EXPECT_NE(made.back()->get(), nullptr) << read.path;
        chain.push_back(FolderSecurity{read.role, read.path, made.back()->get()});
    }
    return platform::FactsFromDescriptors(path, chain);
}

// Windows 10's own: the drive root, a folder made under it (its inherited entries: every
// signed-in user may modify, the users group add files and folders), Program Files and a
// folder in it, the users' folder and a profile.
constexpr wchar_t kRoot[] = L"O:SYG:SYD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;CI;LC;;;BU)"
                            L"(A;CIIO;DC;;;BU)(A;OICIIO;SDGXGWGR;;;AU)(A;;LC;;;AU)";
constexpr wchar_t kUnderRoot[] = L"O:%UG:%UD:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1200a9;;;BU)"
                                 L"(A;CIID;LC;;;BU)(A;CIID;DC;;;BU)(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)";
constexpr wchar_t kProgramFiles[] = L"O:%TG:%TD:PAI(A;;FA;;;%T)(A;CIIO;GA;;;%T)(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)"
                                    L"(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)"
                                    L"(A;OICIIO;GA;;;CO)";
constexpr wchar_t kInProgramFiles[] = L"O:BAG:SYD:AI(A;ID;FA;;;%T)(A;CIIOID;GA;;;%T)(A;ID;0x1301bf;;;SY)"
                                      L"(A;OICIIOID;GA;;;SY)(A;ID;0x1301bf;;;BA)(A;OICIIOID;GA;;;BA)(A;ID;0x1200a9;;;BU)"
                                      L"(A;OICIIOID;GXGR;;;BU)(A;OICIIOID;GA;;;CO)";
constexpr wchar_t kUsers[] = L"O:SYG:SYD:PAI(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
                             L"(A;;0x1200a9;;;WD)(A;OICIIO;GXGR;;;WD)";
constexpr wchar_t kProfile[] = L"O:SYG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;%U)";
constexpr wchar_t kOwnOnly[] = L"O:%UG:%UD:P(A;OICI;FA;;;%U)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

const std::vector<Read> kProgramInProgramFiles = {{Role::kFolder, "C:\\Program Files\\velmor", kInProgramFiles},
    {Role::kAbove, "C:\\Program Files", kProgramFiles}, {Role::kAbove, "C:\\", kRoot}};
const std::vector<Read> kProgramUnderRoot = {
    {Role::kFolder, "C:\\Tools\\velmor", kUnderRoot}, {Role::kAbove, "C:\\Tools", kUnderRoot}, {Role::kAbove, "C:\\", kRoot}};

std::vector<Read> InProfile(const wchar_t* data, const wchar_t* profile = kProfile)
{
    return {{Role::kFolder, "C:\\Users\\u\\Data", data}, {Role::kAbove, "C:\\Users\\u", profile},
        {Role::kAbove, "C:\\Users", kUsers}, {Role::kAbove, "C:\\", kRoot}};
}

std::vector<Read> Through(const wchar_t* link, std::vector<Read> target)
{
    target.insert(target.begin(), Read{Role::kLink, "D:\\start\\Data", link});
    return target;
}

TEST(DataFolderDescriptors, TheRuleOnDescriptorsReadByTheSystem)
{
    const std::vector<Read> dataUnderRoot = {
        {Role::kFolder, "C:\\Tools\\Data", kUnderRoot}, {Role::kAbove, "C:\\Tools", kUnderRoot}, {Role::kAbove, "C:\\", kRoot}};
    struct Case {
        const char* what;
        std::vector<Read> data;
        std::vector<Read> program;
        const char* rule; // empty: used
        const char* folder = "";
    } cases[] = {
        {"the user's own folder in the profile, the program in Program Files", InProfile(kOwnOnly), kProgramInProgramFiles, ""},
        {"made by the user under a drive-root folder, the program beside it", dataUnderRoot, kProgramUnderRoot, ""},
        {"made by the user under a drive-root folder, the program in Program Files", dataUnderRoot, kProgramInProgramFiles,
            "writers", "C:\\Tools\\Data"},
        {"a junction another user made", Through(L"O:%XD:P(A;;FA;;;%X)", InProfile(kOwnOnly)), kProgramInProgramFiles,
            "link", "D:\\start\\Data"},
        {"a junction the user made", Through(L"O:%UD:P(A;;FA;;;%U)", InProfile(kOwnOnly)), kProgramInProgramFiles, ""},
        {"a folder another user owns", InProfile(L"O:%XD:P(A;OICI;FA;;;%U)(A;OICI;FA;;;%X)"), kProgramInProgramFiles,
            "owner", "C:\\Users\\u\\Data"},
        {"a folder the administrators own (made by the elevated program)",
            InProfile(L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FA;;;%U)"), kProgramInProgramFiles, ""},
        {"a folder with no access list at all", InProfile(kNoAccessList), kProgramInProgramFiles, "writers",
            "C:\\Users\\u\\Data"},
        {"a folder whose access list lets nobody in", InProfile(L"O:%UD:P"), kProgramInProgramFiles, ""},
        {"every user may write to it, not to the program's folder", InProfile(L"O:%UD:P(A;OICI;FA;;;%U)(A;OICI;0x1301bf;;;WD)"),
            kProgramInProgramFiles, "writers", "C:\\Users\\u\\Data"},
        {"every user may write to it and to the program's folder", InProfile(L"O:%UD:P(A;OICI;FA;;;%U)(A;OICI;0x1301bf;;;WD)"),
            {{Role::kFolder, "D:\\velmor", L"O:%UD:P(A;OICI;FA;;;%U)(A;OICI;FA;;;WD)"}, {Role::kAbove, "D:\\", kRoot}}, ""},
        {"the users group may only read it", InProfile(L"O:%UD:P(A;OICI;FA;;;%U)(A;OICI;0x1200a9;;;BU)"),
            kProgramInProgramFiles, ""},
        {"another user may rename what the profile holds", InProfile(kOwnOnly, L"O:SYD:P(A;OICI;FA;;;%U)(A;;DT;;;%X)"),
            kProgramInProgramFiles, "rename", "C:\\Users\\u"},
        {"another user owns a folder above it", InProfile(kOwnOnly, L"O:%XD:P(A;OICI;FA;;;%U)"), kProgramInProgramFiles,
            "rename", "C:\\Users\\u"},
        {"an entry only for what it will hold says nothing of the folder itself",
            InProfile(L"O:%UD:P(A;OICI;FA;;;%U)(A;OICIIO;FA;;;%X)"), kProgramInProgramFiles, ""},
    };
    for (const Case& c : cases) {
        const platform::FolderFacts data = Facts(c.data.front().path, c.data);
        const platform::FolderFacts program = Facts(c.program.front().path, c.program);
        const platform::DataFolderVerdict verdict = platform::JudgeDataFolder(data, program, c.program.front().path);
        EXPECT_EQ(verdict.use, !*c.rule) << c.what << ": " << verdict.why;
        EXPECT_EQ(verdict.rule, c.rule) << c.what << ": " << verdict.why;
        if (*c.rule) {
            EXPECT_EQ(verdict.folder, c.folder) << c.what << ": " << verdict.why;
        }
    }
}

TEST(DataFolderDescriptors, TheFoldersAboveAPathReachItsRoot)
{
    using List = std::vector<std::wstring>;
    EXPECT_EQ(platform::FoldersAbove(L"C:\\a\\b"), (List{L"C:\\a", L"C:\\"}));
    EXPECT_EQ(platform::FoldersAbove(L"C:\\a\\b\\"), (List{L"C:\\a", L"C:\\"}));
    EXPECT_EQ(platform::FoldersAbove(L"C:/a/b"), (List{L"C:\\a", L"C:\\"}));
    EXPECT_EQ(platform::FoldersAbove(L"C:\\"), List{});
    EXPECT_EQ(platform::FoldersAbove(L"\\\\srv\\share\\a\\b"), (List{L"\\\\srv\\share\\a", L"\\\\srv\\share\\"}));
}

// Security attributes made of SDDL, for the folders and files of a case.
class Attributes final {
public:
    explicit Attributes(const std::wstring& sddl)
    {
        attributes_.nLength = sizeof attributes_;
        ConvertStringSecurityDescriptorToSecurityDescriptorW(Expand(sddl).c_str(), SDDL_REVISION_1,
            &attributes_.lpSecurityDescriptor, nullptr);
    }
    ~Attributes() { LocalFree(attributes_.lpSecurityDescriptor); }
    SECURITY_ATTRIBUTES* get() { return &attributes_; }

private:
    SECURITY_ATTRIBUTES attributes_{};
};

bool MakeFolder(const std::string& path, const std::wstring& sddl)
{
    Attributes attributes(sddl);
    return CreateDirectoryW(platform::WideFromUtf8(path).c_str(), attributes.get()) != FALSE;
}

// The access list of a file or folder as the system reads it back, in SDDL.
std::wstring AccessListOf(const std::string& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(platform::WideFromUtf8(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
            nullptr, nullptr, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return L"(unreadable)";
    LPWSTR text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr);
    std::wstring sddl = text ? text : L"";
    LocalFree(text);
    LocalFree(descriptor);
    return sddl;
}

std::string Narrow(const std::wstring& text)
{
    return platform::Utf8FromWide(text);
}

// Whether the access list read back lets everyone delete the folder or what it holds.
bool EveryoneMayRename(const std::string& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL acl = nullptr;
    if (GetNamedSecurityInfoW(platform::WideFromUtf8(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
            nullptr, &acl, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    bool may = false;
    for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (GetAce(acl, i, &ace) && static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            may = may || (IsWellKnownSid(&allowed->SidStart, WinWorldSid) && (allowed->Mask & (DELETE | FILE_DELETE_CHILD)));
        }
    }
    LocalFree(descriptor);
    return may;
}

// A real folder every user may change, as the system reads it: one made so where the file
// system keeps the list it is given (Windows). Wine keeps none: it reads a list from the
// POSIX mode and makes new files with what the umask leaves, so no entry for others' writes
// survives there; the host's /tmp (Z:\tmp), open to all, is such a folder under Wine.
std::string OpenToEveryone(const TempDir& top)
{
    const std::string made = top.file("everyone");
    if (MakeFolder(made, L"D:P(A;OICI;FA;;;%U)(A;OICI;FA;;;SY)(A;OICI;0x1301ff;;;WD)") && EveryoneMayRename(made))
        return made;
    return EveryoneMayRename("Z:\\tmp") ? "Z:\\tmp" : std::string();
}

TEST(DataFolderDescriptors, RealFoldersAreJudgedByTheRule)
{
    TempDir top;
    const std::string open = OpenToEveryone(top);
    if (open.empty())
        GTEST_SKIP() << "no folder here that every user may change";
    constexpr wchar_t kOwn[] = L"D:P(A;OICI;FA;;;%U)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    // The user's own folders in one open to all, removed with the test.
    const std::string within = open + "\\velmor-data-folder-" + std::to_string(GetCurrentProcessId());
    struct Remove {
        std::string path;
        ~Remove()
        {
            std::error_code ignored;
            std::filesystem::remove_all(velmor::test::Utf8Path(path), ignored);
        }
    } remove{within};
    ASSERT_TRUE(MakeFolder(within, kOwn));
    for (const std::string& folder : {within + "\\Data", within + "\\program", top.file("Data"), top.file("program")})
        ASSERT_TRUE(MakeFolder(folder, kOwn)) << folder;
    struct Case {
        const char* what;
        std::string data;
        std::string program;
        const char* rule; // empty: used
        std::string folder;
    } cases[] = {
        {"the user's own", top.file("Data"), top.file("program"), "", ""},
        {"every user may write to it, not to the program's folder", open, top.file("program"), "writers", open},
        {"every user may write to it and to the program's folder", open, open, "", ""},
        {"every user may rename it away", within + "\\Data", top.file("program"), "rename", open},
        {"every user may rename it away, and change the program's folder", within + "\\Data", within + "\\program", "", ""},
    };
    for (const Case& c : cases) {
        const platform::DataFolderCheck check = platform::CheckDataFolder(c.data, c.program + "\\");
        EXPECT_EQ(check.use, !*c.rule) << c.what << ": " << check.why;
        if (*c.rule) {
            EXPECT_NE(check.why.find("(rule \"" + std::string(c.rule) + "\", folder " + c.folder + ")"), std::string::npos)
                << c.what << ": " << check.why;
        }
    }
}

// Every entry of the access list read back names the user, SYSTEM or the administrators.
::testing::AssertionResult OnlyTheUserTheSystemAndTheAdministrators(const std::string& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL acl = nullptr;
    if (GetNamedSecurityInfoW(platform::WideFromUtf8(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
            nullptr, &acl, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return ::testing::AssertionFailure() << path << ": unreadable";
    ::testing::AssertionResult result = acl ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no list";
    for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace))
            continue;
        PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
        if (!platform::IsTrustedSid(sid))
            result = ::testing::AssertionFailure();
    }
    LocalFree(descriptor);
    return result << path << ": " << Narrow(AccessListOf(path));
}

// What the program writes is the user's alone, whatever the folder passes on: here a folder
// that lets every user read what it holds. Where the file system keeps the list it is
// given, it is exactly the writer's; under Wine, which keeps a POSIX mode instead, nobody
// else is in it.
TEST(OwnerOnlyFiles, WhatTheProgramWritesHasOnlyTheUserTheSystemAndTheAdministrators)
{
    const std::wstring file = Expand(L"D:P(A;;FA;;;%U)(A;;FA;;;SY)(A;;FA;;;BA)");
    const std::wstring folder = Expand(L"D:P(A;OICI;FA;;;%U)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
    // The descriptors the writers build.
    EXPECT_EQ(Narrow(platform::OwnerOnlySddl(false)), Narrow(file));
    EXPECT_EQ(Narrow(platform::OwnerOnlySddl(true)), Narrow(folder));

    TempDir top;
    const std::string open = top.file("open");
    ASSERT_TRUE(MakeFolder(open, L"D:(A;OICI;FA;;;%U)(A;OICI;0x1200a9;;;WD)(A;OICI;0x1200a9;;;BU)"));
    // A file that was there, readable by every user, is the user's alone once emptied.
    {
        Attributes readable(L"D:P(A;;FA;;;%U)(A;;0x1200a9;;;WD)");
        HANDLE existing = CreateFileW(platform::WideFromUtf8(open + "\\old.txt").c_str(), GENERIC_WRITE, 0, readable.get(),
            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(existing, INVALID_HANDLE_VALUE);
        CloseHandle(existing);
    }
    ASSERT_FALSE(OnlyTheUserTheSystemAndTheAdministrators(open + "\\old.txt")) << "a file open to every user reads as such";

    ASSERT_EQ(platform::ReplaceFileAtomically(open + "\\Orvanta.json", "{}"), 0u);
    ASSERT_EQ(platform::MakeDirectory(open + "\\Config"), 0u);
    ASSERT_EQ(platform::CreateOwnerOnlyFile(open + "\\new.txt", false), 0u);
    ASSERT_EQ(platform::CreateOwnerOnlyFile(open + "\\old.txt", true), 0u);
    platform::File log;
    ASSERT_EQ(log.Open(open + "\\log.txt", platform::File::Mode::kAppend), 0u);
    log.Close();
    const bool keeps = AccessListOf(open) == Expand(L"D:(A;OICI;FA;;;%U)(A;OICI;0x1200a9;;;WD)(A;OICI;0x1200a9;;;BU)");
    // Wine makes a file that was there the user's alone only where the list is kept: it sets
    // no new mode for a list given to a file that exists.
    for (const char* name : {"Orvanta.json", "Config", "new.txt", "old.txt", "log.txt"}) {
        const std::string path = open + "\\" + name;
        if (keeps || std::string(name) != "old.txt") {
            EXPECT_TRUE(OnlyTheUserTheSystemAndTheAdministrators(path));
        }
        if (keeps) {
            EXPECT_EQ(Narrow(AccessListOf(path)), Narrow(std::string(name) == "Config" ? folder : file)) << name;
        }
    }
}

} // namespace
