#pragma once

#include <QObject>
#include <QString>

// In-process notices for code that does not observe AppSettings, on one
// process-wide object. A notice carries no object and no details.
class Notices : public QObject
{
    Q_OBJECT

public:
    // "tobrinel.captureVisibility": the `showInCaptures` setting was assigned
    // (also to the value it had); windows re-check whether they are capturable.
    static inline const QString captureVisibility = QStringLiteral("tobrinel.captureVisibility");

    [[nodiscard]] static Notices &instance();

    // Emits posted(name) and, for a known name, its own signal.
    void post(const QString &name);

signals:
    void posted(const QString &name);
    void captureVisibilityPosted();

private:
    Notices() = default;
};
