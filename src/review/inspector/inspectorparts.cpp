/*
 * Lays out and paints the small widgets that the inspector's header and rows are assembled from. A
 * row puts a label over a content widget handed to it and insets both so that they line up with
 * its divider. Texts are measured and painted with the same font and helpers, so the size a widget
 * asks for matches what it draws. Buttons likewise use one rounded outline for both painting and
 * hit testing. Segmented rows get their text through a paint callback that receives the segment's
 * rectangle and index.
 */
#include "review/inspector/inspectorparts.h"

#include "ui/monodigits.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal rowPadding = 10;
constexpr int labelSpacing = 8;
constexpr qreal hintLeading = 3;
constexpr qreal pillHeight = 24;
constexpr qreal pillPadding = 8;
constexpr qreal pillRadius = 6;

QFont panelFont() { return Theme::font(12); }

// Lays `text` out at `width`; the height of its lines with the extra leading.
qreal layoutHint(QTextLayout &layout, qreal width)
{
    const QFontMetricsF metrics(layout.font());
    layout.beginLayout();
    qreal y = 0;
    // The width must be set on each line before the next is created, since it decides how much
    // text the line takes and where the next one starts.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += metrics.height() + hintLeading;
    }
    layout.endLayout();
    // The leading belongs between lines only, so the last one is taken off: three lines of height
    // 15 give 3 × 18 − 3 = 51. With no lines the result is 0 and not −3.
    return y > 0 ? y - hintLeading : 0;
}

} // namespace

QColor whiteAt(double opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

InspectorRow::InspectorRow(const QString &label, QWidget *content, bool fill, QWidget *parent)
    : QWidget(parent), m_label(label), m_content(content)
{
    build(content, fill, Extent::within);
}

InspectorRow::InspectorRow(const QString &label, QWidget *content, Extent extent, QWidget *parent)
    : QWidget(parent), m_label(label), m_content(content)
{
    // Here `within` also means that the content is not stretched, unlike the constructor above,
    // whose content fills the row by default.
    build(content, extent == Extent::beyond, extent);
}

void InspectorRow::build(QWidget *content, bool fill, Extent extent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, int(rowPadding), 0, int(rowPadding));
    column->setSpacing(labelSpacing);
    auto *title = new QLabel(m_label, this);
    title->setFont(Theme::font(11, QFont::DemiBold));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, Theme::tertiary());
    title->setPalette(palette);
    auto *titleLine = new QHBoxLayout;
    titleLine->setContentsMargins(reach, 0, reach, 0);
    titleLine->addWidget(title);
    column->addLayout(titleLine);
    // Without content the row is just its label and divider.
    if (content) {
        auto *line = new QHBoxLayout;
        // In a row 196 wide, content that stays within gets 188 points, and content that reaches
        // beyond gets all 196.
        const int inset = extent == Extent::beyond ? 0 : reach;
        line->setContentsMargins(inset, 0, inset, 0);
        line->addWidget(content, fill ? 1 : 0, fill ? Qt::Alignment() : Qt::AlignLeft);
        // The stretch takes the rest of the line, so content that doesn't fill keeps its own width
        // at the left.
        if (!fill)
            line->addStretch(1);
        column->addLayout(line);
    }
    setAccessibleName(m_label);
}

void InspectorRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Inset by the reach on both sides, so the line spans the drawn width: x from 4 to 192 in a
    // row 196 wide.
    p.fillRect(QRectF(reach, 0, width() - 2 * reach, 1), Theme::divider());
}

DigitsText::DigitsText(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setFont(panelFont());
    setAccessibleName(text);
    // The size hint is the exact extent of the text, so a layout may neither stretch nor squeeze
    // it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize DigitsText::sizeHint() const
{
    return {int(std::ceil(MonoDigits::width(m_text, font()))), int(std::ceil(QFontMetricsF(font()).height()))};
}

void DigitsText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(Theme::foreground());
    const QFontMetricsF metrics(font());
    // The point is the baseline that centres the text. At height 20 with ascent 12 and descent 3
    // it lies at 14.5, so the text spans 2.5 to 17.5.
    MonoDigits::draw(p, QPointF(0, (height() + metrics.ascent() - metrics.descent()) / 2), m_text, font());
}

HintText::HintText(const QString &text, const QColor &colour, QWidget *parent)
    : QWidget(parent), m_text(text), m_colour(colour)
{
    setFont(panelFont());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

int HintText::heightForWidth(int width) const
{
    QTextLayout layout(m_text, font());
    return int(std::ceil(layoutHint(layout, width)));
}

// 188 is the drawn width of a row in the panel: 212 less 12 points of padding on each side. At
// another width the layout asks heightForWidth().
QSize HintText::sizeHint() const { return {188, heightForWidth(188)}; }

void HintText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(m_colour);
    QTextLayout layout(m_text, font());
    // Breaks the lines again at the actual width, by the same rule that gave the height.
    layoutHint(layout, width());
    layout.draw(&p, QPointF(0, 0));
}

