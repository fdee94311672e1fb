/*
 * Sets up the toolkit: it creates a QApplication only when none exists, registers the factories,
 * and serves resources from providers. Lookups try the most recently added provider first and then
 * the system provider. Images, image sizes and icons are cached under lower-cased names, and
 * decoded pixmaps are also shared by byte content. Run blocks in a local event loop until the main
 * window is destroyed.
 */
#include "Application.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <pugixml.hpp>

#include "HostWnd.h"

namespace {

// Qt keeps a reference to argc and the argv array for the application's lifetime.
int g_argc = 1;
// g_argv[0] points into this string's buffer, so every reassignment is followed by refreshing
// g_argv[0].
std::string g_programName = "velmor";
char* g_argv[] = {g_programName.data(), nullptr};

} // namespace

SApplication::SApplication(std::string module, QString hostClassName, ISystemObjectRegister* toolkitRegister)
    : module_(std::move(module)), hostClassName_(std::move(hostClassName))
{
    InitToolkitResources();
    if (!QApplication::instance()) {
        // Takes the last path part: "/opt/x/app" gives "app", and a path without a slash is used
        // whole.
        size_t slash = module_.rfind('/');
        g_programName = slash == std::string::npos ? module_ : module_.substr(slash + 1);
        // A module path ending in a slash leaves an empty name, and the default is used instead.
        if (g_programName.empty())
            g_programName = "velmor";
        g_argv[0] = g_programName.data();
        ownedQApp_ = std::make_unique<QApplication>(g_argc, g_argv);
    }
    // Windows hidden to the tray must not end the program; our loops end with their window.
    QApplication::setQuitOnLastWindowClosed(false);
    // The UI definition's face is not installed here: draw a CJK font in its place.
    QFont::insertSubstitution(QString::fromUtf16(kDefaultFace), QString::fromLatin1(kCjkFontFamily));
    if (toolkitRegister) {
        // The register's four calls run in a fixed order: layouts, skins, windows, then
        // interpolators.
        toolkitRegister->RegisterLayouts(&factories_);
        toolkitRegister->RegisterSkins(&factories_);
        toolkitRegister->RegisterWindows(&factories_);
        toolkitRegister->RegisterInterpolator(&factories_);
    }
    Publish(this);
}

SApplication::~SApplication()
{
    // The caches are emptied before the QApplication is destroyed, because Qt pixmaps and icons
    // must not outlive the GUI application.
    icons_.clear();
    images_.clear();
    imagesByContent_.clear();
    ownedQApp_.reset();
}

bool SApplication::LoadSystemResources(std::unique_ptr<SResProvider> provider)
{
    if (!provider)
        return false;
    systemProvider_ = std::move(provider);
    bool ok = SUiDef::LoadSkins(systemProvider_->GetRawBuffer(QStringLiteral("xml"), QStringLiteral("sys_xml_skin")),
                                factories_, systemSkins_);
    msgBoxLayout_ = systemProvider_->GetRawBuffer(QStringLiteral("xml"), QStringLiteral("sys_xml_msgbox"));
    editMenu_ = systemProvider_->GetRawBuffer(QStringLiteral("xml"), QStringLiteral("sys_xml_editmenu"));
    // Success needs the skins loaded and a non-empty message-box layout; the edit menu may be
    // empty.
    return ok && !msgBoxLayout_.isEmpty();
}

bool SApplication::AddResProvider(std::unique_ptr<SResProvider> provider, const QString& uidefName)
{
    if (!provider)
        return false;
    providers_.push_back(std::move(provider));
    // An empty name only registers the provider, without loading a UI definition.
    if (uidefName.isEmpty())
        return true;
    return uiDef_.Load(LoadResource(uidefName), [this](const QString& name) { return LoadResource(name); },
                       factories_);
}

void SApplication::InitXmlNamedID(const SNamedID* entries, size_t count, bool sorted)
{
    namedIds_.Init(entries, count, sorted);
}

QByteArray SApplication::LoadResource(const QString& typeAndName) const
{
    auto [type, name] = SplitResourceName(typeAndName);
    return LoadResource(type, name);
}

