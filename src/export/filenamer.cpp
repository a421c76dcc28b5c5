/*
 * Turns a list of name tokens and a letter-case and separator style into file names, and converts
 * both to and from JSON. A name starts in name(), which expands the tokens, cleans and trims each
 * piece and hands the rest to NameStyle::apply(); exportName() goes there only when there is no
 * saved name to use. uniqueName() then adds the extension through fitComponent() and cutToBytes(),
 * which hold the result to the byte limit. Nothing here touches the disk: the names already in use
 * come from the caller.
 */
#include "export/filenamer.h"

#include <QTextBoundaryFinder>

namespace {

// The order must follow NameToken::Kind, because kindName() uses the enum's value as an index:
// sequence is 4 and finds u"sequence" here.
constexpr std::initializer_list<QStringView> kTokenCases = {u"text",     u"date",     u"time",
                                                            u"sourceApp", u"sequence", u"batchName"};

NameToken::Kind kindNamed(QStringView name)
{
    static const QHash<QString, NameToken::Kind> kinds = {
        {QStringLiteral("text"), NameToken::Kind::text},
        {QStringLiteral("date"), NameToken::Kind::date},
        {QStringLiteral("time"), NameToken::Kind::time},
        {QStringLiteral("sourceApp"), NameToken::Kind::sourceApp},
        {QStringLiteral("sequence"), NameToken::Kind::sequence},
        {QStringLiteral("batchName"), NameToken::Kind::batchName},
    };
    // A name missing from the table yields the value-initialised Kind, which is text. A new kind
    // therefore has to be added here as well as to kTokenCases, or it would be read back as a text
    // token.
    return kinds.value(name.toString());
}

QString kindName(NameToken::Kind k)
{
    return (std::data(kTokenCases)[static_cast<int>(k)]).toString();
}

bool isHorizontalSpace(QChar c)
{
    // Separator_Space also covers the no-break space and its relatives. Line feeds are not in it;
    // clean() has turned them into spaces before name() trims.
    return c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimHorizontal(const QString &s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && isHorizontalSpace(s.at(from)))
        ++from;
    while (to > from && isHorizontalSpace(s.at(to - 1)))
        --to;
    return s.mid(from, to - from);
}

// Grapheme boundaries of `s`, ascending, 0 and s.size() included.
QList<qsizetype> graphemeBoundaries(const QString &s)
{
    QList<qsizetype> out{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    for (qsizetype p = finder.toNextBoundary(); p != -1; p = finder.toNextBoundary())
        if (p > 0)
            out.append(p);
    if (out.last() != s.size())
        out.append(s.size());
    return out;
}

QString padded(qint64 n, int digits)
{
    // The width is a minimum, so no digits are lost: with 2 digits, 7 gives "07" and 123 stays
    // "123".
    digits = std::clamp(digits, 0, 64);
    return QString::asprintf("%0*lld", digits, static_cast<long long>(n));
}

} // namespace

// --- NameToken ----------------------------------------------------------------

QJsonObject NameToken::toJson() const
{
    if (kind == Kind::text)
        return json::unlabelledCase(QStringLiteral("text"), literal);
    return json::caseObject(kindName(kind));
}

json::R<NameToken> NameToken::fromJson(const QJsonValue &v)
{
    JSON_TRY(o, json::toObject(v, u"token"));
    JSON_TRY(c, json::oneCase(o, kTokenCases));
    JSON_TRY(payload, json::casePayload(c));
    const Kind k = kindNamed(c.name);
    if (k == Kind::text) {
        JSON_TRY(s, json::string(payload, u"_0"));
        return NameToken::text(s);
    }
    return NameToken{k, {}};
}

QJsonArray NameToken::patternToJson(const QList<NameToken> &pattern)
{
    QJsonArray a;
    for (const NameToken &t : pattern)
        a.append(t.toJson());
    return a;
}

json::R<QList<NameToken>> NameToken::patternFromJson(const QJsonValue &v)
{
    JSON_TRY(a, json::toArray(v, u"namePattern"));
    QList<NameToken> out;
    out.reserve(a.size());
    for (const QJsonValue &item : std::as_const(a)) {
        JSON_TRY(t, fromJson(item));
        out.append(t);
    }
    return out;
}

size_t qHash(const NameToken &t, size_t seed) noexcept
{
    // Equality ignores the literal of a token that is not text, so the hash must too; otherwise
    // equal tokens could hash differently.
    return qHashMulti(seed, static_cast<int>(t.kind), t.kind == NameToken::Kind::text ? t.literal : QString());
}

// --- NameStyle ----------------------------------------------------------------

QString NameStyle::separator(Join j)
{
    switch (j) {
    case Join::space: return QStringLiteral(" ");
    case Join::hyphen: return QStringLiteral("-");
    case Join::underscore: return QStringLiteral("_");
    case Join::none: break;
    }
    return {};
}

QString NameStyle::applyCase(Case c, const QString &word)
{
    switch (c) {
    case Case::asTyped: return word;
    case Case::lowercase: return word.toLower();
    case Case::uppercase: return word.toUpper();
    case Case::capitalised: {
        if (word.isEmpty())
            return word;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
        qsizetype first = finder.toNextBoundary();
        // Without a usable first boundary the whole word counts as the first grapheme.
        if (first <= 0)
            first = word.size();
        // The rest is lowered, not left as typed: "mY" becomes "My" and "USB" becomes "Usb".
        return word.left(first).toUpper() + word.mid(first).toLower();
    }
    }
    return word;
}

QString NameStyle::apply(const QStringList &pieces) const
{
    QStringList words;
    // Only spaces split here, so the hyphens of a date piece survive every style. Lower case with
    // underscores turns "My App" and "2024-05-06" into "my_app_2024-05-06".
    for (const QString &piece : pieces)
        for (const QString &w : piece.split(u' ', Qt::SkipEmptyParts))
            words.append(applyCase(letterCase, w));
    return words.join(separator(join));
}

QString NameStyle::styledText(const QString &text, NameStyle style)
{
    // The test is by value, so a caller who explicitly asks for as typed with spaces also gets
    // lower case with hyphens.
    if (style == NameStyle::defaultStyle())
        style = {Case::lowercase, Join::hyphen};
    // Cleaning comes before the split so that replaced characters separate words too: "a/b c"
    // becomes "a-b c" and, with hyphens, "a-b-c".
    const QString cleaned = FileNamer::clean(text);
    QStringList words;
    qsizetype start = 0;
    // The index runs one past the end to close the last word; the size test comes first, so at()
    // is not called there. Neighbouring separators leave i equal to start and add no empty word.
    for (qsizetype i = 0; i <= cleaned.size(); ++i) {
        if (i == cleaned.size() || cleaned.at(i) == u' ' || cleaned.at(i) == u'_' || cleaned.at(i) == u'-') {
            if (i > start)
                words.append(applyCase(style.letterCase, cleaned.mid(start, i - start)));
            start = i + 1;
        }
    }
    return words.join(separator(style.join));
}

QJsonObject NameStyle::toJson() const
{
    return QJsonObject{{QStringLiteral("letterCase"), rawValue(letterCase)},
                       {QStringLiteral("join"), rawValue(join)}};
}

json::R<NameStyle> NameStyle::fromJson(const QJsonValue &v)
{
    JSON_TRY(o, json::toObject(v, u"nameStyle"));
    JSON_TRY(c, json::required<Case>(o, u"letterCase", json::toEnum<Case>));
    JSON_TRY(j, json::required<Join>(o, u"join", json::toEnum<Join>));
    return NameStyle{c, j};
}

size_t qHash(const NameStyle &s, size_t seed) noexcept
{
    return qHashMulti(seed, static_cast<int>(s.letterCase), static_cast<int>(s.join));
}

QString fileExtension(ImageFormat f)
{
    return f == ImageFormat::jpeg ? QStringLiteral("jpg") : QStringLiteral("png");
}

// --- FileNamer ----------------------------------------------------------------

QList<NameToken> FileNamer::defaultPattern()
{
    return {NameToken::text(QStringLiteral("tobrinel")), NameToken::date(),
            NameToken::text(QStringLiteral("at")), NameToken::time(), NameToken::sourceApp()};
}

QString FileNamer::clean(QString piece)
{
    piece.replace(u':', u'.');
    piece.replace(u'/', u'-');
    piece.replace(u'\n', u' ');
    piece.replace(QChar(u'\0'), u' ');
    return piece;
}

QString FileNamer::name(const QDateTime &takenAt, const std::optional<QString> &sourceApp,
                        const std::optional<QString> &batchName, qint64 sequence, int digits) const
{
    // An invalid time leaves these at zero, so date and time tokens give "0000-00-00" and
    // "00.00.00" instead of dropping out.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (takenAt.isValid()) {
        const QDateTime local = timeZone.isValid() ? takenAt.toTimeZone(timeZone) : takenAt.toLocalTime();
        y = local.date().year();
        mo = local.date().month();
        d = local.date().day();
        h = local.time().hour();
        mi = local.time().minute();
        s = local.time().second();
    }

