/*
 * Maps a resource type and name to a path in Qt's resource system, reads its bytes, and registers
 * the toolkit library's resources once.
 */
#include "Resources.h"

#include <QFile>

QString SResProvider::Path(const QString& type, const QString& name) const
{
    // Only type and name are lowered, not the root: root "system/", "IMG" and "Btn-Back" give
    // ":/system/img/btn-back".
    return QStringLiteral(":/") + root_ + type.toLower() + u'/' + name.toLower();
}

bool SResProvider::HasResource(const QString& type, const QString& name) const
{
    return !type.isEmpty() && !name.isEmpty() && QFile::exists(Path(type, name));
}

QByteArray SResProvider::GetRawBuffer(const QString& type, const QString& name) const
{
    if (!HasResource(type, name))
        return {};
    QFile file(Path(type, name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing file, a failed open and an empty file all give an empty array.
    return file.readAll();
}

std::pair<QString, QString> SplitResourceName(const QString& typeAndName)
{
    int colon = typeAndName.indexOf(u':');
    if (colon < 0)
        return {QString(), typeAndName.trimmed()};
    // Only the first colon splits: "IMG: a:b " gives "IMG" and "a:b".
    return {typeAndName.left(colon).trimmed(), typeAndName.mid(colon + 1).trimmed()};
}

// Q_INIT_RESOURCE must be used outside any namespace, and a static library's resources
// are only linked in when something names them.
static void InitVelmorResources()
{
    Q_INIT_RESOURCE(velmor);
}

void InitToolkitResources()
{
    static bool done = false;
    if (!done) {
        InitVelmorResources();
        done = true;
    }
}
