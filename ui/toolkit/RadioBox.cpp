/*
 * Implements two radio-button controls: one draws its own round box before the text, the other
 * relies on its skin and centres the text.
 */
#include "RadioBox.h"

#include <QPainter>

#include "Skin.h"

SRadioBox::SRadioBox()
{
    SetDefaultTextFormat(Qt::AlignLeft | Qt::AlignVCenter, true);
}

void SRadioBox::OnClick()
{
    // Clicking an already checked button changes nothing, but the base OnClick still runs, so the
    // command event fires on every click.
    if (!IsChecked()) {
        if (SWindow* parent = GetParent()) {
            for (SWindow* sibling : parent->GetChildren()) {
                if (sibling != this && sibling->IsClass(QStringLiteral("radio")) && sibling->IsChecked())
                    sibling->SetCheck(false);
            }
        }
        SetCheck(true);
    }
    SWindow::OnClick();
}

QSize SRadioBox::MeasureContent(int innerWidth, int innerHeight)
{
    QSize text = SWindow::MeasureContent(innerWidth, innerHeight);
    // The box takes 16 pixels plus a 4-pixel gap: text measuring 50 × 12 gives 70 × 16.
    return {text.width() + kBoxSize + 4, std::max(text.height(), kBoxSize)};
}

void SRadioBox::DrawContent(QPainter& painter)
{
    QRect area = GetTextRect();
    QRect box(area.left(), area.top() + (area.height() - kBoxSize) / 2, kBoxSize, kBoxSize);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x38, 0x5e, 0x8b));
    painter.setBrush(Qt::white);
    painter.drawEllipse(box.adjusted(1, 1, -1, -1));
    if (IsChecked()) {
        painter.setBrush(QColor(0x38, 0x5e, 0x8b));
        // Inset by 5 on each side, the dot is 6 × 6 inside the 16-pixel box.
        painter.drawEllipse(box.adjusted(5, 5, -5, -5));
    }
    painter.restore();
    DrawText(painter, area.adjusted(kBoxSize + 4, 0, 0, 0), GetText(), GetStateIndex());
}

SRadioBox2::SRadioBox2()
{
    SetDefaultTextFormat(Qt::AlignHCenter | Qt::AlignVCenter, true);
}

QSize SRadioBox2::MeasureContent(int innerWidth, int innerHeight)
{
    QSize size = SWindow::MeasureContent(innerWidth, innerHeight);
    // The control grows to at least one skin frame, so the frame fits even when the text is small.
    if (GetSkin())
        size = size.expandedTo(GetSkin()->GetSkinSize());
    return size;
}

void SRadioBox2::DrawContent(QPainter& painter)
{
    // The skin is the background (drawn by state); only the text remains.
    SWindow::DrawContent(painter);
}
