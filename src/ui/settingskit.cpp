/*
 * Provides the widgets and factory functions that settings pages are put together from.
 * SettingsRow sets a label beside a column of controls and Notes, and SwitchRow pairs a title with
 * a SwitchToggle. A Note's height depends on its width: heightForWidth and paintEvent both go
 * through textRect and layNote, so the measured and the drawn lines agree. Changing a Note's text
 * or warning state requests a new layout from its parent. SwitchRow keeps no value of its own; the
 * toggle's checked state is the only one.
 */
#include "ui/settingskit.h"

#include "ui/boardicon.h"
#include "ui/mainthread.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

bool containsControlCharacter(const QString &text)
{
    // Works on whole code points: a format character beyond U+FFFF is stored as two surrogates in
    // a QString, and neither half has the category looked for here. A tab (Cc) or a zero-width
    // space (Cf) gives true.
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

QLabel *makeSettingsLabel(const QString &text, qreal size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // QLabel would otherwise detect rich text by itself and render markup in a string instead of
    // showing it literally.
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLineEdit *makeSettingsField(const QString &placeholder, int width, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFixedWidth(width);
    field->setFont(Theme::font(12));
    // Focus changes only the border's colour, not its width, so the text does not shift when the
    // field gets the keyboard.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255, 255, 255, 20); color: #F5F5F7;"
                                        " border: 1px solid rgba(255, 255, 255, 41); border-radius: 5px;"
                                        " padding: 2px 5px; }"
                                        " QLineEdit:focus { border: 1px solid #2E7BFF; }"));
    return field;
}

QComboBox *makeSettingsPicker(const QStringList &items, const QString &name, QWidget *parent)
{
    auto *picker = new QComboBox(parent);
    picker->addItems(items);
    picker->setAccessibleName(name);
    picker->setFont(Theme::font(13));
    // The picker's width follows its items, including ones added after this call.
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // A transparent border that turns the accent colour while the picker has
    // the keyboard: the ring shows without the picker changing size.
    picker->setStyleSheet(QStringLiteral(
        "QComboBox { background: rgba(255, 255, 255, 26); color: #F5F5F7; border: 2px solid transparent;"
        " border-radius: 6px; padding: 1px 20px 1px 7px; }"
        " QComboBox:focus { border-color: #2E7BFF; }"
        " QComboBox::drop-down { border: none; width: 18px; }"
        " QComboBox QAbstractItemView { background: #2C2C2E; color: #F5F5F7;"
        " selection-background-color: #2E7BFF; }"));
    return picker;
}

namespace {

// Measuring and drawing must use the same font, so layNote, the size hints and paintEvent all take
// it from here.
QFont noteFont()
{
    return Theme::font(12);
}

// Lays the text out at `width` and returns each line's top and the height.
qreal layNote(QTextLayout &layout, qreal width)
{
    // The line positions are stored in `layout`, ready for draw(). Three lines of height 15 get
    // their tops at 0, 17.5 and 35, and the result is 50: the extra spacing goes between lines,
    // not after the last one.
    const QFontMetricsF metrics(noteFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    int lines = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how much text this line takes, so it has to be set before the next
        // createLine() call, which goes on from where this line ends.
        line.setLineWidth(width);
        if (lines > 0)
            y += Note::extraLineSpacing;
        line.setPosition(QPointF(0, y));
        y += metrics.height();
        ++lines;
    }
    layout.endLayout();
    return y;
}

} // namespace

Note::Note(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Not Fixed vertically: a fixed policy caps the height at the size hint,
    // which is measured at the note's ideal width, not the width it gets.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on the width the layout grants, which heightForWidth answers.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

void Note::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // New text may need another number of lines, so the parent layout has to ask for the size
    // again; update() alone would repaint at the old height.
    updateGeometry();
    update();
}

void Note::setWarning(bool warning)
{
    if (warning == m_warning)
        return;
    m_warning = warning;
    // The sign and padding change both the height and the room left for text, so this needs a new
    // layout as well as a repaint.
    updateGeometry();
    update();
}

QRectF Note::textRect(qreal width, qreal height) const
{
    if (!m_warning)
        return QRectF(0, 0, width, height);
    // A warning note 200 wide and 30 high leaves its text 200 - 26 - 6 = 168 by 18, starting at
    // (26, 6). The lower bound of 1 keeps the line width positive in a very narrow note.
    const qreal left = warningPadding + warningSign + warningGap;
    return QRectF(left, warningPadding, std::max<qreal>(1, width - left - warningPadding),
                  std::max<qreal>(0, height - 2 * warningPadding));
}

int Note::heightForWidth(int width) const
{
    // An empty note takes no height, even as a warning.
    if (m_text.isEmpty())
        return 0;
    QTextLayout layout(m_text, noteFont());
    // Only the width of the rectangle matters here, so the height is passed as 0. A warning is at
    // least as high as its sign: one line of 15 gives max(15, 14) + 2 * 6 = 27.
    const qreal text = layNote(layout, textRect(std::max(1, width), 0).width());
    return int(std::ceil(m_warning ? std::max(text, warningSign) + 2 * warningPadding : text));
}

