#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/WinError.h"

// The core host block: what the program and its core host (two instances of the program)
// share in a launch's shared block. The program writes what the core host is to start, the
// core's executable and its command line, each in UTF-16 little-endian with a 16-bit 0
// after it, one after the other from the start of the block.
struct CoreHostBlock {
    std::u16string executable;
    std::u16string commandLine;

    // The size of the block: both texts with their ends, never less than a report.
    size_t Size() const;
    // Writes both texts to at, which holds Size() bytes.
    void Encode(unsigned char* at) const;
    // Reads both texts from a block of size bytes; a text without its end runs to the end
    // of the block.
    static CoreHostBlock Decode(const unsigned char* at, size_t size);
};

// What the core host writes back over the start of the block once the core is created:
// the core's process id, its main thread's id and the console the core runs on (see
// platform/ConsoleWindow.h).
struct CoreHostReport {
    static constexpr size_t kSize = 16;

    uint32_t processId = 0;
    uint32_t threadId = 0;
    uint64_t consoleWindow = 0;

    void Encode(unsigned char* at) const;
    static CoreHostReport Decode(const unsigned char* at);
};

// A core host that fails before its report leaves its whole HRESULT at the start of the
// block (the exit status carries a byte only); a block of fewer than four bytes is left
// alone. One that ends without either leaves the start of the path there, which reads as a
// failed HRESULT only when the path's second code unit is U+8000 or above.
void EncodeCoreHostFailure(HRESULT hr, unsigned char* at, size_t size);
HRESULT DecodeCoreHostFailure(const unsigned char* at);
