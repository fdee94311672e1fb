#pragma once

#include <QLineEdit>

#include "Window.h"

// The line editor inside an "edit": transparent, drawing the cue text itself (only
// while empty and unfocused), with the toolkit's edit menu.
class SCueLineEdit final : public QLineEdit {
public:
    explicit SCueLineEdit(QWidget* parent) : QLineEdit(parent) {}
    void SetCue(const QString& text, const QColor& color);
    const QString& GetCue() const { return cue_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString cue_;
    QColor cueColor_ = QColor(0xcc, 0xcc, 0xcc);
};

// "edit": one line of input, left-aligned and vertically centred in its padded area;
// cueText is the placeholder, password="1" masks with passwordChar.
class SEdit final : public SWindow {
    SOUI_CLASS_NAME(SEdit, SWindow, "edit")

public:
    SEdit();
    QLineEdit* GetLineEdit() const { return edit_; }
    QString GetCueText() const { return edit_->GetCue(); }
    bool IsPassword() const { return edit_->echoMode() == QLineEdit::Password; }

protected:
    bool OnAttribute(const QString& name, const QString& value, bool loading) override;
    QString GetText() const override { return edit_->text(); }
    void OnTextChanged() override;
    void DrawContent(QPainter&) override {}
    void UpdateChildrenPosition() override;
    QSize MeasureContent(int innerWidth, int innerHeight) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyLook();

    SCueLineEdit* edit_;
    QString cueText_;
    QColor cueColor_ = QColor(0xcc, 0xcc, 0xcc);
    QChar passwordChar_ = u'*';
};
