#include "export/shapedline.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <utility>

namespace AnnotationRenderer {

namespace {

// Whether a run's font is read from a font file. Where no installed font has
// a character, Qt shapes it with a stand-in that has no file, no tables and no
// family (asking its family name crashes Qt 6.4); its glyphs are the boxes Qt
// draws for a missing character, outlines like any other.
bool isFontFile(const QRawFont &font)
{
    return font.isValid() && !font.fontTable("head").isEmpty();
}

// Whether a font's glyphs are pictures (colour bitmaps) rather than
// outlines. Asked once per font and thread: the tables are read from the file.
bool drawsPictures(const QRawFont &font)
{
    if (!isFontFile(font))
        return false;
    thread_local QHash<QString, bool> known;
    const QString key = font.familyName() + u'\n' + font.styleName();
    const auto found = known.constFind(key);
    if (found != known.constEnd())
        return *found;
    const bool pictures =
        !font.fontTable("CBLC").isEmpty() || !font.fontTable("sbix").isEmpty();
    known.insert(key, pictures);
    return pictures;
}

// Qt's stand-in draws a missing character as a box framed one pixel wide at
// the layout's (large) size, which vanishes once scaled to the line: the same
// box with a frame in proportion to it.
QPainterPath missingGlyphBox(const QRawFont &font, quint32 index)
{
    QRectF box = font.pathForGlyph(index).boundingRect();
    if (box.isEmpty())
        box = font.boundingRect(index);
    QPainterPath frame;
    if (box.isEmpty())
        return frame;
    const double width = std::max(1.0, std::min(box.width(), box.height()) / 12);
    frame.addRect(box);
    QPainterPath inside;
    inside.addRect(box.adjusted(width, width, -width, -width));
    return frame.subtracted(inside);
}

// The scripts Qt lays out only in a face with shaping tables for them, with
// the writing system that finds such faces and the face to prefer where it is
// installed (scripts/install-deps installs it), so that drawings repeat.
struct ScriptFace
{
    QChar::Script script;
    QFontDatabase::WritingSystem system;
    const char *preferred;
};

constexpr std::array kShapedScripts{
    ScriptFace{QChar::Script_Devanagari, QFontDatabase::Devanagari, "Lohit Devanagari"},
    ScriptFace{QChar::Script_Bengali, QFontDatabase::Bengali, nullptr},
    ScriptFace{QChar::Script_Gurmukhi, QFontDatabase::Gurmukhi, nullptr},
    ScriptFace{QChar::Script_Gujarati, QFontDatabase::Gujarati, nullptr},
    ScriptFace{QChar::Script_Oriya, QFontDatabase::Oriya, nullptr},
    ScriptFace{QChar::Script_Tamil, QFontDatabase::Tamil, nullptr},
    ScriptFace{QChar::Script_Telugu, QFontDatabase::Telugu, nullptr},
    ScriptFace{QChar::Script_Kannada, QFontDatabase::Kannada, nullptr},
    ScriptFace{QChar::Script_Malayalam, QFontDatabase::Malayalam, nullptr},
    ScriptFace{QChar::Script_Sinhala, QFontDatabase::Sinhala, nullptr},
    ScriptFace{QChar::Script_Syriac, QFontDatabase::Syriac, nullptr},
    ScriptFace{QChar::Script_Thaana, QFontDatabase::Thaana, nullptr},
    ScriptFace{QChar::Script_Khmer, QFontDatabase::Khmer, nullptr},
    ScriptFace{QChar::Script_Nko, QFontDatabase::Nko, nullptr},
};

// The first of these scripts is Syriac, at U+0700.
constexpr char16_t kFirstShapedLetter = 0x0700;

const ScriptFace *shapedScript(QChar::Script script)
{
    for (const ScriptFace &f : kShapedScripts) {
        if (f.script == script)
            return &f;
    }
    return nullptr;
}

QString chooseFace(const ScriptFace &needed, const QString &lookFamily)
{
    if (QFontDatabase::writingSystems(lookFamily).contains(needed.system))
        return {};
    const QStringList faces = QFontDatabase::families(needed.system);
    if (needed.preferred && faces.contains(QLatin1String(needed.preferred)))
        return QLatin1String(needed.preferred);
    return faces.isEmpty() ? QString() : faces.front();
}

// A code point of `text` and the UTF-16 units it takes.
std::pair<char32_t, int> codePointAt(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text.at(i + 1)), 2};
    return {c.unicode(), 1};
}

