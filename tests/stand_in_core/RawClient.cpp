/*
 * Implements a blocking IPv4 TCP client to loopback for the proxy tests, built on the shared
 * socket helpers. The constructor leaves fd_ at -1 when the socket or the connect fails, and later
 * calls use fd_ as it is. Reads rely on the 20-second receive time-out to return instead of
 * blocking. The SOCKS helpers combine send with readExactly, so a reply that is cut short comes
 * back as -1.
 */
#include "RawClient.h"

#include "Sockets.h"

#ifndef _WIN32 // a socket's receive time-out is a timeval on Linux, milliseconds on Windows
#include <sys/time.h>
#endif

namespace velmor::test {

using namespace velmor::standin;

RawClient::RawClient(uint16_t port)
{
    fd_ = OpenSocket(AF_INET, SOCK_STREAM, 0, false);
    if (fd_ < 0)
        return;
#ifdef _WIN32 // the time-out in the type each system's SO_RCVTIMEO takes
    const DWORD bound = 20000; // milliseconds
#else
    const timeval bound{20, 0};
#endif
    // Both directions get the bound, so a send to a stalled peer also gives up instead of hanging.
    SetSocketOption(fd_, SOL_SOCKET, SO_RCVTIMEO, bound);
    SetSocketOption(fd_, SOL_SOCKET, SO_SNDTIMEO, bound);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        CloseSocket(fd_);
        fd_ = -1;
    }
}

RawClient::~RawClient()
{
    if (fd_ >= 0)
        CloseSocket(fd_);
}

bool RawClient::send(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // The system may take only part of the buffer; the loop resumes at done until every byte
        // is out, and stops at the first failure or zero.
        ssize_t n = ::send(fd_, bytes.data() + done, static_cast<int>(bytes.size() - done), kNoSignal);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string RawClient::readHead()
{
    std::string head;
    char c = 0;
    // Reading one byte at a time never takes bytes past the blank line, so what follows the head
    // stays for the next read; 65536 bytes caps a head that never ends.
    while (head.size() < 65536 && ::recv(fd_, &c, 1, 0) == 1) {
        head += c;
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0)
            break;
    }
    return head;
}

std::string RawClient::readExactly(size_t n)
{
    std::string data(n, '\0');
    size_t done = 0;
    while (done < n) {
        ssize_t got = ::recv(fd_, data.data() + done, static_cast<int>(n - done), 0);
        // A close, an error or a time-out stops the loop early, and the result is cut to the bytes
        // actually received.
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    data.resize(done);
    return data;
}

std::string RawClient::readToEnd()
{
    std::string data;
    char buffer[4096];
    ssize_t got = 0;
    // Ends when recv returns 0 on close or fails, which includes the receive time-out.
    while ((got = ::recv(fd_, buffer, sizeof buffer, 0)) > 0)
        data.append(buffer, static_cast<size_t>(got));
    return data;
}

int RawClient::socksGreet(uint8_t method)
{
    if (!send(std::string{'\x05', '\x01', static_cast<char>(method)}))
        return -1;
    std::string reply = readExactly(2);
    // The chosen method is widened through uint8_t, so a reply byte of 0xFF comes back as 255, not
    // as -1.
    return reply.size() == 2 && reply[0] == '\x05' ? static_cast<uint8_t>(reply[1]) : -1;
}

int RawClient::socksConnect(const std::string& host, uint16_t port, bool byName)
{
    std::string request{'\x05', '\x01', '\x00'};
    if (byName) {
        request += '\x03';
        request += static_cast<char>(host.size());
        request += host;
    } else {
        in_addr address{};
        ::inet_pton(AF_INET, host.c_str(), &address);
        request += '\x01';
        request.append(reinterpret_cast<const char*>(&address), 4);
    }
    // The port is sent high byte first, e.g. 8080 goes out as 0x1F then 0x90.
    request += static_cast<char>(port >> 8);
    request += static_cast<char>(port & 0xFF);
    if (!send(request))
        return -1;
    // Replies here always carry an IPv4 bound address: 10 bytes.
    std::string reply = readExactly(10);
    return reply.size() == 10 && reply[0] == '\x05' ? static_cast<uint8_t>(reply[1]) : -1;
}

} // namespace velmor::test
