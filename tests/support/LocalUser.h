#pragma once

#include <string>

namespace velmor::test {

// A system user of the test's own (Linux, as root), there for the life of the object:
// added, and removed again however the test ends. Its name should carry the test process's
// id ("<prefix>-<pid>"), so that RemoveUsersOfEndedRuns knows one a killed run left.
class LocalUser final {
public:
    explicit LocalUser(std::string name);
    ~LocalUser();
    LocalUser(const LocalUser&) = delete;
    LocalUser& operator=(const LocalUser&) = delete;

    bool Added() const { return added_; }
    const std::string& Name() const { return name_; }
    // The user's and its own group's numbers, once added.
    unsigned Uid() const;
    unsigned Gid() const;
    const std::string& Output() const { return output_; }

    static void Remove(const std::string& name);

private:
    std::string name_;
    bool added_ = false;
    std::string output_;
};

// Removes the users named prefix, or prefix-<id> of a process that no longer runs: what a
// run that was killed before its clean-up left.
void RemoveUsersOfEndedRuns(const std::string& prefix);

// "<prefix>-<this process's id>", once what ended runs left under that prefix is gone; the
// user is added when running as root, else Added() is false.
std::string FreshUserName(const std::string& prefix);

} // namespace velmor::test
