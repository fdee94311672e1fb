#pragma once

// Local stream sockets named by a path: on POSIX systems, the channels between the program,
// its core hosts and its other instances. Only the POSIX sources include this.

#include <string>

#include <sys/un.h>

namespace platform {

// The address of the socket file at path; false where the path is empty or too long for one.
bool LocalSocketAddress(const std::string& path, sockaddr_un& addr);

// A socket (closed on exec) connected to the one listening at path; -1 where none answers
// there, with errno telling why (ECONNREFUSED: the file is there, nobody listens).
int ConnectLocalSocket(const std::string& path);

// Whether fd has something to read, or its end, within timeoutMs (-1: no limit); a signal
// does not cut the wait short.
bool WaitReadable(int fd, int timeoutMs);

} // namespace platform
