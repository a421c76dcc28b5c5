#pragma once

#include "model/json.h"
#include "model/rawvalue.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <optional>

// One piece of a file-name pattern.
struct NameToken
{
    enum class Kind { text, date, time, sourceApp, sequence, batchName };

    Kind kind = Kind::text;
    QString literal; // the text of a `text` token; empty for every other kind

    [[nodiscard]] static NameToken text(QString literal) { return {Kind::text, std::move(literal)}; }
    [[nodiscard]] static NameToken date() { return {Kind::date, {}}; }
    [[nodiscard]] static NameToken time() { return {Kind::time, {}}; }
    [[nodiscard]] static NameToken sourceApp() { return {Kind::sourceApp, {}}; }
    [[nodiscard]] static NameToken sequence() { return {Kind::sequence, {}}; }
    [[nodiscard]] static NameToken batchName() { return {Kind::batchName, {}}; }

    // {"text":{"_0":"at"}}, {"date":{}}, ...
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static json::R<NameToken> fromJson(const QJsonValue &v);
    [[nodiscard]] static QJsonArray patternToJson(const QList<NameToken> &pattern);
    [[nodiscard]] static json::R<QList<NameToken>> patternFromJson(const QJsonValue &v);

    friend bool operator==(const NameToken &a, const NameToken &b)
    {
        return a.kind == b.kind && (a.kind != Kind::text || a.literal == b.literal);
    }
};

[[nodiscard]] size_t qHash(const NameToken &t, size_t seed = 0) noexcept;

// Letter case and word separator of a built name.
struct NameStyle
{
    enum class Case { asTyped, lowercase, capitalised, uppercase };
    enum class Join { space, hyphen, underscore, none };

    Case letterCase = Case::asTyped;
    Join join = Join::space;

    [[nodiscard]] static NameStyle defaultStyle() { return {}; }
    [[nodiscard]] static QString separator(Join j);
    // One word in a letter case. Full Unicode case mapping ("ß" upper-cases to
    // "SS"), independent of the user's locale; `capitalised` upper-cases the
    // first grapheme (a base character with its combining marks) only.
    [[nodiscard]] static QString applyCase(Case c, const QString &word);

    // Splits the pieces into words at spaces, cases each word and joins them.
    [[nodiscard]] QString apply(const QStringList &pieces) const;
    // A free text as a name: split at spaces, "_" and "-"; the default style
    // (as typed, spaces) stands for lower case with hyphens. May be empty.
    [[nodiscard]] static QString styledText(const QString &text,
                                            NameStyle style = {Case::lowercase, Join::hyphen});

    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static json::R<NameStyle> fromJson(const QJsonValue &v);

    friend bool operator==(const NameStyle &, const NameStyle &) = default;
};

[[nodiscard]] size_t qHash(const NameStyle &s, size_t seed = 0) noexcept;

template<>
struct RawValues<NameStyle::Case>
{
    static constexpr RawCase<NameStyle::Case> cases[] = {
        {NameStyle::Case::asTyped, "asTyped"},
        {NameStyle::Case::lowercase, "lowercase"},
        {NameStyle::Case::capitalised, "capitalised"},
        {NameStyle::Case::uppercase, "uppercase"},
    };
};

template<>
struct RawValues<NameStyle::Join>
{
    static constexpr RawCase<NameStyle::Join> cases[] = {
        {NameStyle::Join::space, "space"},
        {NameStyle::Join::hyphen, "hyphen"},
        {NameStyle::Join::underscore, "underscore"},
        {NameStyle::Join::none, "none"},
    };
};

enum class ImageFormat { png, jpeg };

template<>
struct RawValues<ImageFormat>
{
    static constexpr RawCase<ImageFormat> cases[] = {{ImageFormat::png, "png"}, {ImageFormat::jpeg, "jpeg"}};
};

[[nodiscard]] QString fileExtension(ImageFormat f); // "png" or "jpg"

// Names the files written for the user from a pattern and a style. Pure: the
// date and time pieces are read in `timeZone`, the system's unless set.
struct FileNamer
{
    QList<NameToken> pattern = defaultPattern();
    NameStyle style = NameStyle::defaultStyle();
    QTimeZone timeZone = QTimeZone::systemTimeZone();

    // tobrinel, date, at, time, source application
    [[nodiscard]] static QList<NameToken> defaultPattern();

    // A base name without extension, never empty. It may be longer than a
    // file name allows: uniqueName() and SaveAsPlan cut it when they add the
    // extension.
    [[nodiscard]] QString name(const QDateTime &takenAt, const std::optional<QString> &sourceApp,
                               const std::optional<QString> &batchName, qint64 sequence,
                               int digits) const;

    struct ExportName
    {
        QString name;
        bool fromSavedName = false;
        friend bool operator==(const ExportName &, const ExportName &) = default;
    };
    // The record's saved name, only cleaned, when it has a non-empty one;
    // else name() with two digits.
    [[nodiscard]] ExportName exportName(const QDateTime &takenAt,
                                        const std::optional<QString> &sourceApp,
                                        const std::optional<QString> &savedName,
                                        const std::optional<QString> &batchName,
                                        qint64 sequence) const;

    // Any record with `takenAt`, `sourceApp` and `savedName` (a CaptureRecord).
    template<typename Record>
    [[nodiscard]] QString name(const Record &r, const std::optional<QString> &batchName,
                               qint64 sequence, int digits) const
    {
        return name(r.takenAt, r.sourceApp, batchName, sequence, digits);
    }
    template<typename Record>
    [[nodiscard]] ExportName exportName(const Record &r, const std::optional<QString> &batchName,
                                        qint64 sequence) const
    {
        return exportName(r.takenAt, r.sourceApp, r.savedName, batchName, sequence);
    }

    // stem.ext, or "stem (2).ext", "stem (3).ext", ... : the first not in
    // `taken` (exact comparison). Every candidate is one file-name component
    // of at most 255 bytes: the stem is cut to leave room for the suffix, and
    // a trailing "@2x" of the stem is kept.
    [[nodiscard]] static QString uniqueName(const QString &stem, const QString &ext,
                                            const QSet<QString> &taken);

    // ":" → ".", "/" → "-", line feed → space, NUL → space.
    [[nodiscard]] static QString clean(QString piece);

    // base + suffix as one path component that the file system accepts: "/"
    // and NUL replaced, `base` cut on a grapheme boundary so that the whole
    // is at most 255 bytes of UTF-8, and never "", "." or "..".
    [[nodiscard]] static QString fitComponent(const QString &base, const QString &suffix = {});
    // `text` cut on a grapheme boundary to at most `maxBytes` bytes of UTF-8.
    [[nodiscard]] static QString cutToBytes(const QString &text, qsizetype maxBytes);

    static constexpr qsizetype maxNameBytes = 255;
};
