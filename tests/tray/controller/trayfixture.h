#pragma once

#include "app/appmodel.h"
#include "platform/virtual/virtualhotkeys.h"
#include "store/traysnapshot.h"
#include "support/coro.h"
#include "support/spinuntil.h"
#include "support/tempdir.h"
#include "support/virtualdesktop.h"
#include "tray/controller/traycontroller.h"

#include "../../store/storefixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <initializer_list>
#include <memory>

namespace trayfixture {

using storefixtures::at;
using storefixtures::uuid;

// Capture n was taken n minutes after the fixtures' base time.
[[nodiscard]] inline QDateTime taken(int n) { return at(n * 60.0); }

// A batch (id 1000 + n) of captures filed oldest first.
[[nodiscard]] inline Batch batch(int n, std::initializer_list<int> captures, bool byUser = false)
{
    QList<QUuid> ids;
    int last = 0;
    for (int c : captures) {
        ids.append(uuid(c));
        last = c;
    }
    Batch b(uuid(1000 + n), std::nullopt, captures.size() ? taken(*captures.begin()) : at(0), byUser);
    b.captureIDs = ids;
    if (captures.size())
        b.lastCaptureAt = taken(last);
    return b;
}

// A display whose top panel is `bar` points deep, with a camera notch when given.
[[nodiscard]] inline PlatformDisplay topDisplay(std::uint32_t id, Rect frame, double bar,
                                                std::optional<Size> notch = std::nullopt)
{
    PlatformDisplay d = testsupport::makeDisplay(id, frame, 1, id == 1);
    d.workArea = Rect(frame.minX(), frame.minY() + bar, frame.width(), frame.height() - bar);
    d.notchSize = notch;
    return d;
}

[[nodiscard]] inline QList<QUuid> ids(std::initializer_list<int> captures)
{
    QList<QUuid> out;
    for (int c : captures)
        out.append(uuid(c));
    return out;
}

[[nodiscard]] inline QSet<QUuid> idSet(std::initializer_list<int> captures)
{
    const QList<QUuid> l = ids(captures);
    return QSet<QUuid>(l.cbegin(), l.cend());
}

// A tray controller over a real AppModel on a virtual desktop, its tray
// folder a fresh temporary one.
class TrayTest : public testing::Test
{
protected:
    TrayTest() { platform->virtualClock().setWallTime(at(3600)); }
    // No store task may wake after the model has gone.
    ~TrayTest() override { settle(); }

    // The store works in order: once a later call is back, the ones before
    // have finished too, but their completions may still wait in the event
    // queue (a store call that is done before it is awaited returns without
    // running the loop), so they are delivered here. The second round covers
    // what those completions asked of the store in turn.
    void settle()
    {
        for (int i = 0; i < 2; ++i) {
            (void)testsupport::waitFor(model.pruneExpiredQuickShots());
            QCoreApplication::sendPostedEvents();
        }
    }

    // Runs the event loop until the condition holds (10 s at most).
    [[nodiscard]] static bool eventually(const std::function<bool()> &done)
    {
        return testsupport::spinUntil(done);
    }

    [[nodiscard]] QString root() const { return dir.path() + QStringLiteral("/tobrinel"); }

    TrayController &tray()
    {
        if (!m_tray)
            m_tray = std::make_unique<TrayController>(model, hotKeys);
        return *m_tray;
    }

    // The controller let go and made anew, as a relaunch finds it: nothing
    // of the last one's kept in memory.
    TrayController &trayAfresh()
    {
        m_tray.reset();
        return tray();
    }

    // Publishes an index with a record for every capture in it.
    void publish(const TrayIndex &index)
    {
        TraySnapshot snapshot;
        snapshot.index = index;
        for (const QUuid &id : index.allCaptureIDs()) {
            CaptureRecord r = storefixtures::record(0, 0);
            r.id = id;
            snapshot.captures.insert(id, r);
        }
        model.publish(snapshot);
    }

    // The tray folder on disk, then loaded.
    void load(const TrayIndex &index)
    {
        for (const QUuid &id : index.allCaptureIDs()) {
            CaptureRecord r = storefixtures::record(0, 0);
            r.id = id;
            storefixtures::writeCapture(root(), r);
        }
        storefixtures::writeIndex(root(), index);
        testsupport::waitFor(model.load());
        ASSERT_FALSE(model.lastError());
    }

    testsupport::TempDir dir;
    std::unique_ptr<VirtualPlatform> platform = testsupport::makeVirtualPlatform({{{0, 0, 1440, 900}}});
    VirtualHotKeys hotKeys;
    // The store's real file operations, any of which a test may make fail.
    std::shared_ptr<storefixtures::FlakyFiles> files = std::make_shared<storefixtures::FlakyFiles>();
    AppModel model{*platform, SettingsStore::inMemory(), root(), nullptr, files};

private:
    std::unique_ptr<TrayController> m_tray;
};

} // namespace trayfixture
