/*
 * Lays out and paints a row of rounded key chips, each with a key's name optically centred in it.
 * chipRects measures the display names and fixes the rectangles; sizeHint and paintChips both use
 * them, so the widget's size and its drawing agree. paintChips asks keySymbolOffset for each
 * name's correction, which is worked out from the glyph outline once and then looked up in a
 * process-wide cache. That cache has no lock, so painting and offset lookups must stay on the main
 * thread.
 */
#include "ui/keychips.h"

#include "ui/mainthread.h"
#include "ui/theme.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <cmath>

QString keyDisplayName(const QString &symbol)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("⌘"), QStringLiteral("Ctrl")},
        {QStringLiteral("⌥"), QStringLiteral("Alt")},
        {QStringLiteral("⌃"), QStringLiteral("Super")},
        {QStringLiteral("⇧"), QStringLiteral("Shift")},
    };
    return names.value(symbol, symbol);
}

namespace {

QHash<QString, QPointF> &keySymbolCache()
{
    static QHash<QString, QPointF> cache;
    return cache;
}

// The shortest decimal form of a size, always with a fraction ("12.0").
QString sizeText(qreal size)
{
    QString text = QString::number(size, 'g', QLocale::FloatingPointShortest);
    // 12 comes out as "12" and becomes "12.0"; 12.5 already has its point, and an exponent form is
    // left alone.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

qreal fontSize(const QFont &font)
{
    return font.pixelSize() > 0 ? qreal(font.pixelSize()) : font.pointSizeF();
}

// More than one user-perceived character, every one of them a letter.
bool isLetterWord(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        const QString cluster = text.mid(at, next - at);
        // UCS-4 keeps a letter stored as a surrogate pair whole, and testing only the first code
        // point lets a letter with combining marks pass.
        const uint first = cluster.toUcs4().value(0);
        if (!QChar::isLetter(first))
            return false;
        ++count;
        at = next;
    }
    // "Ctrl" counts four and passes; "A" counts one, "F1" has already failed at its digit, and
    // empty text counts none.
    return count > 1;
}

} // namespace

QString keySymbolCacheKey(const QString &text, const QFont &font)
{
    // QFontInfo names the family really in use, so requests of equal text and size that resolve to
    // the same font share an entry.
    const QFontInfo info(font);
    const QString name = QStringLiteral("%1-%2%3").arg(info.family()).arg(info.weight()).arg(info.italic() ? "i" : "");
    return text + u'|' + name + u'|' + sizeText(fontSize(font));
}

bool keySymbolCacheContains(const QString &key)
{
    UI_ASSERT_MAIN_THREAD();
    return keySymbolCache().contains(key);
}

QPointF keySymbolOffset(const QString &text, const QFont &font)
{
    UI_ASSERT_MAIN_THREAD();
    const QString key = keySymbolCacheKey(text, font);
    auto &cache = keySymbolCache();
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;

    const QFontMetricsF metrics(font);
    QPainterPath outline;
    outline.addText(0, 0, font, text);  // baseline at y = 0, y downward
    const QRectF glyphs = outline.boundingRect();
    if (glyphs.isEmpty())
        return {0, 0};

    const qreal width = metrics.horizontalAdvance(text);
    const qreal ascent = metrics.ascent();
    const qreal descent = metrics.descent();
    // Optical centre as a height above the baseline.
    const qreal centre = isLetterWord(text) ? metrics.xHeight() / 2 : -glyphs.center().y();
    // paintChips puts the baseline at the chip's centre + dy + (ascent - descent) / 2; taking that
    // half difference off here leaves the optical centre on the chip's centre. With ascent 12,
    // descent 4 and x-height 6, "Ctrl" gets dy = 3 - 4 = -1: the baseline lands 3 below the
    // centre, which is half the x-height.
    const QPointF offset(width / 2 - glyphs.center().x(), centre - (ascent - descent) / 2);
    cache.insert(key, offset);
    return offset;
}

KeyChips::KeyChips(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

KeyChips::KeyChips(const QStringList &symbols, bool dimmed, qreal size, QWidget *parent) : KeyChips(parent)
{
    m_symbols = symbols;
    m_dimmed = dimmed;
    m_size = size;
}

void KeyChips::setSymbols(const QStringList &symbols)
{
    if (symbols == m_symbols)
        return;
    m_symbols = symbols;
    updateGeometry();
    update();
}

void KeyChips::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    // Dimming changes only the text colour, so a repaint is enough and the layout is left alone.
    update();
}

void KeyChips::setChipSize(qreal size)
{
    if (size == m_size)
        return;
    m_size = size;
    updateGeometry();
    update();
}

QFont KeyChips::chipFont()
{
    return Theme::font(12, QFont::DemiBold);
}

QList<QRectF> KeyChips::chipRects(const QStringList &symbols, qreal size)
{
    const QFontMetricsF metrics(chipFont());
    QList<QRectF> rects;
    qreal x = 0;
    for (const QString &symbol : symbols) {
        const qreal textWidth = metrics.horizontalAdvance(keyDisplayName(symbol));
        // At size 20 a name 8 wide needs 18 and gets the minimum of 20; one 24 wide gets 34, and
        // the next chip starts at 37.
        const qreal width = std::max(size, textWidth + 2 * padding);
        rects << QRectF(x, 0, width, size);
        x += width + spacing;
    }
    return rects;
}

void KeyChips::paintChips(QPainter &p, QPointF origin, const QStringList &symbols, bool dimmed, qreal size)
{
    UI_ASSERT_MAIN_THREAD();
    const QFont font = chipFont();
    const QFontMetricsF metrics(font);
    const QList<QRectF> rects = chipRects(symbols, size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font);
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        const QRectF chip = rects[i].translated(origin);
        // The text of the previous chip left its pen set, which would outline this chip.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.13f));
        p.drawPath(continuousRoundedRect(chip, cornerRadius));

        const QString name = keyDisplayName(symbols[i]);
        const QPointF offset = keySymbolOffset(name, font);
        const qreal textWidth = metrics.horizontalAdvance(name);
        const qreal textHeight = metrics.ascent() + metrics.descent();
        const QPointF topLeft(chip.center().x() - textWidth / 2 + offset.x(),
                              chip.center().y() + offset.y() - textHeight / 2);
        p.setPen(dimmed ? Theme::tertiary() : Theme::foreground());
        p.drawText(topLeft + QPointF(0, metrics.ascent()), name);
    }
    p.restore();
}

QSize KeyChips::sizeHint() const
{
    const QList<QRectF> rects = chipRects(m_symbols, m_size);
    // The last chip's right edge leaves out the spacing that chipRects adds after it; no chips
    // give width 0.
    const qreal width = rects.isEmpty() ? 0 : rects.last().right();
    return QSize(int(std::ceil(width)), int(std::ceil(m_size)));
}

void KeyChips::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The row is centred vertically in whatever height the layout gives it.
    paintChips(p, QPointF(0, (height() - m_size) / 2), m_symbols, m_dimmed, m_size);
}
