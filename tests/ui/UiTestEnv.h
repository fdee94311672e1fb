#pragma once

#include <memory>

#include <QImage>
#include <QString>

#include "ui/toolkit/HostWnd.h"

namespace uitest {

// A host window built from a layout resource (or from layout text), created and shown.
std::unique_ptr<SHostWnd> OpenWindow(const QString& layoutName, bool show = true);
std::unique_ptr<SHostWnd> OpenWindowFromXml(const QByteArray& layout, bool show = true);
// Runs the event loop until cond holds (bounded generously).
bool WaitUntil(const std::function<bool()>& cond, int boundMs = 10000);
// Saves an image under $VELMOR_ARTEFACTS (when set) as NAME.png; the path written or empty.
QString SaveArtefact(const QImage& image, const QString& name);
// Position of a control in its host window.
QPoint CentreInHost(const QWidget* control);

} // namespace uitest
