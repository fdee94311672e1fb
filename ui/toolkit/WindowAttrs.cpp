// The attributes every window understands.
#include <QCursor>

#include "Application.h"
#include "AttrParse.h"
#include "LinearLayout.h"
#include "SouiLayout.h"
#include "Window.h"

// While loading, nothing is laid out or redrawn; at run time only a handled attribute lays the
// whole host out again and repaints, and an unhandled one (false) changes nothing visible.
bool SWindow::SetAttribute(const QString& name, const QString& value, bool loading)
{
    bool handled = OnAttribute(name, value, loading);
    if (handled && !loading) {
        RequestRelayout();
        update();
    }
    return handled;
}

bool SWindow::OnAttribute(const QString& name, const QString& value, bool)
{
    // Layout parameters get the first look at every attribute, resolving lengths through this
    // window, so a name they claim never reaches the common attributes below.
    auto length = [this](const QString& v) { return ResolveLength(v); };
    if (layoutParam_.SetAttribute(name, value, length))
        return true;
    return ApplyCommonAttribute(name, value);
}

void SWindow::SetLayoutKind(const QString& kind)
{
    // Trimmed and lower-cased: "vbox" builds a LinearLayout with true, "hbox" and "linearlayout"
    // with false, and any other value, empty included, falls back to SouiLayout.
    QString k = kind.trimmed().toLower();
    if (k == u"vbox" || k == u"hbox")
        layout_ = std::make_unique<LinearLayout>(k == u"vbox");
    else if (k == u"linearlayout")
        layout_ = std::make_unique<LinearLayout>(false);
    else
        layout_ = std::make_unique<SouiLayout>();
    // Children already present take the new layout's linear flag, so their layout parameters agree
    // with the layout just chosen.
    for (SWindow* child : children_)
        child->layoutParam_.parentIsLinear = layout_->IsLinear();
}

namespace {

// Maps the part of the name after the base to a state slot: "colorText" gives 0, "colorTextHover"
// 1, "fontPush" 2, "fontDisable" 3, any other suffix -1. The slots match the four entries of
// colorText_ and font_.
int StateOfSuffix(const QString& name, const QString& base)
{
    QString suffix = name.mid(base.size());
    if (suffix.isEmpty())
        return 0;
    if (suffix == u"Hover")
        return 1;
    if (suffix == u"Push")
        return 2;
    if (suffix == u"Disable")
        return 3;
    return -1;
}

} // namespace

