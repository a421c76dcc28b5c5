#pragma once

// Trays over the virtual platform for the tray's benchmarks: an empty one, and
// one of marked captures for the export work (drags, saves).

#include "benchsupport.h"

#include "app/appmodel.h"
#include "export/imageencoder.h"
#include "platform/virtual/virtualhotkeys.h"
#include "platform/virtual/virtualplatform.h"
#include "tray/controller/traycontroller.h"

#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

namespace bench {

// A tray controller over the virtual platform and a tray folder of its own.
struct VirtualTray
{
    QTemporaryDir dir{QStringLiteral("/tmp/tobrinel-bench-XXXXXX")};
    VirtualPlatform platform;
    VirtualHotKeys hotKeys;
    AppModel model{platform, SettingsStore::inMemory(), dir.path() + QStringLiteral("/tobrinel")};
    TrayController tray{model, hotKeys};
};

// `count` 3024 × 1964 captures (the top left of capture(), at scale 2, with
// marksInside3024()), one second apart, in the current batch of a tray folder
// of its own; the cache below that folder too.
struct MarkedTray : VirtualTray
{
    QList<QUuid> ids;

    explicit MarkedTray(int count)
    {
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        QCoro::waitFor(model.load());
        const QByteArray png =
            *ImageEncoder::encode(capture().copy(0, 0, 3024, 1964), ImageFormat::png, 2, 0.9);
        const Annotations marks = marksInside3024();
        const QDateTime taken(QDate(2025, 1, 31), QTime(14, 5, 9), Qt::UTC);
        for (int i = 0; i < count; ++i) {
            const CaptureRecord record = CaptureRecord::make(QUuid::createUuid(), taken.addSecs(i), CaptureMode::area,
                                                             3024, 1964, 2, QStringLiteral("Editor"),
                                                             CaptureStatus::new_);
            auto filed = await(model.store().add(png, record, CaptureDestination::batch(false), 1800, false));
            model.publish(*filed);
            (void)await(model.setAnnotations(marks, record.id));
            ids.append(record.id);
        }
    }
};

} // namespace bench
