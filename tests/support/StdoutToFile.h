#pragma once

#include <string>

#include "TempDir.h"

namespace velmor::test {

// This process's standard output goes to a file of its own while the object lives, so that
// what the code under test prints can be read while it still runs; then it goes back. What
// the test itself prints meanwhile (a failed expectation) goes there too: check afterwards.
class StdoutToFile final {
public:
    StdoutToFile();
    ~StdoutToFile();
    StdoutToFile(const StdoutToFile&) = delete;
    StdoutToFile& operator=(const StdoutToFile&) = delete;

    bool ok() const { return saved_ >= 0; }
    // What was printed so far.
    std::string Text() const;

private:
    TempDir dir_;
    int saved_ = -1;
};

} // namespace velmor::test
