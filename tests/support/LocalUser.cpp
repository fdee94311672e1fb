/*
 * Adds and removes Linux system users through useradd and userdel, and clears users under a prefix
 * whose process id no longer runs. The constructor adds the user only as root and keeps the
 * command's output for Output(). The destructor removes only a user this object added.
 */
#include "LocalUser.h"

#include <cerrno>
#include <csignal>
#include <optional>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "ChildProcess.h"

namespace velmor::test {

LocalUser::LocalUser(std::string name) : name_(std::move(name))
{
    if (geteuid() != 0) {
        output_ = "only root adds a user";
        return;
    }
    ChildProcess add({"/usr/sbin/useradd", "--system", "--no-create-home", "--user-group", "--shell", "/usr/sbin/nologin", name_});
    const std::optional<int> code = add.exitCode();
    // An empty exit code compares unequal to 0, so added_ stays false.
    added_ = code == 0;
    output_ = add.output();
}

LocalUser::~LocalUser()
{
    if (added_)
        Remove(name_);
}

unsigned LocalUser::Uid() const
{
    const passwd* entry = getpwnam(name_.c_str());
    return entry ? entry->pw_uid : 0;
}

unsigned LocalUser::Gid() const
{
    const passwd* entry = getpwnam(name_.c_str());
    return entry ? entry->pw_gid : 0;
}

void LocalUser::Remove(const std::string& name)
{
    // A process of the user still on its way out keeps the account "in use" (8) a moment.
    WaitFor([&] {
        ChildProcess del({"/usr/sbin/userdel", name});
        const std::optional<int> code = del.exitCode();
        return code == 0 || code == 6; // 6: gone already
    });
}

void RemoveUsersOfEndedRuns(const std::string& prefix)
{
    std::vector<std::string> ended;
    setpwent();
    // Names are only collected here and removed after endpwent, so the user list is not changed
    // while it is walked.
    while (passwd* entry = getpwent()) {
        const std::string name = entry->pw_name;
        if (name == prefix) {
            ended.push_back(name);
        } else if (name.rfind(prefix + "-", 0) == 0) {
            const std::string id = name.substr(prefix.size() + 1);
            // Only all-digit ids under 10 characters count, which keeps stol in range. Here kill
            // with signal 0 failing with ESRCH means no such process, e.g. run-4242 once process
            // 4242 has ended.
            if (!id.empty() && id.size() < 10 && id.find_first_not_of("0123456789") == std::string::npos
                && kill(static_cast<pid_t>(std::stol(id)), 0) != 0 && errno == ESRCH)
                ended.push_back(name);
        }
    }
    endpwent();
    for (const std::string& name : ended)
        LocalUser::Remove(name);
}

std::string FreshUserName(const std::string& prefix)
{
    // Only root can remove users, so other callers skip the clean-up.
    if (geteuid() == 0)
        RemoveUsersOfEndedRuns(prefix);
    return prefix + "-" + std::to_string(getpid());
}

} // namespace velmor::test
