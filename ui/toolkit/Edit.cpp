/*
 * The edit control wraps a transparent QLineEdit child that takes the typing. Attributes are
 * applied to that child. ApplyLook pushes font, alignment, colour and password character onto it
 * again after look-related attributes, layout and enable changes. The child draws its cue over its
 * normal paint and builds its context menu from the system edit menu document.
 */
#include "Edit.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QIntValidator>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <pugixml.hpp>

#include "Application.h"
#include "AttrParse.h"
#include "TextLayout.h"

void SCueLineEdit::SetCue(const QString& text, const QColor& color)
{
    cue_ = text;
    cueColor_ = color;
    update();
}

void SCueLineEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (!text().isEmpty() || hasFocus() || cue_.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(cueColor_);
    painter.setFont(font());
    QRect area = rect().marginsRemoved(textMargins());
    // The cue is drawn 2 px in from the text margins, on one line, with the field's own alignment.
    painter.drawText(area.adjusted(2, 0, 0, 0), static_cast<int>(alignment() | Qt::TextSingleLine), cue_);
}

void SCueLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Everything is selected when the field takes the focus.
    QTimer::singleShot(0, this, [this] { selectAll(); });
}

void SCueLineEdit::contextMenuEvent(QContextMenuEvent* event)
{
    SApplication* app = SApplication::getSingletonPtr();
    QByteArray doc = app ? app->GetSystemEditMenu() : QByteArray();
    pugi::xml_document xml;
    // When there is no application, the document is empty, or it fails to parse, the stock
    // QLineEdit menu is shown instead.
    if (doc.isEmpty() || !xml.load_buffer(doc.constData(), static_cast<size_t>(doc.size()))) {
        QLineEdit::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    // Each "sep" element is a separator. Every other element is an item labelled by its text and
    // identified by its id attribute: 1 cut, 2 copy, 3 paste, 4 delete, 5 select all. Cut and
    // delete need a selection, a writable field and normal echo; copy needs a selection and normal
    // echo; paste needs a writable field.
    for (pugi::xml_node item : xml.document_element().children()) {
        if (QString::fromUtf8(item.name()) == u"sep") {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromUtf8(item.text().get()));
        int id = item.attribute("id").as_int();
        action->setData(id);
        bool hasSelection = hasSelectedText();
        bool writable = !isReadOnly();
        if (id == 1 || id == 4)
            action->setEnabled(hasSelection && writable && echoMode() == Normal);
        else if (id == 2)
            action->setEnabled(hasSelection && echoMode() == Normal);
        else if (id == 3)
            action->setEnabled(writable);
    }
    QAction* chosen = menu.exec(event->globalPos());
    if (!chosen)
        return;
    // An item whose id is missing or unknown does nothing.
    switch (chosen->data().toInt()) {
    case 1: cut(); break;
    case 2: copy(); break;
    case 3: paste(); break;
    case 4: del(); break;
    case 5: selectAll(); break;
    default: break;
    }
}

SEdit::SEdit() : edit_(new SCueLineEdit(this))
{
    SetDefaultTextFormat(Qt::AlignLeft | Qt::AlignVCenter, true);
    setFocusPolicy(Qt::StrongFocus);
    // Focus given to the control passes on to the editor.
    setFocusProxy(edit_);
    // What is typed never goes into a tooltip (the password least of all).
    elideTip_ = false;
    edit_->setFrame(false);
    edit_->setAutoFillBackground(false);
    edit_->setAttribute(Qt::WA_NoSystemBackground);
    ApplyLook();
}

bool SEdit::OnAttribute(const QString& name, const QString& value, bool loading)
{
    if (name == u"text") {
        edit_->setText(attr::UnescapeText(ResolveString(value)));
        return true;
    }
    if (name == u"cueText") {
        cueText_ = ResolveString(value);
        edit_->SetCue(cueText_, cueColor_);
        return true;
    }
    if (name == u"cueColor") {
        if (auto c = ResolveColor(value))
            cueColor_ = *c;
        edit_->SetCue(cueText_, cueColor_);
        return true;
    }
    if (name == u"password") {
        edit_->setEchoMode(attr::ParseBool(value) ? QLineEdit::Password : QLineEdit::Normal);
        ApplyLook();
        return true;
    }
    if (name == u"passwordChar") {
        if (!value.isEmpty())
            passwordChar_ = value[0];
        ApplyLook();
        return true;
    }
    if (name == u"readOnly") {
        edit_->setReadOnly(attr::ParseBool(value));
        return true;
    }
    if (name == u"number") {
        // The validator is parented to the editor, which owns it.
        edit_->setValidator(attr::ParseBool(value) ? new QIntValidator(edit_) : nullptr);
        return true;
    }
    if (name == u"maxBuf") {
        int n = attr::ParseInt(value);
        // Zero or a negative value gives 32767.
        edit_->setMaxLength(n > 0 ? n : 32767);
        return true;
    }
    bool handled = SWindow::OnAttribute(name, value, loading);
    // These attributes are handled by the base first, and ApplyLook then reads the result back
    // into the editor.
    if (name.startsWith(u"colorText") || name.startsWith(u"font") || name == u"align")
        ApplyLook();
    return handled;
}

void SEdit::ApplyLook()
{
    edit_->setFont(GetTextFont(0));
    // Only the horizontal alignment is taken; the editor is always centred vertically.
    edit_->setAlignment((align_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    // Text colour uses state 0 when enabled and state 3 when disabled. It goes into the style
    // sheet, with the password character written as its code point.
    QColor text = GetTextColor(isEnabled() ? 0 : 3);
    edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; "
                                        "lineedit-password-character: %2; }")
                             .arg(text.name(QColor::HexArgb))
                             .arg(passwordChar_.unicode()));
}

void SEdit::OnTextChanged()
{
    // A text set through the window's text goes into the editor.
    if (edit_->text() != text_)
        edit_->setText(text_);
}

void SEdit::UpdateChildrenPosition()
{
    // The editor fills the area left for children.
    edit_->setGeometry(GetChildrenLayoutRect());
    ApplyLook();
    SWindow::UpdateChildrenPosition();
}

QSize SEdit::MeasureContent(int, int)
{
    // The size allows ten average characters on one text line, whatever space is offered.
    QFontMetrics fm(GetTextFont(0));
    return {fm.averageCharWidth() * 10, TextLineHeight(GetTextFont(0))};
}

void SEdit::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        ApplyLook();
    SWindow::changeEvent(event);
}
