// The child of the pipe cases on Windows, in place of the Linux programs they start:
//   cat            copies its input to its output until the input ends
//   talk           writes "one" and a line end, "hidden" to standard error, then "two"
//   true           ends at once
//   printf F A...  F (holding one "%s") once for each argument A, as the shell's printf
//   echo A...      the arguments between blanks, and a line end
// Arguments are split from the wide command line by the C runtime, as any program's are,
// and written as UTF-8.
#include <string>

#include <windows.h>

namespace {

void Put(DWORD stream, const std::string& text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(stream), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string Utf8(const wchar_t* text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    const std::wstring mode = argv[1];
    if (mode == L"cat") {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0)
            Put(STD_OUTPUT_HANDLE, std::string(buffer, got));
        return 0;
    }
    if (mode == L"talk") {
        Put(STD_OUTPUT_HANDLE, "one\n");
        Put(STD_ERROR_HANDLE, "hidden\n");
        Put(STD_OUTPUT_HANDLE, "two");
        return 0;
    }
    if (mode == L"true")
        return 0;
    if (mode == L"printf" && argc >= 3) {
        const std::string format = Utf8(argv[2]);
        const size_t at = format.find("%s");
        std::string out;
        for (int i = 3; i < argc; ++i)
            out += at == std::string::npos ? format : format.substr(0, at) + Utf8(argv[i]) + format.substr(at + 2);
        Put(STD_OUTPUT_HANDLE, out);
        return 0;
    }
    if (mode == L"echo") {
        std::string out;
        for (int i = 2; i < argc; ++i)
            out += (i > 2 ? " " : "") + Utf8(argv[i]);
        Put(STD_OUTPUT_HANDLE, out + "\n");
        return 0;
    }
    return 2;
}
