#pragma once

#include <functional>

#include <QString>
#include <QUrl>

// The system's "open" action for web pages. Tests replace the opener to see what would
// have been opened; the default hands the address to the desktop (xdg-open).
using UrlOpener = std::function<void(const QUrl& url)>;

// Opens an absolute http or https address; anything else (a plain word, another scheme)
// is left alone. True when it was handed on.
bool ShellOpenUrl(const QString& address);
// Installs an opener and returns the one it replaces; an empty one restores the default.
UrlOpener SetUrlOpener(UrlOpener opener);