    QStringList pieces;
    for (const NameToken &t : pattern) {
        QString piece;
        switch (t.kind) {
        case NameToken::Kind::text: piece = t.literal; break;
        case NameToken::Kind::date: piece = QString::asprintf("%04d-%02d-%02d", y, mo, d); break;
        case NameToken::Kind::time: piece = QString::asprintf("%02d.%02d.%02d", h, mi, s); break;
        case NameToken::Kind::sourceApp: piece = sourceApp.value_or(QString()); break;
        case NameToken::Kind::sequence: piece = padded(sequence, digits); break;
        case NameToken::Kind::batchName: piece = batchName.value_or(QString()); break;
        }
        // Cleaning must precede trimming: "\n\tabc" becomes " \tabc" and then "abc". Trimming
        // first would stop at the line feed and leave the tab, which apply() does not split on.
        piece = trimHorizontal(clean(piece));
        if (!piece.isEmpty())
            pieces.append(piece);
    }
    const QString out = style.apply(pieces);
    return out.isEmpty() ? QStringLiteral("tobrinel") : out;
}

FileNamer::ExportName FileNamer::exportName(const QDateTime &takenAt,
                                            const std::optional<QString> &sourceApp,
                                            const std::optional<QString> &savedName,
                                            const std::optional<QString> &batchName,
                                            qint64 sequence) const
{
    // A saved name bypasses pattern and style. clean() replaces characters one for one, so a
    // non-empty name stays non-empty.
    if (savedName && !savedName->isEmpty())
        return {clean(*savedName), true};
    return {name(takenAt, sourceApp, batchName, sequence, 2), false};
}

