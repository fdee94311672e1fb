#pragma once

#include <string>

namespace velmor::testservice {

// Closes, in both directions, the accepted connection whose peer is address:port, so the
// client gets no answer at all. False when no such connection is open.
bool DropConnection(const std::string& peerAddress, int peerPort, int localPort);

// Closes every accepted connection on localPort, so idle kept-alive connections do not
// hold the server's workers (and its exit) until their keep-alive time runs out.
void DropAllConnections(int localPort);

} // namespace velmor::testservice