bool SWindow::ApplyCommonAttribute(const QString& name, const QString& value)
{
    if (name == u"name") {
        SetName(value);
        return true;
    }
    if (name == u"id") {
        id_ = attr::ParseInt(value);
        return true;
    }
    if (name == u"text") {
        // The value is resolved first and then unescaped; OnTextChanged lets a subclass react to
        // the new text.
        text_ = attr::UnescapeText(ResolveString(value));
        OnTextChanged();
        return true;
    }
    if (name == u"tip") {
        setToolTip(ResolveString(value));
        return true;
    }
    if (name == u"skin") {
        skin_ = LookupSkin(value);
        return true;
    }
    if (name == u"ncskin") {
        ncSkin_ = LookupSkin(value);
        return true;
    }
    if (name == u"colorBkgnd") {
        colorBkgnd_ = ResolveColor(value);
        return true;
    }
    if (name == u"colorBorder") {
        colorBorder_ = ResolveColor(value);
        return true;
    }
    // A name such as "colorTextFoo" has an unknown suffix, so it is reported as unhandled rather
    // than written to any slot.
    if (name.startsWith(u"colorText")) {
        int s = StateOfSuffix(name, QStringLiteral("colorText"));
        if (s < 0)
            return false;
        colorText_[static_cast<size_t>(s)] = ResolveColor(value);
        return true;
    }
    if (name.startsWith(u"font")) {
        int s = StateOfSuffix(name, QStringLiteral("font"));
        if (s < 0)
            return false;
        SApplication* app = SApplication::getSingletonPtr();
        // Without an application object the font is parsed on top of a default QFont.
        QFont base = app ? app->GetUiDef().DefaultFont() : QFont();
        font_[static_cast<size_t>(s)] = attr::ParseFont(value, base);
        return true;
    }
    // "inset" sets the padding, just as "padding" does. A value that does not parse leaves the
    // margins as they were but still counts as handled.
    if (name == u"margin" || name == u"padding" || name == u"inset") {
        if (auto m = attr::ParseMargins(value))
            (name == u"margin" ? margin_ : padding_) = *m;
        return true;
    }
    if (name == u"margin-x" || name == u"margin-y") {
        int n = ResolveLength(value).value_or(0);
        if (name == u"margin-x") {
            margin_.setLeft(n);
            margin_.setRight(n);
        } else {
            margin_.setTop(n);
            margin_.setBottom(n);
        }
        return true;
    }
    // Both prefixes are eight characters long, so mid(8) turns "padding-left" and "padding_left"
    // into "left"; an unknown side is unhandled.
    if (name.startsWith(u"padding_") || name.startsWith(u"padding-")) {
        int n = ResolveLength(value).value_or(0);
        QString side = name.mid(8);
        if (side == u"left")
            padding_.setLeft(n);
        else if (side == u"top")
            padding_.setTop(n);
        else if (side == u"right")
            padding_.setRight(n);
        else if (side == u"bottom")
            padding_.setBottom(n);
        else
            return false;
        return true;
    }
    if (name == u"align") {
        QString v = value.trimmed().toLower();
        // Any value other than center or right means left, and the vertical bits are kept:
        // valign="top" then align="right" gives AlignRight | AlignTop.
        Qt::Alignment h = v == u"center" ? Qt::AlignHCenter : v == u"right" ? Qt::AlignRight : Qt::AlignLeft;
        align_ = (align_ & Qt::AlignVertical_Mask) | h;
        return true;
    }
    if (name == u"valign") {
        QString v = value.trimmed().toLower();
        Qt::Alignment vert = v == u"top" ? Qt::AlignTop : v == u"bottom" ? Qt::AlignBottom : Qt::AlignVCenter;
        align_ = (align_ & Qt::AlignHorizontal_Mask) | vert;
        return true;
    }
    if (name == u"textMode") {
        // textMode replaces the whole alignment and the line flags at once, so align or valign
        // must come after it to adjust the result.
        attr::TextFormat f = attr::TextModeToFormat(attr::ParseInt(value));
        align_ = f.align;
        singleLine_ = f.singleLine;
        wordBreak_ = f.wordBreak;
        ellipsis_ = f.ellipsis;
        return true;
    }
    if (name == u"dotted") {
        ellipsis_ = attr::ParseBool(value);
        return true;
    }
    if (name == u"multiLines") {
        multiLines_ = attr::ParseBool(value);
        // multiLines also clears singleLine_; wordBreak stays separate.
        singleLine_ = !multiLines_;
        return true;
    }
    if (name == u"wordBreak") {
        wordBreak_ = attr::ParseBool(value);
        return true;
    }
    if (name == u"interHeight") {
        // An unresolvable value falls back to the 5-pixel default gap.
        lineGap_ = ResolveLength(value).value_or(5);
        return true;
    }
    if (name == u"maxWidth") {
        // -1 means no limit; only a positive maxWidth_ caps the measured width.
        maxWidth_ = ResolveLength(value).value_or(-1);
        return true;
    }
    if (name == u"show" || name == u"visible") {
        visible_ = attr::ParseBool(value);
        // "display" below only records its flag for layout and does not hide the widget; "show"
        // and "visible" change both the flag and the widget's visibility.
        QWidget::setVisible(visible_);
        return true;
    }
    if (name == u"display") {
        display_ = attr::ParseBool(value);
        return true;
    }
    if (name == u"float") {
        float_ = attr::ParseBool(value);
        return true;
    }
    if (name == u"enable") {
        setEnabled(attr::ParseBool(value));
        return true;
    }
    // "disable" is the inverse of "enable"; whichever comes later in the element wins.
    if (name == u"disable") {
        setEnabled(!attr::ParseBool(value));
        return true;
    }
    if (name == u"checked") {
        SetCheck(attr::ParseBool(value));
        return true;
    }
    if (name == u"cursor") {
        // Only "hand", "arrow" and empty change the cursor; other values are accepted and ignored.
        QString v = value.trimmed().toLower();
        if (v == u"hand")
            setCursor(Qt::PointingHandCursor);
        else if (v == u"arrow" || v.isEmpty())
            unsetCursor();
        return true;
    }
    if (name == u"msgTransparent") {
        SetMsgTransparent(attr::ParseBool(value));
        return true;
    }
    if (name == u"focusable") {
        setFocusPolicy(attr::ParseBool(value) ? Qt::StrongFocus : Qt::NoFocus);
        return true;
    }
    if (name == u"layout") {
        SetLayoutKind(value);
        return true;
    }
    // Layout-specific names reach the layout in place when they arrive, so they take effect only
    // if they follow the "layout" attribute.
    if (layout_ && layout_->SetAttribute(name, value))
        return true;
    // Render hints and keyboard options that change nothing drawn here.
    if (name == u"cache" || name == u"alpha" || name == u"wantTab" || name == u"trackMouseEvent"
        || name == u"sendWheel2Hover" || name == u"class")
        return true;
    // False marks an attribute this window does not know.
    return false;
}
