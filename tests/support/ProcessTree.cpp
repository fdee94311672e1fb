/*
 * Reads /proc for a test's view of processes: each process's parent and state from its stat line,
 * grandchildren counted by executable and parent chain, and whether a watched pid is gone. It also
 * gives this process's voluntary context switches summed over its threads. HoldStill sends SIGSTOP
 * or SIGCONT.
 */
#include "ProcessTree.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <csignal>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace velmor::test {

namespace {

// The parent of a process from /proc/<pid>/stat; -1 when it is gone or a zombie.
int ParentOf(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name in parentheses may itself hold spaces or ')', so fields are read after the
    // last ')'.
    size_t close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    char state = 0;
    int ppid = -1;
    std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid);
    // A zombie counts as gone, the same as a missing process.
    return state == 'Z' ? -1 : ppid;
}

} // namespace

uint32_t OwnProcessId()
{
    return static_cast<uint32_t>(getpid());
}

int GrandchildrenRunning(const std::string& executable, uint32_t grandparent)
{
    // The wanted path is made canonical, since each /proc/<pid>/exe link holds a resolved path.
    const std::string wanted = fs::weakly_canonical(executable).string();
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkEc;
        // Processes whose link can't be read, e.g. without permission or already ended, are
        // skipped.
        if (fs::read_symlink(entry.path() / "exe", linkEc).string() != wanted || linkEc)
            continue;
        int parent = ParentOf(pid);
        // Counts only when the live parent's own parent is grandparent: with test 100, host 200
        // and core 300, the core counts for grandparent 100.
        if (parent > 0 && ParentOf(std::to_string(parent)) == static_cast<int>(grandparent))
            ++count;
    }
    return count;
}

WatchedProcess::WatchedProcess(uint32_t pid) : pid_(pid) {}

WatchedProcess::~WatchedProcess() = default;

bool WatchedProcess::Gone() const
{
    return ParentOf(std::to_string(pid_)) < 0;
}

bool HoldStill(uint32_t pid, bool held)
{
    return kill(static_cast<pid_t>(pid), held ? SIGSTOP : SIGCONT) == 0;
}

long OwnWakeUps()
{
    long total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

} // namespace velmor::test
