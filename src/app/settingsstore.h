#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The user defaults: one JSON object of typed values, kept in memory and,
// for the application, in a file that is read once and rewritten whole and
// atomically on every change. Values keep their JSON types, so a number
// stays a number (an INI file would turn 600 into "600").
class SettingsStore
{
public:
    // A store that lives only in memory (tests).
    [[nodiscard]] static SettingsStore inMemory(QJsonObject values = {});
    // A store over a file. A missing file is an empty store; a file that
    // cannot be read or is not a JSON object is moved aside (see
    // keptAsidePath()) and the store starts empty. Nothing else is written
    // until the first change.
    [[nodiscard]] static SettingsStore open(const QString &path);
    // $XDG_CONFIG_HOME/tobrinel/settings.json
    [[nodiscard]] static QString standardPath();

    // Undefined when the key is missing.
    [[nodiscard]] QJsonValue value(const QString &key) const { return m_values.value(key); }
    [[nodiscard]] bool contains(const QString &key) const { return m_values.contains(key); }
    // A change that cannot be written (a full disk, a read-only folder) is
    // taken back: the store then holds what the file holds, which is what
    // the next launch reads, and writeFailure() says why.
    void setValue(const QString &key, const QJsonValue &value);
    void remove(const QString &key);
    // Why the last change could not be written; none after a good write.
    [[nodiscard]] const std::optional<QString> &writeFailure() const { return m_writeFailure; }

    [[nodiscard]] const QJsonObject &values() const { return m_values; }
    [[nodiscard]] QString path() const { return m_path; }
    // Where an unreadable file was moved at opening, else empty.
    [[nodiscard]] QString keptAsidePath() const { return m_keptAside; }
    // How many changes were written (or, in memory, made).
    [[nodiscard]] int writeCount() const { return m_writes; }

    // Raw bytes are stored as {"data": "<base64>"}.
    [[nodiscard]] static QJsonObject dataValue(const QByteArray &bytes);
    [[nodiscard]] static std::optional<QByteArray> toData(const QJsonValue &v);

private:
    // Writes m_values; on failure puts `before` back.
    void write(const QJsonObject &before);

    QJsonObject m_values;
    std::optional<QString> m_writeFailure;
    QString m_path; // empty: in memory
    QString m_keptAside;
    int m_writes = 0;
};