QSize Note::sizeHint() const
{
    // Ideal width: the text on one line, at most a settings column wide.
    const QFontMetricsF metrics(noteFont());
    const qreal extra = m_warning ? warningPadding + warningSign + warningGap + warningPadding : 0;
    // 404 is what a SettingsRow has left for its content on a SettingsPage: 640 - 2 * 24 - 170 -
    // 18. Longer text wraps, and the height is computed for the capped width.
    const int width = std::min(404, int(std::ceil(metrics.horizontalAdvance(m_text) + extra)));
    return QSize(width, heightForWidth(width));
}

QSize Note::minimumSizeHint() const
{
    // Lets a layout make the note narrower than its one-line width; the text then wraps and
    // heightForWidth grows.
    return QSize(0, 0);
}

void Note::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF room = textRect(width(), height());
    if (m_warning) {
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = Theme::danger();
        tint.setAlphaF(0.16);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        BoardIcon{BoardGlyph::warning, warningSign, 1.4}.paint(
            p, QPointF(warningPadding, warningPadding + std::max<qreal>(0, (QFontMetricsF(noteFont()).height() - warningSign) / 2)),
            Theme::danger());
    }
    p.setPen(m_warning ? Theme::foreground() : Theme::tertiary());
    QTextLayout layout(m_text, noteFont());
    // The same layout as in heightForWidth, at the width actually granted, so the lines fill the
    // height the note asked for.
    layNote(layout, room.width());
    layout.draw(&p, room.topLeft());
}

SettingsRow::SettingsRow(const QString &label, const QList<QWidget *> &content, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    row->setSpacing(columnGap);
    m_label = makeSettingsLabel(label, 13, Theme::secondary(), this);
    m_label->setFixedWidth(labelWidth);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_label->setContentsMargins(0, 6, 0, 0);
    row->addWidget(m_label, 0, Qt::AlignTop);

    m_column = new QWidget(this);
    m_content = new QVBoxLayout(m_column);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(contentSpacing);
    m_content->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The stretch gives the column all the width the fixed label leaves, which is the width Notes
    // wrap to.
    row->addWidget(m_column, 1);
    for (QWidget *w : content)
        addContent(w);
}

// The layout makes the widget a child of m_column, so the row owns it from here on.
void SettingsRow::addContent(QWidget *widget)
{
    // Notes follow the column's width; everything else keeps its own size
    // at the leading edge.
    if (qobject_cast<Note *>(widget))
        m_content->addWidget(widget);
    else
        m_content->addWidget(widget, 0, Qt::AlignLeft);
}

namespace {
// Used by both sizeHint and paintEvent, so the track fills the widget at its hinted size.
QSizeF switchSize(SwitchToggle::Size size)
{
    return size == SwitchToggle::Size::small ? QSizeF(32, 18) : QSizeF(40, 24);
}
} // namespace

SwitchToggle::SwitchToggle(const QString &accessibleName, Size size, QWidget *parent)
    : QAbstractButton(parent), m_size(size)
{
    // Without this a click would not change the state, and clicked() would always carry false.
    setCheckable(true);
    setAccessibleName(accessibleName);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Reached with Tab only; a mouse click flips the switch without taking the keyboard from
    // another control.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize SwitchToggle::sizeHint() const
{
    return switchSize(m_size).toSize();
}

void SwitchToggle::paintEvent(QPaintEvent *)
{
    UI_ASSERT_MAIN_THREAD();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = switchSize(m_size);
    const QRectF track(QPointF(0, (height() - size.height()) / 2), size);
    const qreal radius = track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? Theme::accent() : Theme::edge());
    p.drawRoundedRect(track, radius, radius);
    const qreal inset = 2;
    const qreal knob = track.height() - 2 * inset;
    // The small track is 32 by 18, so the knob is 18 - 4 = 14 across and its left edge is at 2
    // when off and at 32 - 2 - 14 = 16 when on.
    const qreal x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    p.setBrush(Theme::foreground());
    p.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
    if (hasFocus()) {
        // On, the track is the accent colour itself: the ring is drawn in the
        // foreground colour then, so that it shows in either state.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(isChecked() ? Theme::foreground() : Theme::accent(), 1.5));
        // Inset by half the pen's width, so the ring lies wholly inside the track and is not
        // clipped by the widget's edge.
        p.drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }
}

SwitchRow::SwitchRow(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    m_title = makeSettingsLabel(title, 13, Theme::foreground(), this);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_toggle = new SwitchToggle(title, SwitchToggle::Size::small, this);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    // clicked(), unlike toggled(), is not emitted by setChecked(), which is what keeps setOn()
    // silent. The toggle has already changed when the signal comes, so isOn() agrees with the
    // value passed on.
    connect(m_toggle, &QAbstractButton::clicked, this, &SwitchRow::flipped);
}

QString SwitchRow::title() const
{
    return m_title->text();
}

bool SwitchRow::isOn() const
{
    return m_toggle->isChecked();
}

void SwitchRow::setOn(bool on)
{
    if (m_toggle->isChecked() != on)
        m_toggle->setChecked(on);
}
