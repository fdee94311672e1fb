// The rule a portable "Data" folder is judged by, on the facts alone: the same on every
// system, whichever side of the platform reads them.
#include "platform/DataFolder.h"

#include <gtest/gtest.h>

using platform::Change;
using platform::FolderFacts;
using platform::Principal;

namespace {

// A user principal with no members; its shown name is "user " and the id, e.g. "user 1001".
Principal User(const std::string& id)
{
    return Principal{Principal::Kind::kUser, id, "user " + id, {}};
}

// A group carries its members' user ids, which the rule goes through when it asks whether every
// member can change the program.
Principal Group(const std::string& id, std::vector<std::string> members = {})
{
    return Principal{Principal::Kind::kGroup, id, "group " + id, std::move(members)};
}

const Principal kEveryone{Principal::Kind::kEveryone, "*", "everyone", {}};
const Principal kSignedIn{Principal::Kind::kSignedIn, "S-1-5-11", "signed-in users", {}};

// Facts of "/d/Data" with one change per given principal, each of the given way on the given
// folder and with an empty detail; e.g. Writable({kEveryone}) is everyone writing to /d/Data.
FolderFacts Writable(std::vector<Principal> writers, Change::Way way = Change::Way::kWrite, const std::string& folder = "/d/Data")
{
    FolderFacts facts;
    facts.path = "/d/Data";
    for (Principal& who : writers)
        facts.changes.push_back(Change{std::move(who), way, folder, {}});
    return facts;
}

TEST(DataFolderRule, DecidedFromTheFacts)
{
    // Only a path: no owner, link maker or writer is set, and the first case expects such a folder
    // to be used.
    FolderFacts own;
    own.path = "/d/Data";
    FolderFacts linkOfAnother = own;
    linkOfAnother.linkMaker = User("1001");
    FolderFacts ofAnother = own;
    ofAnother.owner = User("1001");
    FolderFacts stick = Writable({kEveryone});
    stick.owner = User("1001");
    stick.linkMaker = User("1002");
    // With accessLists false the case expects use even though the folder has another owner,
    // another link maker and everyone as a writer.
    stick.accessLists = false;
    FolderFacts programOnStick;
    programOnStick.accessLists = false;
    FolderFacts programOfAnother;
    programOfAnother.owner = User("1001");

    // A row of the table: rule is empty when the folder is used, otherwise the rule name the
    // verdict gives; folder is the folder that verdict must name, "/d/Data" unless the row says
    // otherwise.
    struct Case {
        const char* what;
        FolderFacts data;
        FolderFacts program;
        const char* rule; // empty: used
        const char* folder = "/d/Data";
    } cases[] = {
        {"the user's own folder, nobody else's power", own, {}, ""},
        {"a link another user made", linkOfAnother, {}, "link"},
        {"a folder of another user", ofAnother, {}, "owner"},
        {"another user's folder, though that user can change the program", ofAnother, programOfAnother, "owner"},
        {"a volume without access lists, whatever else is said", stick, {}, ""},
        {"everyone may write to it, not to the program's folder", Writable({kEveryone}), {}, "writers"},
        {"everyone may write to it and to the program's folder", Writable({kEveryone}), Writable({kEveryone}), ""},
        {"everyone may write to it, the program is on a volume without access lists", Writable({kEveryone}), programOnStick, ""},
        {"signed-in users may write to both (a drive root's inherited entries)", Writable({kSignedIn, Group("S-1-5-32-545")}),
            Writable({kSignedIn, Group("S-1-5-32-545")}), ""},
        {"signed-in users may write to it, to the program's folder only the users group", Writable({kSignedIn}),
            Writable({Group("S-1-5-32-545")}), "writers"},
        {"the users group may write to it, signed-in users to the program's folder", Writable({Group("S-1-5-32-545")}),
            Writable({kSignedIn}), ""},
        {"everyone may write to it, to the program's folder signed-in users", Writable({kEveryone}), Writable({kSignedIn}),
            "writers"},
        {"a user may write to it, and to the program's folder through a group", Writable({User("1001")}),
            Writable({Group("100", {"1001", "1002"})}), ""},
        {"a user may write to it, the program's group is not theirs", Writable({User("1003")}),
            Writable({Group("100", {"1001", "1002"})}), "writers"},
        {"a group may write to it whose every member can change the program", Writable({Group("100", {"1001", "1002"})}),
            Writable({User("1001"), User("1002")}), ""},
        {"a group may write to it of which one member cannot change the program", Writable({Group("100", {"1001", "1002"})}),
            Writable({User("1001")}), "writers"},
        {"a user may write to it who owns the program's folder", Writable({User("1001")}), programOfAnother, ""},
        {"a folder above it can be renamed by a user who cannot change the program",
            Writable({User("1001")}, Change::Way::kRename, "/d"), {}, "rename", "/d"},
        {"a folder above it can be renamed by a user who can rename the program's folder too",
            Writable({User("1001")}, Change::Way::kRename, "/d"), Writable({User("1001")}, Change::Way::kRename, "/"), ""},
    };
    for (const Case& c : cases) {
        // "/p/" stands for the program's folder; the program facts are empty ({}) in rows that
        // give none.
        const platform::DataFolderVerdict verdict = platform::JudgeDataFolder(c.data, c.program, "/p/");
        // *c.rule is the rule's first character, 0 for "", so use is expected exactly when no rule
        // is named.
        EXPECT_EQ(verdict.use, !*c.rule) << c.what << ": " << verdict.why;
        EXPECT_EQ(verdict.rule, c.rule) << c.what;
        // Only a refusal is checked for the folder it names and for the rule and folder quoted in
        // its log text.
        if (*c.rule) {
            EXPECT_EQ(verdict.folder, c.folder) << c.what;
            // The log names the rule and the folder.
            EXPECT_NE(verdict.why.find("(rule \"" + std::string(c.rule) + "\", folder " + c.folder + ")"), std::string::npos)
                << c.what << ": " << verdict.why;
        }
    }
}

// The detail of a change goes in parentheses right after who has the power, and the program's
// folder is named by the path given to the judge.
TEST(DataFolderRule, TheLogSaysWhoAndWhatGivesThePower)
{
    FolderFacts data = Writable({kEveryone});
    data.changes[0].detail = "mode 0777";
    // Empty program facts: nobody can change /opt/velmor/, so everyone writing to the folder gives
    // "writers".
    const platform::DataFolderVerdict verdict = platform::JudgeDataFolder(data, {}, "/opt/velmor/");
    EXPECT_EQ(verdict.why,
        "everyone can write to it (mode 0777), and cannot change the program's folder /opt/velmor/ (rule \"writers\", "
        "folder /d/Data)");
}

} // namespace
