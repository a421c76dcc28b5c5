/*
 * Supplies repeatable captures, instants and files for tests of the tray store, and a fixture that
 * runs a store over a temporary folder. Small integers become fixed identifiers and times, so a
 * test can name a capture by number and predict its record and folder. The write helpers put files
 * on disk without going through the store, which lets a test prepare a state before a load. The
 * fixture hands one shared file layer to the stores it creates, so failure rules and counters
 * outlast a reopen.
 */
#pragma once

#include "model/capturerecord.h"
#include "store/traystore.h"
#include "support/coro.h"
#include "support/tempdir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace storefixtures {

// A negative offset gives an earlier instant, and fractions below a millisecond are cut off;
// at(3600) is 11:00 UTC on the base day.
inline QDateTime at(double seconds)
{
    static const QDateTime base(QDate(2024, 3, 1), QTime(10, 0, 0), Qt::UTC);
    return base.addMSecs(static_cast<qint64>(seconds * 1000));
}

// The number fills the last group as twelve decimal digits, so uuid(100) ends in 000000000100.
inline QUuid uuid(int n)
{
    return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

inline CaptureRecord record(int n, double seconds)
{
    return CaptureRecord::make(uuid(n), at(seconds), CaptureMode::area, 40, 30, 2.0, QStringLiteral("Editor"),
                               CaptureStatus::new_);
}

// Bytes standing for an encoded image: the store files them unchanged.
inline QByteArray png(int n = 0) { return QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray::number(n); }

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Opening a file does not create its parent folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A missing file and an empty one both come back as an empty array.
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A capture folder as the store writes it.
inline void writeCapture(const QString &root, const CaptureRecord &r, bool withImage = true,
                         const QString &folderName = {})
{
    // The name is joined as a path, so "../../real" lands beside the tray folder, not inside it.
    const QString folder =
        root + QStringLiteral("/captures/") + (folderName.isEmpty() ? json::uuidText(r.id) : folderName);
    writeFile(folder + QStringLiteral("/capture.json"), *json::encodeCaptureRecord(r));
    if (withImage)
        writeFile(folder + QStringLiteral("/original.png"), png());
}

inline void writeIndex(const QString &root, const TrayIndex &index)
{
    writeFile(root + QStringLiteral("/tray.json"), *index.encode());
}

// A failed decode is recorded as a test failure, but the test goes on with an empty index.
inline TrayIndex readIndex(const QString &root)
{
    auto r = TrayIndex::decode(readFile(root + QStringLiteral("/tray.json")));
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message.toStdString());
    return r.ok() ? *r : TrayIndex{};
}

// The real file operations, with any of them made to fail on demand, and
// writes held back (the store's thread waits in them) until released.
class FlakyFiles : public StoreFiles
{
public:
    using Rule = std::function<bool(const QString &path)>;

    void failWrites(Rule r) { set(m_write, std::move(r)); }
    void failRemovals(Rule r) { set(m_remove, std::move(r)); }
    void failMoves(Rule r) { set(m_move, std::move(r)); }
    // Writes to a path the rule names wait until releaseWrites; `held`
    // counts those waiting now.
    void holdWrites(Rule r) { set(m_hold, std::move(r)); }
    // The rule is cleared before the wake-up: a woken waiter asks it again and would go back to
    // sleep if it still matched.
    void releaseWrites()
    {
        set(m_hold, {});
        m_released.notify_all();
    }
    // Counts writes that got past both the hold and the failure rule, before the real write
    // reports its result.
    std::atomic<int> writes{0};
    std::atomic<int> held{0};

    Result<void, StoreFailure> writeAtomically(const QString &path, const QByteArray &bytes) override
    {
        {
            // Waiting gives up the mutex, so releaseWrites can take it. The block must end before
            // `hits`, which locks the same non-recursive mutex.
            std::unique_lock lock(m_mutex);
            if (m_hold && m_hold(path)) {
                ++held;
                m_released.wait(lock, [&] { return !m_hold || !m_hold(path); });
                --held;
            }
        }
        // Asked after the hold, so a failure rule set while a write is waiting still applies to
        // that write.
        if (hits(m_write, path))
            return Failure{StoreFailure{StoreError::fileSystem, path, QStringLiteral("No space left on device")}};
        ++writes;
        return StoreFiles::writeAtomically(path, bytes);
    }
    Result<void, StoreFailure> remove(const QString &path) override
    {
        if (hits(m_remove, path))
            return Failure{StoreFailure{StoreError::fileSystem, path, QStringLiteral("Device or resource busy")}};
        return StoreFiles::remove(path);
    }
    Result<void, StoreFailure> moveNoReplace(const QString &from, const QString &to) override
    {
        if (hits(m_move, from))
            return Failure{StoreFailure{StoreError::fileSystem, from, QStringLiteral("Device or resource busy")}};
        return StoreFiles::moveNoReplace(from, to);
    }

private:
    void set(Rule &slot, Rule r)
    {
        std::lock_guard lock(m_mutex);
        slot = std::move(r);
    }
    bool hits(const Rule &slot, const QString &path)
    {
        // Rules run with the mutex held, so a rule must not itself set or release rules on this
        // object.
        std::lock_guard lock(m_mutex);
        return slot && slot(path);
    }

    std::mutex m_mutex;
    std::condition_variable m_released;
    Rule m_write, m_remove, m_move, m_hold;
};

// A temporary tray folder and a store over it.
class StoreTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    [[nodiscard]] QString root() const { return m_dir.path() + QStringLiteral("/tobrinel"); }
    [[nodiscard]] QString captures() const { return root() + QStringLiteral("/captures"); }
    [[nodiscard]] QString folder(int n) const { return captures() + u'/' + json::uuidText(uuid(n)); }

    // Created on first use, so the first call after reopen builds a new store over the same
    // folder.
    TrayStore &store()
    {
        if (!m_store)
            m_store = std::make_unique<TrayStore>(root(), m_files, 0);
        return *m_store;
    }
    // Drops the store (and its lock), as when the application quits.
    void reopen() { m_store.reset(); }

    TrayLoad load(double now = 0, double idleGap = 1800)
    {
        auto r = testsupport::waitFor(store().load(at(now), idleGap));
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().description().toStdString());
        return r.ok() ? *r : TrayLoad{};
    }

    TraySnapshot add(int n, double seconds, CaptureDestination d = CaptureDestination::batch(false))
    {
        auto r = testsupport::waitFor(store().add(png(n), record(n, seconds), d, 1800, false));
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().description().toStdString());
        return r.ok() ? *r : TraySnapshot{};
    }

    // Members are destroyed in reverse order: the store goes first, while its folder still exists.
    testsupport::TempDir m_dir;
    std::shared_ptr<FlakyFiles> m_files = std::make_shared<FlakyFiles>();
    std::unique_ptr<TrayStore> m_store;
};

} // namespace storefixtures
