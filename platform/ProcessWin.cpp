#include "Process.h"

#include <windows.h>

#include "WinText.h"

// Suspended children in a job, waits on processes and the core's console are not built
// here yet: they report ERROR_NOT_SUPPORTED or a failed wait.
namespace platform {

uint32_t ProcessHandle::Open(pid_t, bool, std::shared_ptr<ProcessHandle>&)
{
    return ERROR_NOT_SUPPORTED;
}

ProcessHandle::~ProcessHandle() = default;

bool ProcessHandle::WaitForExit(int) const
{
    return false;
}

void ProcessHandle::Kill(int) const {}

bool ProcessHandle::WaitForContinued(int)
{
    return false;
}

std::optional<int> ProcessHandle::Reap(bool)
{
    return std::nullopt;
}

pid_t SpawnSuspended(const SpawnRequest&, uint32_t& error)
{
    error = ERROR_NOT_SUPPORTED;
    return -1;
}

bool Resume(pid_t)
{
    return false;
}

void KillProcessGroup(pid_t) {}

int WaitReady(const std::vector<int>&, int, std::vector<int>& ready)
{
    ready.clear();
    return -2;
}

int WaitAny(const std::vector<int>&, int)
{
    return -2;
}

uint32_t PseudoTerminal::Open(std::unique_ptr<PseudoTerminal>&)
{
    return ERROR_NOT_SUPPORTED;
}

PseudoTerminal::~PseudoTerminal() = default;

std::optional<std::string> PseudoTerminal::ReadAvailable()
{
    return std::nullopt;
}

bool PseudoTerminal::Write(std::string_view)
{
    return false;
}

uint32_t CurrentProcessId()
{
    return GetCurrentProcessId();
}

void IgnoreInterruptSignal()
{
    SetConsoleCtrlHandler(nullptr, TRUE);
}

int64_t MonotonicMilliseconds()
{
    return static_cast<int64_t>(GetTickCount64());
}

bool IsExecutableFile(const std::string& path)
{
    DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace platform
