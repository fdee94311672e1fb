#pragma once

#include <chrono>
#include <functional>

#include <QString>
#include <QUrl>

// The system's "open" action for web pages. Tests replace the opener to see what would
// have been opened; the default is the system's (platform/ShellOpen.h).
using UrlOpener = std::function<void(const QUrl& url)>;

// Opens an absolute http or https address; anything else (a plain word, another scheme)
// is left alone. True when it was handed on. An address that carries a password is not
// handed on itself (it would stand on the command lines of the opener and the browser):
// the opener gets a page of ours instead, an owner-only file in the user's runtime folder
// that sends the browser on to the address and is removed after a short while.
bool ShellOpenUrl(const QString& address);
// Installs an opener and returns the one it replaces; an empty one restores the default.
UrlOpener SetUrlOpener(UrlOpener opener);
// How long a forwarding page stays (a minute); returns the lifetime it replaces.
std::chrono::milliseconds SetForwardingPageLifetime(std::chrono::milliseconds lifetime);
