#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

// The desktop around the application.
class Workspace : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The desktop's "reduce motion" wish (animations off), else false.
    [[nodiscard]] virtual bool reduceMotion() const = 0;
    // The system's alert sound.
    virtual void beep() = 0;
    // Opens a URL or a folder with the desktop's handler; false when none took it.
    virtual bool openUrl(const QUrl &url) = 0;
    // Bytes free for this user on the volume holding `path`; absent when unknown.
    [[nodiscard]] virtual std::optional<std::int64_t> freeDiskSpace(const QString &path) const = 0;
};
