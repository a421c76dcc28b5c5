#pragma once

#include "app/appmodel.h"
#include "export/imageencoder.h"
#include "platform/virtual/virtualclock.h"
#include "platform/virtual/virtualplatform.h"
#include "review/editor/reviewcontroller.h"
#include "store/storefixtures.h"
#include "support/coro.h"
#include "support/tempdir.h"

#include "recordingtraylink.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace testsupport {

// The virtual platform's one display, main, with `frame` and `workArea`.
inline PlatformDisplay virtualDisplay(Rect frame, Rect workArea)
{
    PlatformDisplay d;
    d.id = 1;
    d.name = QStringLiteral("virtual-1");
    d.frame = frame;
    d.isMain = true;
    d.workArea = workArea;
    return d;
}

// A review controller over a real settings file and tray folder in a fresh
// temporary folder, a virtual platform, store file operations that can be
// made to fail, and a recording tray link.
struct ReviewFixture
{
    TempDir dir;
    VirtualPlatform platform;
    RecordingTrayLink link;
    std::shared_ptr<storefixtures::FlakyFiles> files = std::make_shared<storefixtures::FlakyFiles>();
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ReviewController> controller;
    int filed = 0;

    ReviewFixture() { open(); }
    ~ReviewFixture() { settle(); }

    [[nodiscard]] QString settingsPath() const { return dir.file(QStringLiteral("settings.json")); }
    [[nodiscard]] QString trayFolder() const { return dir.file(QStringLiteral("tobrinel")); }
    [[nodiscard]] QString captureFolder(const QUuid &id) const
    {
        return trayFolder() + QStringLiteral("/captures/") + json::uuidText(id);
    }
    [[nodiscard]] QString recordPath(const QUuid &id) const { return captureFolder(id) + QStringLiteral("/capture.json"); }

    // A new model and controller over the same files, as at the next launch.
    void open()
    {
        settle();
        controller.reset();
        model.reset();
        model = std::make_unique<AppModel>(platform, SettingsStore::open(settingsPath()), trayFolder(), nullptr,
                                           files);
        testsupport::waitFor(model->load());
        controller = std::make_unique<ReviewController>(*model, link, nullptr, files);
    }

    // Files a capture of `size` pixels filled with `fill`, in the current
    // batch or as a quick shot, with `annotations` stored when given.
    QUuid file(QSize size = {400, 300}, double scale = 1, std::optional<Annotations> annotations = std::nullopt,
               bool quickShot = false, QColor fill = Qt::white)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(fill);
        const QUuid id = QUuid::createUuid();
        ++filed;
        const CaptureRecord record = CaptureRecord::make(
            id, QDateTime::fromSecsSinceEpoch(1700000000 + filed, Qt::UTC), CaptureMode::area, size.width(),
            size.height(), scale, std::nullopt, CaptureStatus::new_);
        auto added = testsupport::waitFor(model->store().add(
            *ImageEncoder::encode(image, ImageFormat::png, 1, 0.9), record,
            quickShot ? CaptureDestination::quickShot() : CaptureDestination::batch(false), 1800, false));
        EXPECT_TRUE(added.ok());
        if (added.ok())
            model->publish(*added);
        if (annotations) {
            EXPECT_TRUE(testsupport::waitFor(model->setAnnotations(*annotations, id)).ok);
        }
        return id;
    }

    // Waits until every store write the controller handed over has been answered.
    void settle()
    {
        if (controller) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return controller->pendingStoreWrites() == 0; }, 20000));
        }
    }

    // The annotations "capture.json" holds now; none when it has none.
    [[nodiscard]] std::optional<Annotations> stored(const QUuid &id) const
    {
        QFile f(recordPath(id));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        const auto record = json::decodeCaptureRecord(f.readAll());
        return record ? record->annotations : std::nullopt;
    }

    void advance(std::chrono::milliseconds by) { platform.virtualClock().advance(by); }

    // Makes the open capture's image black on its right half (white on the left).
    void blackenRightHalf()
    {
        QImage image = controller->original().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = image.width() / 2; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(0, 0, 0));
        controller->setOriginal(image);
        controller->render();
    }

    // One slot's entry as the settings file holds it now.
    [[nodiscard]] QJsonObject storedEntry(const char *slot) const
    {
        const QJsonObject all = QJsonDocument::fromJson(storefixtures::readFile(settingsPath())).object();
        return all.value("reviewTools").toObject().value("entries").toObject().value(slot).toObject();
    }
};

[[nodiscard]] inline Mark rectMark(Rect r, MarkColor color = MarkColor::red)
{
    return Mark::make(QUuid::createUuid(), Mark::Kind::Rect{r}, color, MarkWeight::large);
}

[[nodiscard]] inline Mark stepMark(Point at)
{
    return Mark::make(QUuid::createUuid(), Mark::Kind::Step{at}, MarkColor::red, MarkWeight::medium);
}

} // namespace testsupport
