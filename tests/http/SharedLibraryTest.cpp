/*
 * Tests the platform loader for shared libraries against a library and function each system has:
 * GetCurrentProcessId in kernel32.dll on Windows, getpid in libc.so.6 elsewhere. A missing library
 * must give null with its name in the error, and a symbol lookup on a null handle must give null
 * too; a loaded function, called through a cast pointer, must return the same process id as the
 * direct call.
 */
#include "platform/SharedLibrary.h"

#include <string>

#include <gtest/gtest.h>

#ifdef _WIN32 // a library every system has, by its own name
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32 // the library and its function
constexpr char kLibrary[] = "kernel32.dll";
constexpr char kFunction[] = "GetCurrentProcessId";
using Function = DWORD(WINAPI*)();
unsigned long OwnId() { return GetCurrentProcessId(); }
#else
constexpr char kLibrary[] = "libc.so.6";
constexpr char kFunction[] = "getpid";
using Function = pid_t (*)();
unsigned long OwnId() { return static_cast<unsigned long>(getpid()); }
#endif

TEST(SharedLibrary, ALibraryThatIsNotThereSaysWhichAndNothingIsCalled)
{
    std::string error;
    EXPECT_EQ(platform::LoadSharedLibrary("libvelmor-not-installed.so.9", error), nullptr);
    EXPECT_NE(error.find("libvelmor-not-installed.so.9"), std::string::npos) << error;
    EXPECT_EQ(platform::SharedLibrarySymbol(nullptr, kFunction), nullptr);
}

TEST(SharedLibrary, ALoadedLibraryGivesTheFunctionsItExports)
{
    std::string error;
    void* library = platform::LoadSharedLibrary(kLibrary, error);
    ASSERT_NE(library, nullptr) << error;
    auto* function = reinterpret_cast<Function>(platform::SharedLibrarySymbol(library, kFunction));
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(static_cast<unsigned long>(function()), OwnId());
    EXPECT_EQ(platform::SharedLibrarySymbol(library, "velmor_no_such_function"), nullptr);
}

} // namespace
