#pragma once

#include <QCoreApplication>
#include <QThread>

// Drawing and the interface kit's caches belong to the main thread.
inline bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
#define UI_ASSERT_MAIN_THREAD() Q_ASSERT_X(isMainThread(), Q_FUNC_INFO, "called off the main thread")
