#pragma once

// Small helpers of the Windows platform tests.
#include <cstring>
#include <string>

#include <windows.h>

#include "WinRegistry.h"

namespace wintest {

// True under Wine, where some answers differ from Windows (see the README).
inline bool RunningUnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A folder of its own under the temporary folder, removed with its files on destruction.
class TempFolder final {
public:
    TempFolder()
    {
        wchar_t base[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, base);
        wchar_t name[MAX_PATH + 1];
        GetTempFileNameW(base, L"vel", 0, name);
        DeleteFileW(name);
        CreateDirectoryW(name, nullptr);
        path_ = name;
    }
    ~TempFolder() { Remove(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& path() const { return path_; }

private:
    static void Remove(const std::wstring& dir)
    {
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                std::wstring full = dir + L"\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(full);
                else
                    DeleteFileW(full.c_str());
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
        RemoveDirectoryW(dir.c_str());
    }

    std::wstring path_;
};

// A child process with its standard input and output on pipes.
class Child final {
public:
    // Starts the command line; flags go to CreateProcessW (CREATE_NEW_CONSOLE for a console
    // of its own). started() tells whether it runs.
    explicit Child(const std::wstring& commandLine, DWORD flags = 0)
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE childIn = nullptr, childOut = nullptr;
        if (!CreatePipe(&childIn, &in_, &inherit, 0) || !CreatePipe(&out_, &childOut, &inherit, 0))
            return;
        SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = childOut;
        std::wstring line = commandLine;
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &info_)) {
            CloseHandle(info_.hThread);
            info_.hThread = nullptr;
        }
        CloseHandle(childIn);
        CloseHandle(childOut);
    }
    ~Child()
    {
        CloseInput();
        if (info_.hProcess) {
            if (WaitForSingleObject(info_.hProcess, 10000) != WAIT_OBJECT_0)
                TerminateProcess(info_.hProcess, 1);
            CloseHandle(info_.hProcess);
        }
        if (out_)
            CloseHandle(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return info_.hProcess != nullptr; }
    DWORD pid() const { return info_.dwProcessId; }
    HANDLE process() const { return info_.hProcess; }

    // Reads output until it holds text (or the child's output ends); all read so far.
    std::string ReadUntil(const std::string& text)
    {
        while (output_.find(text) == std::string::npos) {
            char buffer[256];
            DWORD got = 0;
            if (!ReadFile(out_, buffer, sizeof buffer, &got, nullptr) || got == 0)
                break;
            output_.append(buffer, got);
        }
        return output_;
    }
    void CloseInput()
    {
        if (in_)
            CloseHandle(in_);
        in_ = nullptr;
    }
    // The exit code once it ended within the bound; STILL_ACTIVE otherwise.
    DWORD Wait(DWORD ms = 30000)
    {
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(info_.hProcess, ms) == WAIT_OBJECT_0)
            GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION info_{};
    HANDLE in_ = nullptr;
    HANDLE out_ = nullptr;
    std::string output_;
};

// The folder of the running test program, ending with a backslash.
inline std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path, n);
    return text.substr(0, text.rfind(L'\\') + 1);
}

// The helper program's command line with these arguments.
inline std::wstring Helper(const std::wstring& arguments)
{
    return L"\"" + ProgramFolder() + L"platform_win_helper.exe\" " + arguments;
}

} // namespace wintest
