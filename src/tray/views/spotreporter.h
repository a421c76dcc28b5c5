#pragma once

#include "model/geometry.h"
#include "tray/controller/traytypes.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

class TrayController;

// Keeps the controller's hit spots in step with a scene's elements: each
// element key reports under an owner made once for that key, the frame it can
// be seen in (cut to its scroller's viewport); a null or empty frame, or an
// element gone from the scene, withdraws. A key that comes back later, or an
// element rebuilt under a new key, reports under a new owner.
class SpotReporter
{
public:
    struct Entry
    {
        QString key;
        TraySpot spot;
        QRectF visible; // null or empty: not to be hit
    };

    explicit SpotReporter(TrayController &controller);
    // Withdraws every report.
    ~SpotReporter();
    SpotReporter(const SpotReporter &) = delete;
    SpotReporter &operator=(const SpotReporter &) = delete;

    // The scene's elements with spots, all of them: keys missing here are gone.
    void update(const QList<Entry> &entries);
    [[nodiscard]] std::optional<QUuid> owner(const QString &key) const;

private:
    struct Reported
    {
        QUuid owner;
        TraySpot spot;
        std::optional<Rect> frame; // none while withdrawn
    };

    QPointer<TrayController> m_controller;
    QHash<QString, Reported> m_reported;
};

// The part of `frame` inside `clip`; the whole frame without a clip. Null
// when nothing of it can be seen.
[[nodiscard]] QRectF visiblePart(const QRectF &frame, const std::optional<QRectF> &clip);
