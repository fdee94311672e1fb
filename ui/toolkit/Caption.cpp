/*
 * Lets a caption area drag and maximise its host window. A left press starts the move at the
 * cursor's screen position, moves with the button held follow the cursor, and a left double click
 * toggles maximise.
 */
#include "Caption.h"

#include <QMouseEvent>

#include "HostWnd.h"

void SCaption::mousePressEvent(QMouseEvent* event)
{
    SWindow::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        if (SHostWnd* host = GetHost())
            host->StartMove(event->globalPosition().toPoint());
    }
}

void SCaption::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        if (SHostWnd* host = GetHost())
            host->MoveTo(event->globalPosition().toPoint());
    }
    event->accept();
}

void SCaption::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (SHostWnd* host = GetHost())
            host->ToggleMaximize();
    }
    event->accept();
}
