/*
 * Works out and draws the picture that follows a drag. layout() turns the thumbnails, count, label
 * and folder mode into frames in points, and render() calls it once and paints those frames in a
 * fixed order, so later pieces cover earlier ones. Both halves must use the same fonts, key symbol
 * and text insets, because render() measures nothing again. The pieces are painted onto a layer at
 * full strength, and that layer is then copied once at the layout's opacity.
 */
#include "tray/views/dragstack.h"

#include "tray/views/traycomponents.h"
#include "ui/capturethumb.h"
#include "ui/keychips.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal kThumbWidth = 132;
constexpr qreal kThumbRadius = 6;
constexpr qreal kChipHeight = 22;
constexpr qreal kChipRadius = 6;
constexpr qreal kLabelTop = 98;
constexpr qreal kModeTop = 124;
constexpr qreal kModePadding = 7;
constexpr qreal kModeSpacing = 5;
constexpr qreal kGlyphSize = 12;
const QString kAltSymbol = QStringLiteral("⌥");

QString filesText(int count)
{
    return count == 1 ? QObject::tr("1 file") : QObject::tr("%1 files").arg(count);
}

} // namespace

QFont DragStack::badgeFont() { return Theme::font(12, QFont::Bold); }
QFont DragStack::labelFont() { return Theme::font(12, QFont::DemiBold); }
QFont DragStack::modeFont(bool semibold) { return Theme::font(11, semibold ? QFont::DemiBold : QFont::Normal); }

DragStack::Layout DragStack::layout() const
{
    const bool labelled = label.has_value();
    Layout l;
    // folderMode counts only beside a label: without one the box stays 150 × 104, and a mode line
    // starting at 124 would fall outside the picture.
    const QSizeF box = !labelled ? QSizeF(150, 104) : folderMode ? QSizeF(200, 146) : QSizeF(156, 124);
    const QRectF boxRect(QPointF(padding, padding), box);
    // The padding takes what pokes out of the box: the corners of the turned thumbnails and the
    // badge, which starts 8 above it.
    l.size = box + QSizeF(2 * padding, 2 * padding);
    l.opacity = labelled ? 0.94 : 0.92;

    const qreal thumbHeight = labelled ? 86 : 88;
    // The second thumbnail goes in first because render() paints in list order, which leaves the
    // first one on top.
    if (thumbnails.size() >= 2)
        l.thumbs.append({QRectF(boxRect.left() + (labelled ? 12 : 10), boxRect.top(), kThumbWidth, thumbHeight), 4, 1});
    if (!thumbnails.isEmpty())
        l.thumbs.append({QRectF(boxRect.left() + (labelled ? 8 : 10), boxRect.top(), kThumbWidth, thumbHeight), -3, 0});

    if (labelled) {
        const QFontMetricsF fm(labelFont());
        // 8 points of inset at either side, the same that render() takes off again. A title 200
        // wide in the 156 box gives a chip of 156 and is elided to 140.
        const qreal width = std::min(fm.horizontalAdvance(*label) + 16, box.width());
        l.labelChip = QRectF(boxRect.left(), boxRect.top() + kLabelTop, width, kChipHeight);
        l.labelText = fm.elidedText(*label, Qt::ElideRight, width - 16);
    }

    // Tests whether a mode is set, not which one: a value of false still gets a line, the one for
    // loose files.
    if (folderMode) {
        const QString files = filesText(count);
        const QString folder = QObject::tr("one folder");
        const QColor fg = Theme::foreground();
        const QColor dim = Theme::tertiary();
        QList<ModePart> parts;
        // What the drop will do now comes first and semibold, what Alt switches to comes last and
        // dim. The frames stay empty here and are filled in by the loop below.
        if (*folderMode) {
            parts = {{ModePart::Kind::folderGlyph, {}, {}, fg, false},
                     {ModePart::Kind::text, folder, {}, fg, true},
                     {ModePart::Kind::keyCap, keyDisplayName(kAltSymbol), {}, fg, true},
                     {ModePart::Kind::text, files, {}, dim, false}};
        } else {
            parts = {{ModePart::Kind::text, files, {}, fg, true},
                     {ModePart::Kind::keyCap, keyDisplayName(kAltSymbol), {}, fg, true},
                     {ModePart::Kind::folderGlyph, {}, {}, dim, false},
                     {ModePart::Kind::text, folder, {}, dim, false}};
        }
        const qreal top = boxRect.top() + kModeTop;
        const qreal mid = top + kChipHeight / 2;
        qreal x = boxRect.left() + kModePadding;
        for (ModePart &part : parts) {
            QSizeF size;
            switch (part.kind) {
            case ModePart::Kind::folderGlyph:
                size = QSizeF(kGlyphSize, kGlyphSize);
                break;
            case ModePart::Kind::keyCap:
                // Sized by the symbol, as render() draws the cap from the symbol too; the part's
                // text is not what gets measured.
                size = TrayComponents::keyCapSize(kAltSymbol);
                break;
            case ModePart::Kind::text: {
                const QFontMetricsF fm(modeFont(part.semibold));
                size = QSizeF(fm.horizontalAdvance(part.text), fm.height());
                break;
            }
            }
            part.frame = QRectF(x, mid - size.height() / 2, size.width(), size.height());
            x += size.width() + kModeSpacing;
        }
        // Takes back the gap added after the last part. Parts of 12, 60, 20 and 40 make a line of
        // 132 + 3 × 5 + 2 × 7 = 161.
        x -= kModeSpacing;
        // Its natural width, even past the box.
        l.modeLine = QRectF(boxRect.left(), top, x + kModePadding - boxRect.left(), kChipHeight);
        l.modeParts = parts;
    }

    // A batch shows its count even at 1 or 0; captures only from 2 up.
    if (count > 1 || labelled) {
        l.badgeText = QString::number(count);
        const QFontMetricsF fm(badgeFont());
        const QSizeF size(std::max<qreal>(22, fm.horizontalAdvance(l.badgeText) + 12), std::max<qreal>(22, fm.height()));
        // With a label the badge keeps its left edge and grows to the right as digits are added;
        // without one it keeps its right edge on the box and grows to the left.
        const qreal x = labelled ? boxRect.left() + 124 : boxRect.right() - size.width();
        l.badge = QRectF(QPointF(x, boxRect.top() - 8), size);
    }
    return l;
}

