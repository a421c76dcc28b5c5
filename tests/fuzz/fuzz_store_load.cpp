// The store's load over a tray folder made from the input: the part before
// the first line "=====" is "tray.json" (none when empty), every later part
// a "capture.json" beside an image, in a folder named by the record's own
// "id" when that is a UUID, else by a fixed one. A second load must find the
// folder exactly as the first left it.
#include "fuzzsupport.h"
#include "store/trayfolder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

// A fixed clock makes the load give the same outcome whenever an input is replayed.
const QDateTime kNow(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);

// Opening a QFile for writing does not create missing folders, so the parent path is made first.
// An existing file is truncated.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// A file that cannot be opened reads as empty, the same as an empty one.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Text that is not JSON yields an empty object and so an undefined id. The fallback pads n to
// twelve digits, so part 3 gets the folder ending in 000000000003 and parts without an id do not
// collide.
QString folderName(const QByteArray &record, int n)
{
    const QJsonValue id = QJsonDocument::fromJson(record).object().value(QStringLiteral("id"));
    if (const auto uuid = json::toUuid(id, u"id"))
        return json::uuidText(*uuid);
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using fuzzsupport::check;
    static const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                           : QDir::tempPath();
    // The folder is deleted when dir goes out of scope, so nothing carries over to the next input.
    QTemporaryDir dir(base + QStringLiteral("/tobrinel-fuzz-XXXXXX"));
    if (!dir.isValid())
        return 0;
    const QString root = dir.path() + QStringLiteral("/tobrinel");
    const QList<QByteArray> parts = fuzzsupport::bytes(data, size).split('\n');
    // Rejoin the lines between separators.
    QList<QByteArray> files{QByteArray()};
    // The input "a\n=====\nb" becomes the two files "a\n" and "b\n". Each line gets its newline
    // back, so the last one gains a newline even where the input had none.
    for (const QByteArray &line : parts) {
        if (line == "=====")
            files.append(QByteArray());
        else
            files.last() += line + '\n';
    }
    // Nine parts means one index and at most eight captures, which bounds the disk work per run.
    if (files.size() > 9)
        return 0;
    if (!files.first().trimmed().isEmpty())
        write(root + QStringLiteral("/tray.json"), files.first());
    // Two records with the same id share a folder, and the later one overwrites the earlier.
    for (int n = 1; n < files.size(); ++n) {
        const QString folder = root + QStringLiteral("/captures/") + folderName(files.at(n), n);
        write(folder + QStringLiteral("/capture.json"), files.at(n));
        // Just the eight signature bytes of a PNG, with no image data after them. The explicit
        // length leaves out the literal's closing null.
        write(folder + QStringLiteral("/original.png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
    }

    TraySnapshot first;
    {
        // The inner scope destroys this TrayFolder before the second one opens the same root; the
        // snapshot is kept outside it for comparison.
        TrayFolder folder(root, nullptr, 0);
        const auto loaded = folder.load(kNow, 1800, false);
        check(loaded.ok(), "the first load succeeds",
              loaded ? QByteArray() : loaded.error().description().toUtf8());
        first = loaded->snapshot;
    }
    const QByteArray index = read(root + QStringLiteral("/tray.json"));
    const QList<QUuid> ids = first.index.allCaptureIDs();
    // A set drops repeats, so equal sizes mean that no id occurs twice.
    check(QSet<QUuid>(ids.cbegin(), ids.cend()).size() == ids.size(), "no capture is listed twice", index);
    for (const QUuid &id : ids) {
        check(first.captures.contains(id), "every listed capture has its record", index);
        check(QFileInfo(TrayFolder::imageURL(root, id)).isFile(), "every listed capture has its image", index);
    }
    const auto saved = TrayIndex::decode(index);
    check(saved.ok(), "the saved index reads back", index);

    TrayFolder folder(root, nullptr, 0);
    const auto again = folder.load(kNow, 1800, false);
    check(again.ok(), "the second load succeeds", index);
    check(!again->indexFailure, "the saved index is not kept aside", index);
    // The comparison is with the index decoded from disk, not the one in memory, so it covers what
    // was really saved.
    check(again->snapshot.index == *saved, "the second load keeps the saved index", index);
    check(again->snapshot.captures == first.captures, "the second load keeps every record", index);
    check(read(root + QStringLiteral("/tray.json")) == index, "the second load writes the same index", index);
    return 0;
}
