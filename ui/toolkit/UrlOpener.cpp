#include "UrlOpener.h"

#include <QDesktopServices>

#ifdef _WIN32
#include "platform/ShellOpen.h"
#endif

namespace {

UrlOpener& Current()
{
    static UrlOpener opener;
    return opener;
}

} // namespace

bool ShellOpenUrl(const QString& address)
{
    QUrl url(address.trimmed(), QUrl::StrictMode);
    // Only web pages: an address from the service must not start another program.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative() || (scheme != "http" && scheme != "https") || url.host().isEmpty())
        return false;
    if (Current())
        Current()(url);
    else
#ifdef _WIN32
        platform::OpenWebPage(url.toString(QUrl::FullyEncoded).toStdString());
#else
        QDesktopServices::openUrl(url);
#endif
    return true;
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    UrlOpener previous = std::move(Current());
    Current() = std::move(opener);
    return previous;
}
