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

#include "platform/WinText.h"

namespace {

void Put(DWORD stream, const std::string& text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(stream), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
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
        const std::string format = platform::Utf8FromWide(argv[2]);
        const size_t at = format.find("%s");
        std::string out;
        for (int i = 3; i < argc; ++i)
            out += at == std::string::npos ? format : format.substr(0, at) + platform::Utf8FromWide(argv[i]) + format.substr(at + 2);
        Put(STD_OUTPUT_HANDLE, out);
        return 0;
    }
    if (mode == L"echo") {
        std::string out;
        for (int i = 2; i < argc; ++i) {
            if (i > 2)
                out += ' ';
            out += platform::Utf8FromWide(argv[i]);
        }
        Put(STD_OUTPUT_HANDLE, out + "\n");
        return 0;
    }
    return 2;
}
