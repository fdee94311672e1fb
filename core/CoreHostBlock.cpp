/*
 * Lays out the shared block that a program and its core host exchange. The program's side writes
 * the executable and the command line as two zero-ended 16-bit little-endian texts. The core host
 * then overwrites the block's start with its report (process id at 0, thread id at 4, console
 * window id at 8), or with a HRESULT at 0 when it fails. Size makes room for the larger of the two
 * layouts.
 */
#include "core/CoreHostBlock.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kReportThreadOffset = 4;
constexpr size_t kReportWindowOffset = 8;

size_t WideBytes(const std::u16string& text)
{
    return 2 * (text.size() + 1);
}

void PutWide(unsigned char* at, const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        // Low byte first whatever the host's byte order, so Decode reads it back the same way.
        at[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
        at[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
    at[2 * text.size()] = 0;
    at[2 * text.size() + 1] = 0;
}

// The text from at up to its 16-bit 0 or the end of room; used is what it took, its end
// included, never more than room.
std::u16string TakeWide(const unsigned char* at, size_t room, size_t& used)
{
    std::u16string text;
    size_t i = 0;
    for (; i + 1 < room; i += 2) {
        const auto c = static_cast<char16_t>(at[i] | (at[i + 1] << 8));
        if (c == 0)
            break;
        text.push_back(c);
    }
    // Without a terminator, used is capped: for room 5 the loop stops at i 4, and used is min(6,
    // 5) = 5.
    used = std::min(i + 2, room);
    return text;
}

template <class T>
T Read(const unsigned char* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T>
void Write(unsigned char* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

} // namespace

size_t CoreHostBlock::Size() const
{
    return std::max(CoreHostReport::kSize, WideBytes(executable) + WideBytes(commandLine));
}

void CoreHostBlock::Encode(unsigned char* at) const
{
    PutWide(at, executable);
    PutWide(at + WideBytes(executable), commandLine);
}

CoreHostBlock CoreHostBlock::Decode(const unsigned char* at, size_t size)
{
    CoreHostBlock block;
    size_t used = 0;
    block.executable = TakeWide(at, size, used);
    size_t usedLine = 0;
    // used never exceeds size, so size - used cannot wrap.
    block.commandLine = TakeWide(at + used, size - used, usedLine);
    return block;
}

void CoreHostReport::Encode(unsigned char* at) const
{
    Write(at, processId);
    Write(at + kReportThreadOffset, threadId);
    Write(at + kReportWindowOffset, consoleWindow);
}

CoreHostReport CoreHostReport::Decode(const unsigned char* at)
{
    return {Read<uint32_t>(at), Read<uint32_t>(at + kReportThreadOffset), Read<uint64_t>(at + kReportWindowOffset)};
}

void EncodeCoreHostFailure(HRESULT hr, unsigned char* at, size_t size)
{
    // A block smaller than the HRESULT is left as it is.
    if (size >= sizeof hr)
        Write(at, hr);
}

HRESULT DecodeCoreHostFailure(const unsigned char* at)
{
    return Read<HRESULT>(at);
}
