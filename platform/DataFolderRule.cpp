// The rule a portable "Data" folder is judged by, on facts the system's side reads.
#include "DataFolder.h"

#include <algorithm>

namespace platform {

namespace {

// Whether a power held over the program's folder already includes what who can do.
bool Covers(const Principal& power, const Principal& who)
{
    if (power == who)
        return true;
    switch (power.kind) {
    case Principal::Kind::kEveryone: return true;
    case Principal::Kind::kSignedIn: return who.kind != Principal::Kind::kEveryone;
    case Principal::Kind::kGroup:
        return who.kind == Principal::Kind::kUser
            && std::find(power.members.begin(), power.members.end(), who.id) != power.members.end();
    case Principal::Kind::kUser: return false;
    }
    return false;
}

// Whether the powers over the program's folder include what who can do: one of them does,
// or who is a group whose every member has one.
bool Covered(const std::vector<Principal>& powers, const Principal& who)
{
    auto byOne = [&](const Principal& one) {
        return std::any_of(powers.begin(), powers.end(), [&](const Principal& power) { return Covers(power, one); });
    };
    if (byOne(who))
        return true;
    return who.kind == Principal::Kind::kGroup && !who.members.empty()
        && std::all_of(who.members.begin(), who.members.end(),
            [&](const std::string& member) { return byOne(Principal{Principal::Kind::kUser, member, {}, {}}); });
}

// Whoever can change the program's folder, and so the program itself.
std::vector<Principal> PowersOver(const FolderFacts& program)
{
    if (!program.accessLists)
        return {Principal{Principal::Kind::kEveryone, "*", "everyone", {}}};
    std::vector<Principal> powers;
    if (program.linkMaker)
        powers.push_back(*program.linkMaker);
    if (program.owner)
        powers.push_back(*program.owner);
    for (const Change& change : program.changes)
        powers.push_back(change.who);
    return powers;
}

DataFolderVerdict Refuse(std::string rule, std::string folder, const std::string& sentence)
{
    DataFolderVerdict verdict;
    verdict.why = sentence + " (rule \"" + rule + "\", folder " + folder + ")";
    verdict.rule = std::move(rule);
    verdict.folder = std::move(folder);
    return verdict;
}

} // namespace

DataFolderVerdict JudgeDataFolder(const FolderFacts& data, const FolderFacts& program, const std::string& programFolder)
{
    // Nothing on such a volume says who may do what: it is as open as the volume is to
    // whoever holds it, and the program's files there are no less so.
    if (!data.accessLists)
        return DataFolderVerdict{true, {}, {}, {}};
    if (data.linkMaker)
        return Refuse("link", data.path, "it is a link that " + data.linkMaker->name + " made");
    if (data.owner)
        return Refuse("owner", data.path, "it belongs to " + data.owner->name);
    const std::vector<Principal> powers = PowersOver(program);
    for (const Change& change : data.changes) {
        if (Covered(powers, change.who))
            continue;
        const std::string because = change.detail.empty() ? std::string() : " (" + change.detail + ")";
        const std::string notProgram = ", and cannot change the program's folder " + programFolder;
        if (change.way == Change::Way::kWrite)
            return Refuse("writers", change.folder, change.who.name + " can write to it" + because + notProgram);
        return Refuse("rename", change.folder,
            change.who.name + " can rename " + change.folder + " or what it holds away" + because + notProgram);
    }
    return DataFolderVerdict{true, {}, {}, {}};
}

DataFolderCheck CheckDataFolder(const std::string& path, const std::string& programFolder)
{
    DataFolderCheck check;
    FolderFacts data;
    if (!ReadFolderFacts(path, data, check.id, check.why))
        return check;
    // A program folder that cannot be read gives nobody a power: the data folder is then
    // judged as strictly as can be.
    FolderFacts program;
    FolderId programId;
    std::string unread;
    if (!ReadFolderFacts(programFolder, program, programId, unread))
        program = FolderFacts{};
    DataFolderVerdict verdict = JudgeDataFolder(data, program, programFolder);
    check.use = verdict.use;
    check.why = std::move(verdict.why);
    return check;
}

} // namespace platform
