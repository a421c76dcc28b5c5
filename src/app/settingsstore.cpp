/*
 * Loads one JSON object into memory and saves it whole after each change. open() fills the object
 * from the file or leaves it empty; after that, reads touch only memory. setValue() and remove()
 * take the same path: copy the old object, change the current one, then call write(), which puts
 * the copy back if a step fails. An empty path marks a store without a file, so write() stops
 * before it reaches the disk.
 */
#include "app/settingsstore.h"

#include "model/json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
Q_LOGGING_CATEGORY(lcSettingsFile, "tobrinel.settings", QtInfoMsg)

// Moves an unreadable settings file out of the way so that the next write
// does not destroy what the user may still want to recover.
QString keepAside(const QString &path)
{
    // UTC in whole seconds, with no colons, so the names sort by time. A second file set aside
    // within the same second gets the suffix -2, the next -3.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(n);
    // QFile::rename does not overwrite an existing target, so a file kept earlier survives even if
    // it appeared after the check above.
    if (!QFile::rename(path, target)) {
        qCWarning(lcSettingsFile) << "could not move the unreadable settings file aside" << path;
        return {};
    }
    return target;
}
} // namespace

SettingsStore SettingsStore::inMemory(QJsonObject values)
{
    SettingsStore s;
    s.m_values = std::move(values);
    return s;
}

SettingsStore SettingsStore::open(const QString &path)
{
    SettingsStore s;
    s.m_path = path;
    QFile file(path);
    if (!file.exists())
        return s;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSettingsFile) << "settings file unreadable:" << path << file.errorString();
        s.m_keptAside = keepAside(path);
        return s;
    }
    const auto decoded = json::decode(file.readAll());
    file.close();
    // A file that parses but holds an array, such as [1, 2], is set aside just like broken JSON.
    if (!decoded || !decoded->isObject()) {
        qCWarning(lcSettingsFile) << "settings file is not a JSON object, using the defaults:" << path;
        s.m_keptAside = keepAside(path);
        return s;
    }
    s.m_values = decoded->toObject();
    return s;
}

QString SettingsStore::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/tobrinel/settings.json");
}

void SettingsStore::setValue(const QString &key, const QJsonValue &value)
{
    // Copied before the change, because write() needs the earlier object to undo it. QJsonObject
    // shares its data until modified, so the copy itself is cheap.
    const QJsonObject before = m_values;
    m_values.insert(key, value);
    write(before);
}

void SettingsStore::remove(const QString &key)
{
    const QJsonObject before = m_values;
    m_values.remove(key);
    write(before);
}

void SettingsStore::write(const QJsonObject &before)
{
    ++m_writes;
    // Cleared first, so that the failure of an earlier change does not outlive a later good one.
    m_writeFailure.reset();
    if (m_path.isEmpty())
        return;
    const auto refuse = [&](const QString &reason) {
        qCWarning(lcSettingsFile) << "settings not written:" << m_path << reason;
        m_values = before;
        m_writeFailure = reason;
    };
    const auto bytes = json::encode(m_values);
    if (!bytes) {
        refuse(bytes.error().message);
        return;
    }
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        refuse(QStringLiteral("The folder “%1” could not be made.").arg(QFileInfo(folder).fileName()));
        return;
    }
    // The bytes go to a temporary file that replaces the target only at commit(), so each return
    // before that leaves the old file as it was.
    QSaveFile file(m_path);
    // Unbuffered and checked before the commit: Qt 6.4's QSaveFile commits a
    // truncated file when a buffered write fails only at the final flush (a
    // full disk).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        refuse(file.errorString());
        return;
    }
    if (file.write(*bytes) != bytes->size()) {
        // Read before cancelWriting(), which sets an error text of its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        refuse(reason);
        return;
    }
    if (!file.commit())
        refuse(file.errorString());
}

QJsonObject SettingsStore::dataValue(const QByteArray &bytes)
{
    return QJsonObject{{QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())}};
}

std::optional<QByteArray> SettingsStore::toData(const QJsonValue &v)
{
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    // Exactly one key is required, so an object that has a data entry among others is not taken
    // for bytes.
    if (o.size() != 1 || !o.value(QStringLiteral("data")).isString())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(o.value(QStringLiteral("data")).toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}
