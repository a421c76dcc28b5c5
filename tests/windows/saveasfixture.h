#pragma once

#include "app/appmodel.h"
#include "export/imageencoder.h"
#include "platform/virtual/virtualplatform.h"
#include "support/coro.h"
#include "support/spinuntil.h"
#include "support/tempdir.h"
#include "support/virtualdesktop.h"
#include "windows/existingnames.h"
#include "windows/saveascontroller.h"
#include "windows/saveashost.h"
#include "windows/saveaswindow.h"

#include "../store/storefixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace saveasfixture {

// The tray as far as save-as sees it: batches set by the test, the real
// model's settings and store, and a record of what it was asked to do.
class FakeHost : public SaveAsHost
{
public:
    explicit FakeHost(AppModel &model) : m_model(model) {}

    QList<Batch> batches;
    QHash<QUuid, QImage> thumbnails;
    QList<QUuid> thumbnailsAsked;
    QList<QStringList> revealed;
    QList<SaveAsFeedback> feedbacks;
    int settingsOpened = 0;

    [[nodiscard]] AppModel &model() const override { return m_model; }
    [[nodiscard]] std::optional<Batch> batchContaining(const QUuid &capture) const override
    {
        for (const Batch &b : batches)
            if (b.captureIDs.contains(capture))
                return b;
        return std::nullopt;
    }
    [[nodiscard]] std::optional<Batch> batchByID(const QUuid &id) const override
    {
        for (const Batch &b : batches)
            if (b.id == id)
                return b;
        return std::nullopt;
    }
    [[nodiscard]] QSet<QString> namesInSaveFolder() const override
    {
        return existingNames(m_model.settings().saveFolderPath());
    }
    void revealInFinder(const QStringList &paths) override { revealed.append(paths); }
    [[nodiscard]] std::optional<QImage> thumbnail(const QUuid &capture, const CaptureThumb::Use &,
                                                  const QWidget *) override
    {
        thumbnailsAsked.append(capture);
        const auto it = thumbnails.constFind(capture);
        return it == thumbnails.cend() ? std::nullopt : std::optional(*it);
    }
    void releaseThumbnails(const QWidget *) override {}
    void showFeedback(const SaveAsFeedback &feedback) override { feedbacks.append(feedback); }
    void openSettings() override { ++settingsOpened; }

private:
    AppModel &m_model;
};

// A save-as controller over a real model and tray folder on a virtual
// desktop, its save folder a fresh empty one.
class SaveAsTest : public testing::Test
{
protected:
    SaveAsTest()
    {
        QDir().mkpath(saveFolder());
        model.settings().setSaveFolderPath(saveFolder());
        testsupport::waitFor(model.load());
    }
    ~SaveAsTest() override
    {
        if (SaveAsWindow *w = controller.window())
            w->hide();
        // No store task may wake after the model has gone.
        for (int i = 0; i < 2; ++i)
            (void)testsupport::waitFor(model.pruneExpiredQuickShots());
    }

    [[nodiscard]] QString saveFolder() const { return dir.file(QStringLiteral("Pictures/Tobrinel")); }
    [[nodiscard]] QString settingsPath() const { return dir.file(QStringLiteral("settings.json")); }
    [[nodiscard]] QJsonObject storedSettings() const
    {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    [[nodiscard]] VirtualWorkspace &workspace() const { return platform->virtualWorkspace(); }

    // Files a capture of a plain colour (real PNG, `scale` pixels a point)
    // and publishes the tray.
    QUuid file(double scale = 1, QSize points = {40, 30}, const QColor &color = Qt::green)
    {
        QImage image(int(points.width() * scale), int(points.height() * scale), QImage::Format_RGB32);
        image.fill(color);
        const CaptureRecord record = CaptureRecord::make(
            QUuid::createUuid(), QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9), QTimeZone::utc()), CaptureMode::area,
            points.width(), points.height(), scale, QStringLiteral("Editor"), CaptureStatus::new_);
        const auto filed = testsupport::waitFor(model.store().add(
            *ImageEncoder::encode(image, ImageFormat::png, scale, 0.9), record, CaptureDestination::batch(false),
            1800, false));
        EXPECT_TRUE(filed.ok());
        if (filed.ok())
            model.publish(*filed);
        return record.id;
    }
    QList<QUuid> files(int n, double scale = 1)
    {
        QList<QUuid> out;
        for (int i = 0; i < n; ++i)
            out.append(file(scale));
        return out;
    }
    // A user-started batch of these captures as the host knows it.
    Batch &batch(const QList<QUuid> &captures, std::optional<QString> name = QStringLiteral("Sprint Review"))
    {
        Batch b(QUuid::createUuid(), std::move(name), QDateTime(QDate(2025, 1, 31), QTime(9, 0), QTimeZone::utc()),
                true);
        b.captureIDs = captures;
        host.batches.append(b);
        return host.batches.last();
    }
    // Writes a file into a folder.
    static void touch(const QString &path, const QByteArray &bytes = "KEEP")
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Runs the event loop until the condition holds (10 s at most).
    [[nodiscard]] static bool eventually(const std::function<bool()> &done)
    {
        return testsupport::spinUntil(done);
    }

    testsupport::TempDir dir;
    std::unique_ptr<VirtualPlatform> platform = testsupport::makeVirtualPlatform({{Rect{0, 0, 1440, 900}}});
    // The store's real file operations, any of which a test may make fail.
    std::shared_ptr<storefixtures::FlakyFiles> storeFiles = std::make_shared<storefixtures::FlakyFiles>();
    AppModel model{*platform, SettingsStore::open(settingsPath()), dir.file(QStringLiteral("tobrinel")), nullptr,
                   storeFiles};
    FakeHost host{model};
    SaveAsController controller{host};
};

} // namespace saveasfixture
