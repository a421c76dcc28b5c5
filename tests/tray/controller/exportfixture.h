#pragma once

#include "trayfixture.h"

#include "export/imageencoder.h"
#include "support/readfile.h"

#include "../../windows/printers.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

namespace exportfixture {

using namespace trayfixture;

// 2025-01-31 14:05:09 on this machine's clock.
[[nodiscard]] inline QDateTime localTime()
{
    return QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9), QTimeZone::systemTimeZone());
}

// The default pattern's name of a capture taken then from "Editor".
inline const QString kName = QStringLiteral("tobrinel 2025-01-31 at 14.05.09 Editor");

// A tray controller over a loaded tray folder of real captures, each a real
// PNG filed through the store; copies go to a cache folder of the test's own.
class ExportTest : public TrayTest
{
protected:
    ExportTest() : m_oldCache(qgetenv("XDG_CACHE_HOME"))
    {
        qputenv("XDG_CACHE_HOME", cache().toUtf8());
        model.settings().setSaveFolderPath(saveFolder());
        testsupport::waitFor(model.load());
    }
    ~ExportTest() override { qputenv("XDG_CACHE_HOME", m_oldCache); }

    [[nodiscard]] QString cache() const { return dir.file(QStringLiteral("cache")); }
    [[nodiscard]] QString saveFolder() const { return dir.file(QStringLiteral("Pictures/Shots")); }

    // Files a 40 × 30 pixel capture and publishes the tray.
    QUuid file(double scale = 1, CaptureDestination destination = CaptureDestination::batch(false),
               QDateTime takenAt = localTime(), const QColor &color = Qt::green)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(color);
        const CaptureRecord record = CaptureRecord::make(QUuid::createUuid(), takenAt.toUTC(), CaptureMode::area,
                                                         40, 30, scale, QStringLiteral("Editor"),
                                                         CaptureStatus::new_);
        const auto filed = testsupport::waitFor(model.store().add(
            *ImageEncoder::encode(image, ImageFormat::png, scale, 0.9), record, destination, 1800, false));
        EXPECT_TRUE(filed.ok());
        if (filed.ok())
            model.publish(*filed);
        return record.id;
    }

    // The capture's record as stored in its "capture.json".
    [[nodiscard]] QJsonObject storedRecord(const QUuid &id)
    {
        return testsupport::readJsonObject(QFileInfo(model.store().imageURL(id)).path()
                                           + QStringLiteral("/capture.json"));
    }

    void advance(Duration d) { platform->virtualClock().advance(d); }

private:
    QByteArray m_oldCache;
};

} // namespace exportfixture