PillButton::PillButton(const QString &title, QWidget *parent) : QAbstractButton(parent)
{
    setText(title);
    setFont(panelFont());
    // A click leaves the keyboard focus where it was, for example in a text field.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    resize(sizeHint());
}

QSize PillButton::sizeHint() const
{
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    // Rounded up so that the title is never cut: a text 30.4 wide gives 46.4, hence a button 47 by
    // 24.
    return {int(std::ceil(textWidth + 2 * pillPadding)), int(pillHeight)};
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, width(), height());
    // The fill doubles in opacity while the button is pressed.
    p.fillPath(continuousRoundedRect(r, pillRadius), whiteAt(isDown() ? 0.16 : 0.08));
    p.setPen(Theme::foreground());
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, text());
}

bool PillButton::hitButton(const QPoint &pos) const
{
    // Tests the centre of the pixel, so (0, 0) is checked as (0.5, 0.5). Clicks in the cut-off
    // corners miss the button.
    return continuousRoundedRect(QRectF(0, 0, width(), height()), pillRadius).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

ColourSquare::ColourSquare(quint32 rgb, qreal side, QWidget *parent) : QWidget(parent), m_rgb(rgb)
{
    // A fractional side is cut to whole points.
    setFixedSize(int(side), int(side));
}

void ColourSquare::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(continuousRoundedRect(QRectF(0, 0, width(), height()), 4), QColor::fromRgb(m_rgb & 0xFFFFFF));
}

IconView::IconView(ReviewIcon::Icon icon, QWidget *parent) : QWidget(parent), m_icon(icon) { setFixedSize(16, 16); }

void IconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ReviewIcon(m_icon, 16, 1.4).paint(p, QPointF(0, 0), Theme::foreground());
}

InspectorHeader::InspectorHeader(ReviewIcon::Icon icon, const QString &title, const std::optional<QString> &subtitle,
                                 QWidget *parent)
    : QWidget(parent)
{
    auto *line = new QHBoxLayout(this);
    // Within the rows' drawn width (they reach into the panel's padding).
    line->setContentsMargins(InspectorRow::reach, 0, InspectorRow::reach, 10);
    line->setSpacing(8);
    auto *block = new QVBoxLayout;
    block->setSpacing(1);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(new IconView(icon, this));
    m_title = new QLabel(title, this);
    m_title->setFont(Theme::font(12, QFont::DemiBold));
    titleLine->addWidget(m_title);
    block->addLayout(titleLine);
    // The label is made only when there is a subtitle; a null m_subtitle is what subtitle() later
    // reports as none.
    if (subtitle) {
        m_subtitle = new QLabel(*subtitle, this);
        m_subtitle->setFont(Theme::font(11, QFont::Medium));
        QPalette palette = m_subtitle->palette();
        palette.setColor(QPalette::WindowText, Theme::tertiary());
        m_subtitle->setPalette(palette);
        block->addWidget(m_subtitle);
    }
    line->addLayout(block);
    line->addStretch(1);
}

QString InspectorHeader::title() const { return m_title->text(); }

std::optional<QString> InspectorHeader::subtitle() const
{
    return m_subtitle ? std::optional<QString>(m_subtitle->text()) : std::nullopt;
}

namespace InspectorText {

SegmentedRow::Label segmentLabels(QStringList texts)
{
    // The function owns its copy of the texts, as it is called on later paints, when the caller's
    // list may be gone. An index outside the list yields an empty text.
    return [texts = std::move(texts)](QPainter &p, const QRectF &segment, int index, const QColor &foreground) {
        const QString text = texts.value(index);
        const QFont font = panelFont();
        const QFontMetricsF metrics(font);
        const qreal w = MonoDigits::width(text, font);
        // Centres the text both ways: in a segment from 0 to 60, a text 20 wide starts at 30 − 10
        // = 20.
        const QPointF origin(segment.center().x() - w / 2,
                             segment.center().y() + (metrics.ascent() - metrics.descent()) / 2);
        p.setPen(foreground);
        MonoDigits::draw(p, origin, text, font);
    };
}

SegmentedRow *segmentedRow(const QStringList &texts, std::optional<int> selected, std::function<void(int)> choose,
                           QWidget *parent)
{
    auto *row = new SegmentedRow(int(texts.size()), selected, std::move(choose), segmentLabels(texts), parent);
    // The texts are only painted, so without these names assistive tools would have nothing to
    // read for a segment.
    for (int i = 0; i < texts.size(); ++i)
        row->segment(i)->setAccessibleName(texts[i]);
    return row;
}

// Only the first letter changes and the rest keeps its case: "lightBlue" becomes "LightBlue".
QString titleCase(const QString &raw) { return raw.isEmpty() ? raw : raw.left(1).toUpper() + raw.mid(1); }

} // namespace InspectorText
