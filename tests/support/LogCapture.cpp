/*
 * Moves the working directory into a temporary folder with a log subfolder and opens a Logger
 * there. Text and Count read back log/log.txt.
 */
#include "LogCapture.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

#include "app/Logger.h"

namespace velmor::test {

namespace {

std::string CurrentFolder()
{
    // getcwd with a null buffer allocates the path, freed below; on failure the saved path is
    // empty.
    char* cwd = getcwd(nullptr, 0);
    std::string path = cwd ? cwd : "";
    free(cwd);
    return path;
}

} // namespace

LogCapture::LogCapture() : saved_(CurrentFolder())
{
    std::error_code error;
    std::filesystem::create_directory(dir_.file("log"), error);
    if (chdir(dir_.path().c_str()) != 0)
        ADD_FAILURE() << "cannot enter " << dir_.path();
    log_ = std::make_unique<Logger>();
    log_->Open("");
}

LogCapture::~LogCapture()
{
    // The logger is dropped first, while its folder is still current.
    log_.reset();
    if (chdir(saved_.c_str()) != 0)
        ADD_FAILURE() << "cannot go back to " << saved_;
}

std::string LogCapture::Text() const
{
    return ReadFile(dir_.file("log/log.txt"));
}

size_t LogCapture::Count(const std::string& what) const
{
    const std::string text = Text();
    size_t n = 0;
    // Matches don't overlap, because searching resumes after each one: "aa" in "aaa" counts 1.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

} // namespace velmor::test
