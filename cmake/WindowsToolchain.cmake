# Cross-building for 64-bit Windows with MinGW-w64 (posix thread model: std::thread and
# std::mutex need it). The dependencies come from the sysroot scripts/windows/sysroot.sh
# builds: pass its path as VELMOR_WIN_SYSROOT (cache variable or environment).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER   x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  x86_64-w64-mingw32-windres)

if(NOT VELMOR_WIN_SYSROOT AND DEFINED ENV{VELMOR_WIN_SYSROOT})
  set(VELMOR_WIN_SYSROOT "$ENV{VELMOR_WIN_SYSROOT}")
endif()
if(NOT VELMOR_WIN_SYSROOT)
  message(FATAL_ERROR "VELMOR_WIN_SYSROOT must name the sysroot of scripts/windows/sysroot.sh")
endif()
set(VELMOR_WIN_SYSROOT "${VELMOR_WIN_SYSROOT}" CACHE PATH "Dependency sysroot of the Windows build")
# try_compile projects read this file again and need the value too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMOR_WIN_SYSROOT)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${VELMOR_WIN_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's build tools (moc, rcc, uic) are Debian's own Qt 6 of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# Tests run under Wine: test discovery at build time and ctest both go through the loader.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)

# The C and C++ run-times go into every program, so none needs a MinGW DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# OpenSSL (for the test tools) is a static library in the sysroot.
set(OPENSSL_USE_STATIC_LIBS TRUE)
# zlib from MinGW's own package, linked in rather than as zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
