#pragma once

#include <optional>
#include <string>

// A local web server answering GET /hello with "through the core", asked through the HTTP
// proxy at 127.0.0.1:proxyPort; the body that came back, or nothing. (Its own file: the HTTP
// library brings in the system's headers on Windows, whose names clash with the toolkit's.)
std::optional<std::string> HelloThroughProxy(int proxyPort);
