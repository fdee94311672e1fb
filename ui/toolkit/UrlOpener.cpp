#include "UrlOpener.h"

#include <chrono>
#include <set>
#include <utility>

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrlQuery>

#include "platform/ShellOpen.h"

namespace {

UrlOpener& Current()
{
    static UrlOpener opener;
    return opener;
}

std::chrono::milliseconds& PageLifetime()
{
    static std::chrono::milliseconds lifetime{60000};
    return lifetime;
}

// The forwarding pages not yet removed; whatever is left goes when the program ends.
class PendingPages final {
public:
    ~PendingPages()
    {
        for (const QString& path : paths_)
            QFile::remove(path);
    }
    void Add(const QString& path) { paths_.insert(path); }
    void Remove(const QString& path)
    {
        if (paths_.erase(path))
            QFile::remove(path);
    }

private:
    std::set<QString> paths_;
};

PendingPages& Pending()
{
    static PendingPages pages;
    return pages;
}

// The service's links carry the e-mail and password in their query (or, behind a "#" of
// the base, in the fragment).
bool CarriesCredentials(const QUrl& url)
{
    return QUrlQuery(url.query()).hasQueryItem(QStringLiteral("password")) ||
           QUrlQuery(url.fragment()).hasQueryItem(QStringLiteral("password"));
}

QString HtmlAttribute(const QByteArray& text)
{
    return QString::fromLatin1(text).toHtmlEscaped();
}

// A page of our own that sends the browser on to url: an owner-only file in the user's
// runtime folder, removed after a short while. Empty when it cannot be written.
QString WriteForwardingPage(const QUrl& url)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return {};
    // QTemporaryFile creates the file with mode 0600.
    QTemporaryFile page(folder + QStringLiteral("/velmor-link-XXXXXX.html"));
    page.setAutoRemove(false);
    if (!page.open())
        return {};
    const QString target = HtmlAttribute(url.toEncoded(QUrl::FullyEncoded));
    const QString html = QStringLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
        "<meta name=\"referrer\" content=\"no-referrer\">"
        "<meta http-equiv=\"refresh\" content=\"0;url=%1\"></head>"
        "<body><a href=\"%1\">&#8594;</a></body></html>\n").arg(target);
    const QByteArray bytes = html.toUtf8();
    const QString path = page.fileName();
    if (page.write(bytes) != bytes.size() || !page.flush()) {
        page.remove();
        return {};
    }
    page.close();
    Pending().Add(path);
    if (QCoreApplication::instance())
        QTimer::singleShot(PageLifetime(), QCoreApplication::instance(), [path] { Pending().Remove(path); });
    return path;
}

} // namespace

bool ShellOpenUrl(const QString& address)
{
    QUrl url(address.trimmed(), QUrl::StrictMode);
    // Only web pages: an address from the service must not start another program.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative() || (scheme != "http" && scheme != "https") || url.host().isEmpty())
        return false;
    // The desktop's opener and the browser get the address on their command lines, where
    // every local user can read it: a link with the password goes through a page instead.
    if (CarriesCredentials(url)) {
        const QString page = WriteForwardingPage(url);
        if (page.isEmpty())
            return false;
        url = QUrl::fromLocalFile(page);
    }
    if (Current())
        Current()(url);
    else if (url.isLocalFile())
        platform::OpenPageFile(url.toLocalFile().toStdString());
    else
        platform::OpenWebPage(url.toString(QUrl::FullyEncoded).toStdString());
    return true;
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    UrlOpener previous = std::move(Current());
    Current() = std::move(opener);
    return previous;
}

std::chrono::milliseconds SetForwardingPageLifetime(std::chrono::milliseconds lifetime)
{
    return std::exchange(PageLifetime(), lifetime);
}
