#pragma once

// The few POSIX calls the tests make for their fixtures (environment variables, folders),
// on the C runtime of Windows. Included ahead of every test source of the Windows build.
#ifdef _WIN32
#include <cstdlib>

#include <direct.h>
#include <io.h>

inline int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && std::getenv(name))
        return 0;
    return _putenv_s(name, value);
}

inline int unsetenv(const char* name)
{
    return _putenv_s(name, "");
}

// Windows has no user ids: the tests run as an ordinary user.
inline unsigned geteuid()
{
    return 1000;
}

// Windows has no SIGKILL; ChildProcess::signal ends a child at once for it (its exit code
// 128 + 9, as a shell reports a killed child).
#ifndef SIGKILL
#define SIGKILL 9
#endif

// Windows folders carry no mode bits.
inline int mkdir(const char* path, int)
{
    return _mkdir(path);
}
#endif
