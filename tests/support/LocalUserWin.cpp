#include "LocalUser.h"

#include <windows.h>

// The tests add no Windows user (Wine runs everything as one): nothing is ever added.
namespace velmor::test {

LocalUser::LocalUser(std::string name) : name_(std::move(name)), output_("the tests add no Windows user") {}

LocalUser::~LocalUser() = default;

unsigned LocalUser::Uid() const
{
    return 0;
}

unsigned LocalUser::Gid() const
{
    return 0;
}

void LocalUser::Remove(const std::string&) {}

void RemoveUsersOfEndedRuns(const std::string&) {}

std::string FreshUserName(const std::string& prefix)
{
    return prefix + "-" + std::to_string(GetCurrentProcessId());
}

} // namespace velmor::test
