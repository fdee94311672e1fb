#include "NotifyTimer.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

QtNotifyTimer::QtNotifyTimer() : context_(std::make_unique<QObject>())
{
}

QtNotifyTimer::~QtNotifyTimer() = default;

void QtNotifyTimer::Arm(int periodMs)
{
    QObject* context = context_.get();
    // Queued to the object's thread (the UI thread); a call still queued when the timer
    // goes is dropped with its object.
    QMetaObject::invokeMethod(
        context,
        [context, periodMs] {
            QTimer::singleShot(periodMs, context, [] {
                if (SNotifyCenter* center = SNotifyCenter::getSingletonPtr())
                    center->OnTimer();
            });
        },
        Qt::QueuedConnection);
}

std::unique_ptr<INotifyTimer> CreateNotifyTimer()
{
    return std::make_unique<QtNotifyTimer>();
}
