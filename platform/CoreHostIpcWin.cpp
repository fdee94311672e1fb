#include "CoreHostIpc.h"

#include <windows.h>

#include <objbase.h>

#include "WinText.h"

// The named mapping and event a program shares with its core host are not built here yet:
// creating or opening them reports ERROR_NOT_SUPPORTED.
namespace platform {

std::string PrivateRuntimeDir()
{
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0 || n > MAX_PATH)
        return {};
    std::string dir = Utf8FromWide({buf, n});
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    return dir;
}

uint32_t SharedBlock::Create(const std::string&, size_t, std::unique_ptr<SharedBlock>&)
{
    return ERROR_NOT_SUPPORTED;
}

uint32_t SharedBlock::Open(const std::string&, std::unique_ptr<SharedBlock>&)
{
    return ERROR_NOT_SUPPORTED;
}

SharedBlock::~SharedBlock() = default;

void SharedBlock::Unlink() {}

uint32_t NamedEvent::Create(const std::string&, std::unique_ptr<NamedEvent>&)
{
    return ERROR_NOT_SUPPORTED;
}

uint32_t NamedEvent::Open(const std::string&, std::unique_ptr<NamedEvent>&)
{
    return ERROR_NOT_SUPPORTED;
}

NamedEvent::~NamedEvent() = default;

bool NamedEvent::Signal()
{
    return false;
}

bool NamedEvent::TryConsume()
{
    return false;
}

int NamedEvent::Pending() const
{
    return 0;
}

void NamedEvent::Unlink() {}

std::string NewGuidText()
{
    GUID guid{};
    wchar_t text[39];
    if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, text, 39) != 39)
        return {};
    return Utf8FromWide({text, 38});
}

} // namespace platform