QImage DragStack::render(qreal scale) const
{
    const Layout l = layout();
    // Rounded up so that a fractional scale cuts nothing off: 170 × 124 points at 1.25 need 213 ×
    // 155 pixels.
    const QSize pixels(int(std::ceil(l.size.width() * scale)), int(std::ceil(l.size.height() * scale)));
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    // Set before the painter opens, so that all drawing below can use the layout's points
    // unscaled.
    layer.setDevicePixelRatio(scale);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        for (const Thumb &t : l.thumbs) {
            p.save();
            // Moves the origin to the thumbnail's centre, so the rotation turns it in place; the
            // frame is then drawn centred on zero.
            p.translate(t.frame.center());
            p.rotate(t.degrees);
            const QRectF local(-t.frame.width() / 2, -t.frame.height() / 2, t.frame.width(), t.frame.height());
            CaptureThumb::paint(p, local, kThumbRadius, &thumbnails.at(t.index), true);
            p.restore();
        }
        if (l.labelChip) {
            p.fillPath(continuousRoundedRect(*l.labelChip, kChipRadius), Theme::glass());
            p.setFont(labelFont());
            p.setPen(Theme::foreground());
            p.drawText(l.labelChip->adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, l.labelText);
        }
        if (l.modeLine) {
            p.fillPath(continuousRoundedRect(*l.modeLine, kChipRadius), Theme::glass());
            for (const ModePart &part : l.modeParts) {
                switch (part.kind) {
                case ModePart::Kind::folderGlyph:
                    BoardIcon{BoardGlyph::folder, kGlyphSize, 1.4}.paint(p, part.frame.topLeft(), part.color);
                    break;
                case ModePart::Kind::keyCap: {
                    const TrayElement cap = TrayComponents::keyCap(QStringLiteral("alt"), part.frame.topLeft(), kAltSymbol);
                    cap.paint(p, TrayPaintState{cap.frame});
                    break;
                }
                case ModePart::Kind::text:
                    p.setFont(modeFont(part.semibold));
                    p.setPen(part.color);
                    p.drawText(part.frame, Qt::AlignCenter, part.text);
                    break;
                }
            }
        }
        if (l.badge) {
            p.fillPath(continuousRoundedRect(*l.badge, l.badge->height() / 2), Theme::foreground());
            p.setFont(badgeFont());
            p.setPen(Theme::ink());
            p.drawText(*l.badge, Qt::AlignCenter, l.badgeText);
        }
    }
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    out.setDevicePixelRatio(scale);
    QPainter p(&out);
    p.setOpacity(l.opacity);
    p.drawImage(QPointF(0, 0), layer);
    return out;
}
