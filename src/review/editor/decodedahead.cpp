/*
 * Keeps a short list of pictures, newest first, each either still decoding or ready. An expected
 * picture is queued on a pool of one thread, one already read is entered ready, and handing one
 * out checks its path, marks and file identity again. The list belongs to the main thread: the
 * worker gets its own copy of the path and a shared flag, so an entry can be removed while its
 * decode still runs. Clearing the flag makes a decode that has not begun return empty.
 */
#include "review/editor/decodedahead.h"

#include "export/imagereading.h"
#include "ui/mainthread.h"

#include <QFile>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Starts at the info level, so the debug message about a failed decode appears only when this
// category's debug output is switched on.
Q_LOGGING_CATEGORY(lc, "tobrinel.review", QtInfoMsg)

} // namespace

std::optional<DecodedAhead::FileStamp> DecodedAhead::FileStamp::of(const QString &path)
{
    struct stat st {};
    // A folder or other non-regular file counts as unreadable, like a missing one.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // The time is kept in whole nanoseconds (2 s and 5 ns make 2'000'000'005), so that quick
    // rewrites to the same size can still differ.
    return FileStamp{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                     qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// A capacity of 0 or less becomes 1; otherwise add would throw out the entry it had just put in.
DecodedAhead::DecodedAhead(int capacity) : m_capacity(std::max(capacity, 1))
{
    // One picture at a time: a second decode beside it would only slow the
    // first, which is the one most likely wanted.
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("decoded ahead"));
}

DecodedAhead::~DecodedAhead()
{
    // Clears the flags first, so that decodes still queued return at once and the wait is for the
    // one already reading.
    dropAll();
    m_pool.waitForDone();
}

// Runs on the worker and is static, so it touches no member. Every failure gives a result without
// a stamp, which take refuses.
DecodedAhead::Decoded DecodedAhead::decode(const QString &path, const std::shared_ptr<std::atomic_bool> &wanted)
{
    if (!wanted->load())
        return {};
    // Noted before and after reading: a file replaced meanwhile may have
    // been read half old, half new.
    const std::optional<FileStamp> before = FileStamp::of(path);
    if (!before)
        return {};
    auto image = ImageReading::read(path);
    if (!image) {
        qCDebug(lc) << "picture not decoded ahead:" << path << image.error();
        return {};
    }
    // Also true when the file has gone meanwhile, since no stamp differs from the first one.
    if (FileStamp::of(path) != before)
        return {};
    return {*image, before};
}

qsizetype DecodedAhead::indexOf(const QUuid &capture) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].capture == capture)
            return i;
    }
    return -1;
}

// Keeps one entry per capture and at most the capacity. With room for 2 and B, A held, adding C
// leaves C, B and clears A's flag.
void DecodedAhead::add(Entry entry)
{
    drop(entry.capture);
    m_entries.prepend(std::move(entry));
    while (m_entries.size() > m_capacity) {
        m_entries.last().wanted->store(false);
        m_entries.removeLast();
    }
}

void DecodedAhead::expect(const QUuid &capture, const QString &path, const std::optional<Annotations> &marks)
{
    UI_ASSERT_MAIN_THREAD();
    if (const qsizetype at = indexOf(capture); at >= 0) {
        const Entry &e = m_entries[at];
        if (e.path == path && e.marks == marks) {
            // Already held or on its way, so it just becomes the newest; whether the file has
            // changed is left for take to check.
            m_entries.move(at, 0);
            return;
        }
    }
    auto wanted = std::make_shared<std::atomic_bool>(true);
    QFuture<Decoded> decoding = QtConcurrent::run(&m_pool, &DecodedAhead::decode, path, wanted);
    add(Entry{capture, path, marks, std::move(decoding), std::nullopt, std::move(wanted)});
}

// The stamp must be that of the file the picture was read from, since take compares the file on
// disk with it.
void DecodedAhead::keep(const QUuid &capture, const QString &path, const std::optional<Annotations> &marks,
                        const FileStamp &stamp, const QImage &picture)
{
    UI_ASSERT_MAIN_THREAD();
    if (picture.isNull())
        return;
    // No decode is running here; the flag exists because removing an entry writes to it without
    // checking for null.
    add(Entry{capture, path, marks, {}, Decoded{picture, stamp}, std::make_shared<std::atomic_bool>(false)});
}

QImage DecodedAhead::take(const QUuid &capture, const QString &path, const std::optional<Annotations> &marks)
{
    UI_ASSERT_MAIN_THREAD();
    const qsizetype at = indexOf(capture);
    if (at < 0)
        return {};
    Entry &e = m_entries[at];
    if (!e.decoded) {
        // Started for this open most likely: waiting is quicker than
        // reading the file again beside it.
        e.decoding.waitForFinished();
        // The result moves into the entry and the future is let go, so later calls find the
        // picture ready.
        e.decoded = e.decoding.result();
        e.decoding = {};
    }
    // The stamp has to be present: a failed decode and a missing file both have none and would
    // compare equal. The file is looked up last, after the checks that need no disk access.
    const bool fresh = e.path == path && e.marks == marks && e.decoded->stamp && !e.decoded->picture.isNull()
                       && FileStamp::of(path) == e.decoded->stamp;
    if (!fresh) {
        m_entries.removeAt(at);
        return {};
    }
    m_entries.move(at, 0);
    // Read from the front, because after the move the reference above no longer stands for this
    // entry.
    return m_entries.first().decoded->picture;
}

void DecodedAhead::drop(const QUuid &capture)
{
    UI_ASSERT_MAIN_THREAD();
    if (const qsizetype at = indexOf(capture); at >= 0) {
        // A decode already reading is not interrupted; it finishes and its result is discarded.
        m_entries[at].wanted->store(false);
        m_entries.removeAt(at);
    }
}

void DecodedAhead::dropAll()
{
    for (Entry &e : m_entries)
        e.wanted->store(false);
    m_entries.clear();
}

void DecodedAhead::follow(const QHash<QUuid, CaptureRecord> &captures)
{
    UI_ASSERT_MAIN_THREAD();
    // Goes backwards, so that removing an entry does not shift those still to be looked at.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        const auto it = captures.constFind(m_entries[i].capture);
        if (it == captures.constEnd() || it->annotations != m_entries[i].marks) {
            m_entries[i].wanted->store(false);
            m_entries.removeAt(i);
        }
    }
}

QList<QUuid> DecodedAhead::held() const
{
    QList<QUuid> ids;
    for (const Entry &e : m_entries)
        ids.append(e.capture);
    return ids;
}

QImage DecodedAhead::peek(const QUuid &capture) const
{
    const qsizetype at = indexOf(capture);
    if (at < 0)
        return {};
    const Entry &e = m_entries[at];
    if (e.decoded)
        return e.decoded->picture;
    // Asks for the result only once it is finished, because asking earlier would block the main
    // thread.
    return e.decoding.isFinished() ? e.decoding.result().picture : QImage();
}

QFuture<void> DecodedAhead::whenDecoded(const QUuid &capture) const
{
    const qsizetype at = indexOf(capture);
    if (at < 0)
        return {};
    const Entry &e = m_entries[at];
    // An entry made by keep has no decode to wait for, and take lets the future go once it has the
    // result.
    if (e.decoded || !e.decoding.isValid())
        return QtFuture::makeReadyFuture();
    return QFuture<void>(e.decoding);
}
