#pragma once

#include "model/annotations.h"
#include "model/capturerecord.h"

#include <QHash>

#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>
#include <QThreadPool>
#include <QUuid>

#include <atomic>
#include <memory>
#include <optional>

// Stored originals decoded before the review asks for them: a 5K
// "original.png" takes some 230 ms to decode, which an open would otherwise
// wait for. Each is decoded on a worker of its own into an image the worker
// makes, and held beside the capture's marks at the time and its file's
// identity; it is handed out only while both still hold, so a capture edited,
// discarded or replaced meanwhile is read afresh, never shown stale. At most
// `capacity` pictures are kept (59 MB each at 5K), the oldest going first.
// Main thread only, apart from the decoding itself.
class DecodedAhead
{
public:
    // The identity of a file as it lies on disk; a replacement gets a new one.
    struct FileStamp
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;

        friend bool operator==(const FileStamp &, const FileStamp &) = default;
        // None when the file cannot be read.
        [[nodiscard]] static std::optional<FileStamp> of(const QString &path);
    };

    explicit DecodedAhead(int capacity = 2);
    ~DecodedAhead();
    DecodedAhead(const DecodedAhead &) = delete;
    DecodedAhead &operator=(const DecodedAhead &) = delete;

    // Starts decoding the capture's picture at `path` unless it is held or on
    // its way; `marks` are its marks as they stand now.
    void expect(const QUuid &capture, const QString &path, const std::optional<Annotations> &marks);
    // Holds a picture the review read itself, as a decode would have.
    void keep(const QUuid &capture, const QString &path, const std::optional<Annotations> &marks,
              const FileStamp &stamp, const QImage &picture);
    // The picture held for the capture, waiting for a decode still under
    // way, when its marks are still `marks` and the file at `path` is still
    // the one decoded; else null, and whatever was held for it goes. It stays
    // held (its pixels shared) for the next open.
    [[nodiscard]] QImage take(const QUuid &capture, const QString &path, const std::optional<Annotations> &marks);
    // Lets go of the capture's picture, or of every one.
    void drop(const QUuid &capture);
    void dropAll();
    // Lets go of every picture whose capture has left `captures` or whose
    // marks differ there from those it was held with.
    void follow(const QHash<QUuid, CaptureRecord> &captures);

    // The captures held or on their way, newest first.
    [[nodiscard]] QList<QUuid> held() const;
    // The picture held for the capture once its decode has ended; null
    // before, or when none is held.
    [[nodiscard]] QImage peek(const QUuid &capture) const;
    // Ends when the capture's decode has ended (at once when it has); not
    // valid when nothing is held or on its way for it.
    [[nodiscard]] QFuture<void> whenDecoded(const QUuid &capture) const;
    [[nodiscard]] int capacity() const { return m_capacity; }

private:
    struct Decoded
    {
        QImage picture;
        std::optional<FileStamp> stamp; // none: changed while read, or unreadable
    };
    struct Entry
    {
        QUuid capture;
        QString path;
        std::optional<Annotations> marks;
        QFuture<Decoded> decoding;
        std::optional<Decoded> decoded;
        // Cleared when the entry goes before its decode started.
        std::shared_ptr<std::atomic_bool> wanted;
    };

    [[nodiscard]] qsizetype indexOf(const QUuid &capture) const;
    void add(Entry entry);
    static Decoded decode(const QString &path, const std::shared_ptr<std::atomic_bool> &wanted);

    int m_capacity;
    QList<Entry> m_entries; // newest first
    QThreadPool m_pool;
};