QString FileNamer::cutToBytes(const QString &text, qsizetype maxBytes)
{
    if (text.toUtf8().size() <= maxBytes)
        return text;
    if (maxBytes <= 0)
        return {};
    const QList<qsizetype> bounds = graphemeBoundaries(text);
    qsizetype best = 0;
    // The boundaries ascend, so the first prefix that is too long ends the search. For "aéb" with
    // a two-byte "é" and a limit of 2, the prefixes take 1 and 3 bytes, and "a" remains. A first
    // grapheme over the limit leaves an empty text.
    for (qsizetype b : bounds) {
        if (QStringView(text).left(b).toUtf8().size() > maxBytes)
            break;
        best = b;
    }
    return text.left(best);
}

QString FileNamer::fitComponent(const QString &base, const QString &suffix)
{
    QString safeSuffix = suffix;
    safeSuffix.replace(u'/', u'-').replace(QChar(u'\0'), u' ');
    QString safeBase = base;
    safeBase.replace(u'/', u'-').replace(QChar(u'\0'), u' ');
    // The suffix takes its room first and the base gets what is left: ".png" leaves 251 bytes.
    safeSuffix = cutToBytes(safeSuffix, maxNameBytes);
    QString out = cutToBytes(safeBase, maxNameBytes - safeSuffix.toUtf8().size()) + safeSuffix;
    if (out.isEmpty() || out == u"." || out == u"..")
        out = cutToBytes(QStringLiteral("tobrinel") + safeSuffix, maxNameBytes);
    return out;
}

QString FileNamer::uniqueName(const QString &stem, const QString &ext, const QSet<QString> &taken)
{
    // A Retina file's stem ends in "@2x"; cutting a long stem must not lose it.
    QString head = stem;
    QString tail;
    if (head.endsWith(u"@2x")) {
        head.chop(3);
        tail = QStringLiteral("@2x");
    }
    const QString dotExt = ext.isEmpty() ? QString() : u'.' + ext;
    const QString first = fitComponent(head, tail + dotExt);
    // The fitted name with its extension is what is looked up, so `taken` must hold full file
    // names. It is not updated here; a caller naming several files adds each result before asking
    // again.
    if (!taken.contains(first))
        return first;
    // Each candidate is fitted afresh from the uncut head, since a longer number leaves less room:
    // " (10)" takes one byte more than " (9)".
    for (qint64 n = 2;; ++n) {
        const QString candidate = fitComponent(head, tail + QStringLiteral(" (%1)").arg(n) + dotExt);
        if (!taken.contains(candidate))
            return candidate;
    }
}
