/*
 * Takes the command line and environment from the system as UTF-8. On Windows it uses the
 * wide-character calls and converts with WideCharToMultiByte; elsewhere it reads argv and getenv
 * directly. Paths cross into std::filesystem through char8_t strings, so their text is read as
 * UTF-8.
 */
#include "SystemText.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

namespace velmor::standin {

#ifdef _WIN32
namespace {

std::string Utf8FromWide(const wchar_t* text, size_t size)
{
    if (size == 0)
        return {};
    // The first call only measures; a failed measure (n of 0) leaves the result empty without a
    // second call.
    int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

std::vector<std::string> ProgramArguments(int, char**)
{
    std::vector<std::string> arguments;
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        // Index 0 is the program name and is skipped; if the command line cannot be split, the
        // list is empty.
        for (int i = 1; i < count; ++i)
            arguments.push_back(Utf8FromWide(wide[i], wcslen(wide[i])));
        LocalFree(wide);
    }
    return arguments;
}

std::optional<std::string> EnvironmentValue(const char* name)
{
    std::wstring wideName(name, name + std::char_traits<char>::length(name)); // ASCII names
    DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    // A size of 0 means either unset or set to an empty value; the last error tells the two apart.
    if (size == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>(std::string());
    std::wstring value(size, L'\0');
    DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    // A successful read returns the length without its terminator, which is below size; a larger
    // count means the value grew between the calls, and the result is then empty.
    return Utf8FromWide(value.data(), n < size ? n : 0);
}
#else
std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

std::optional<std::string> EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}
#endif

std::filesystem::path PathFromUtf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace velmor::standin