QByteArray SApplication::LoadResource(const QString& type, const QString& name) const
{
    // Walking from the back lets the last provider added override earlier ones with the same
    // resource.
    for (auto it = providers_.rbegin(); it != providers_.rend(); ++it) {
        if ((*it)->HasResource(type, name))
            return (*it)->GetRawBuffer(type, name);
    }
    if (systemProvider_)
        return systemProvider_->GetRawBuffer(type, name);
    return {};
}

bool SApplication::LoadXmlDocument(pugi::xml_document& doc, const QString& typeAndName) const
{
    QByteArray data = LoadResource(typeAndName);
    if (data.isEmpty())
        return false;
    return static_cast<bool>(doc.load_buffer(data.constData(), static_cast<size_t>(data.size())));
}

bool SApplication::LoadXmlDocument(pugi::xml_document& doc, const QString& name, const QString& type) const
{
    // Joins type and name as "TYPE:name", for example "LAYOUT:tabtype_control".
    return LoadXmlDocument(doc, type + u':' + name);
}

QPixmap SApplication::LoadImage(const QString& typeAndName)
{
    // The lower-cased key lets different spellings share an entry. A failed load also caches a
    // null pixmap, so a missing resource is not looked up twice.
    QString key = typeAndName.toLower();
    auto it = images_.find(key);
    if (it != images_.end())
        return it->second;
    QPixmap pixmap;
    QByteArray data = LoadResource(typeAndName);
    if (!data.isEmpty()) {
        // Two names with identical bytes decode once and share one pixmap.
        auto same = imagesByContent_.find(data);
        if (same != imagesByContent_.end()) {
            pixmap = same->second;
        } else {
            pixmap.loadFromData(data);
            imagesByContent_.emplace(std::move(data), pixmap);
        }
    }
    images_[key] = pixmap;
    return pixmap;
}

QSize SApplication::ImageSize(const QString& typeAndName)
{
    QString key = typeAndName.toLower();
    // An image already decoded answers from its pixmap; otherwise QImageReader reads only the
    // header, without decoding the whole image.
    if (auto decoded = images_.find(key); decoded != images_.end())
        return decoded->second.size();
    auto it = imageSizes_.find(key);
    if (it != imageSizes_.end())
        return it->second;
    QByteArray data = LoadResource(typeAndName);
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    QSize size = reader.size();
    // An unreadable size is stored as an empty QSize, so repeated misses are answered from the
    // cache.
    imageSizes_[key] = size.isValid() ? size : QSize();
    return imageSizes_[key];
}

QIcon SApplication::LoadIcon(const QString& spec)
{
    // Every window and the tray ask for the same few sizes: each is scaled once.
    const QString key = spec.toLower();
    if (auto it = icons_.find(key); it != icons_.end())
        return it->second;
    // The spec is "name:size": "logo:32" gives a 32 by 32 box with the aspect ratio kept, and a
    // missing size reads as 0 and is not scaled.
    QString name = spec.section(u':', 0, 0);
    int size = spec.section(u':', 1, 1).toInt();
    QPixmap image = LoadImage(QStringLiteral("ICON:") + name);
    QIcon icon;
    if (!image.isNull()) {
        if (size > 0)
            image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        icon = QIcon(image);
    }
    icons_[key] = icon;
    return icon;
}

ISkinObj* SApplication::GetSkin(const QString& name) const
{
    // Skins from the UI definition shadow system skins of the same name.
    if (ISkinObj* skin = uiDef_.Skins().Get(name))
        return skin;
    return systemSkins_.Get(name);
}

int SApplication::Run(SHostWnd* mainWindow)
{
    if (!mainWindow || mainWindow->IsDestroyed())
        return 0;
    QEventLoop loop;
    // The listener captures the local loop by reference, so it is removed before the loop goes out
    // of scope; the loop's result is the window's exit code.
    int token = mainWindow->AddDestroyListener([&loop, mainWindow] { loop.exit(mainWindow->GetExitCode()); });
    int result = loop.exec();
    mainWindow->RemoveDestroyListener(token);
    return result;
}