QRectF scaledRect(const QRectF &r, double k)
{
    return {r.left() * k, r.top() * k, r.width() * k, r.height() * k};
}

} // namespace

QString faceForScript(QChar::Script script, const QString &lookFamily)
{
    const ScriptFace *needed = shapedScript(script);
    if (!needed)
        return {};
    thread_local QHash<QString, QString> chosen;
    const QString key = QString::number(int(script)) + u'\n' + lookFamily;
    const auto found = chosen.constFind(key);
    if (found != chosen.constEnd())
        return *found;
    const QString face = chooseFace(*needed, lookFamily);
    chosen.insert(key, face);
    return face;
}

QList<QTextLayout::FormatRange> scriptFaces(const QString &text, const QFont &font)
{
    QList<QTextLayout::FormatRange> formats;
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= kFirstShapedLetter; }))
        return formats;
    const QString look = font.families().isEmpty() ? font.family() : font.families().front();

    // Runs of one such script. Qt gives spaces, digits, punctuation and marks
    // the script of the letter before them (of the first letter, at the
    // start), and asks the face for that script: so a run takes them too, up
    // to the next letter of another script.
    QChar::Script runScript = QChar::Script_Unknown;
    bool letterSeen = false;
    qsizetype runStart = 0;
    qsizetype runEnd = 0;  // after its last character
    const auto close = [&] {
        if (runScript == QChar::Script_Unknown)
            return;
        const QString face = faceForScript(runScript, look);
        if (!face.isEmpty()) {
            QTextLayout::FormatRange range;
            range.start = int(runStart);
            range.length = int(runEnd - runStart);
            QFont inFace = font;
            QStringList families{face};
            families += font.families();
            inFace.setFamilies(families);
            range.format.setFont(inFace);
            formats.append(range);
        }
        runScript = QChar::Script_Unknown;
    };
    for (qsizetype i = 0; i < text.size();) {
        const auto [c, units] = codePointAt(text, i);
        const QChar::Script script = QChar::script(c);
        if (script == QChar::Script_Inherited || script == QChar::Script_Common || script == runScript) {
            if (runScript != QChar::Script_Unknown)
                runEnd = i + units;
        } else {
            close();
            if (shapedScript(script)) {
                runScript = script;
                runStart = letterSeen ? i : 0;
                runEnd = i + units;
            }
            letterSeen = true;
        }
        i += units;
    }
    close();
    return formats;
}

TextLine shapedLine(const QTextLayout &layout, const QTextLine &line, double scale, const QColor &color)
{
    TextLine out;
    out.color = color;
    if (!line.isValid())
        return out;
    out.width = line.horizontalAdvance() * scale;
    const QPointF baseline(line.x(), line.y() + line.ascent());
    const QList<QGlyphRun> runs = line.glyphRuns();
    for (const QGlyphRun &run : runs) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const qsizetype count = std::min(indexes.size(), positions.size());
        if (drawsPictures(raw)) {
            ColourGlyphs pictures;
            pictures.family = raw.familyName();
            pictures.weight = raw.weight();
            pictures.italic = raw.style() != QFont::StyleNormal;
            pictures.pixelSize = int(std::lround(raw.pixelSize()));
            pictures.scale = scale;
            QRectF box;
            for (qsizetype i = 0; i < count; ++i) {
                pictures.indexes.append(indexes[i]);
                pictures.positions.append(positions[i] - baseline);
                // A picture's box: its advance wide, the font's height high.
                box = box.united(raw.boundingRect(indexes[i]).translated(positions[i] - baseline));
            }
            pictures.box = scaledRect(box, scale);
            out.colourGlyphs.append(pictures);
            continue;
        }
        const bool fromFile = isFontFile(raw);
        for (qsizetype i = 0; i < count; ++i) {
            QPainterPath glyph = fromFile ? raw.pathForGlyph(indexes[i]) : missingGlyphBox(raw, indexes[i]);
            glyph.translate(positions[i] - baseline);
            out.glyphs.addPath(glyph);
        }
    }
    if (!out.glyphs.isEmpty()) {
        out.glyphs = QTransform::fromScale(scale, scale).map(out.glyphs);
        out.glyphs.setFillRule(Qt::WindingFill);
    }
    out.carets = LineCarets::measure(layout, line, scale);
    return out;
}

} // namespace AnnotationRenderer
