#include "ChildProcess.h"

#include "TempDir.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include <windows.h>

namespace velmor::test {

namespace {

int g_counter = 0;

// The process handles of the children, by id (the class keeps only the id).
std::mutex g_lock;
std::map<pid_t, HANDLE> g_handles;

HANDLE HandleOf(pid_t pid)
{
    std::lock_guard lock(g_lock);
    auto it = g_handles.find(pid);
    return it == g_handles.end() ? nullptr : it->second;
}

std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// One argument quoted so the C runtime's splitting gives it back unchanged.
void AppendQuoted(std::wstring& line, const std::wstring& arg)
{
    if (!line.empty())
        line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        line += c;
    }
    line.append(slashes * 2, L'\\');
    line += L'"';
}

// Our environment with the options applied, as a block for CreateProcessW.
std::wstring EnvironmentBlock(const ChildProcess::Options& options)
{
    std::map<std::wstring, std::wstring> vars;
    if (wchar_t* env = GetEnvironmentStringsW()) {
        for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
            std::wstring entry(p);
            size_t eq = entry.find(L'=', 1);
            if (eq != std::wstring::npos)
                vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        FreeEnvironmentStringsW(env);
    }
    for (const auto& name : options.unsetEnv)
        vars.erase(Wide(name));
    for (const auto& [k, v] : options.env)
        vars[Wide(k)] = Wide(v);
    std::wstring block;
    for (const auto& [k, v] : vars)
        block += k + L'=' + v + L'\0';
    block += L'\0';
    return block;
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, Options options)
{
    const char* tmp = std::getenv("TEMP");
    outputPath_ = std::string(tmp && *tmp ? tmp : ".") + "\\velmor-child-" + std::to_string(GetCurrentProcessId()) +
                  "-" + std::to_string(++g_counter) + ".log";

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out = CreateFileW(Wide(outputPath_).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create child output file");
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                            nullptr);

    std::wstring line;
    for (const auto& a : argv)
        AppendQuoted(line, Wide(a));
    std::wstring env = EnvironmentBlock(options);
    std::wstring dir = Wide(options.workDir);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi{};
    BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, env.data(),
                             dir.empty() ? nullptr : dir.c_str(), &si, &pi);
    CloseHandle(out);
    if (in != INVALID_HANDLE_VALUE)
        CloseHandle(in);
    if (!ok)
        throw std::runtime_error("cannot start " + (argv.empty() ? std::string() : argv.front()));
    CloseHandle(pi.hThread);
    pid_ = static_cast<pid_t>(pi.dwProcessId);
    std::lock_guard lock(g_lock);
    g_handles[pid_] = pi.hProcess;
}

ChildProcess::~ChildProcess()
{
    if (running()) {
        TerminateProcess(HandleOf(pid_), 137);
        wait(std::chrono::seconds(10));
    }
    {
        std::lock_guard lock(g_lock);
        auto it = g_handles.find(pid_);
        if (it != g_handles.end()) {
            CloseHandle(it->second);
            g_handles.erase(it);
        }
    }
    DeleteFileW(Wide(outputPath_).c_str());
}

bool ChildProcess::running()
{
    if (status_)
        return false;
    HANDLE h = HandleOf(pid_);
    if (!h)
        return false;
    if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0)
        return true;
    DWORD code = 0;
    GetExitCodeProcess(h, &code);
    status_ = static_cast<int>(code);
    return false;
}

// Windows has no signals for other processes: every one ends the child at once, and its
// exit code tells which one it was (128 + the number, as a shell reports it).
void ChildProcess::signal(int sig)
{
    if (running())
        TerminateProcess(HandleOf(pid_), static_cast<UINT>(128 + sig));
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    WaitFor([this] { return !running(); }, timeout);
    return status_;
}

std::optional<int> ChildProcess::exitCode(std::chrono::milliseconds timeout)
{
    return wait(timeout);
}

std::string ChildProcess::output() const
{
    return ReadFile(outputPath_);
}

} // namespace velmor::test
