/*
 * Draws one clamped frame of its skin over the client area, either stretched or fitted with its
 * aspect kept and centred, and measures at least one skin frame.
 */
#include "ImageWnd.h"

#include <QPainter>

#include "AttrParse.h"
#include "Skin.h"

SImageWnd::SImageWnd()
{
    SetMsgTransparent(true);
}

bool SImageWnd::OnAttribute(const QString& name, const QString& value, bool loading)
{
    if (name == u"iconIndex") {
        iconIndex_ = attr::ParseInt(value);
        return true;
    }
    if (name == u"keepAspect") {
        keepAspect_ = attr::ParseBool(value);
        return true;
    }
    return SWindow::OnAttribute(name, value, loading);
}

QSize SImageWnd::MeasureContent(int innerWidth, int innerHeight)
{
    QSize size = SWindow::MeasureContent(innerWidth, innerHeight);
    if (GetSkin())
        size = size.expandedTo(GetSkin()->GetSkinSize());
    return size;
}

void SImageWnd::DrawBackground(QPainter& painter)
{
    ISkinObj* skin = GetSkin();
    // The skin is cleared while the base draws so the base paints without it, then restored before
    // the frame is drawn.
    SetSkin(nullptr);
    SWindow::DrawBackground(painter);
    SetSkin(skin);
    if (!skin)
        return;
    QRect target = GetClientRect();
    if (keepAspect_) {
        QSize frame = skin->GetSkinSize();
        if (!frame.isEmpty()) {
            // For example, a 100x50 frame in a 300x300 area becomes 300x150, centred with 75 px
            // above and below.
            QSize fitted = frame.scaled(target.size(), Qt::KeepAspectRatio);
            QRect centred(QPoint(0, 0), fitted);
            centred.moveCenter(target.center());
            target = centred;
        }
    }
    skin->Draw(painter, target, skin->ClampFrame(iconIndex_));
}
