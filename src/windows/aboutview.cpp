/*
 * Lays out the about window's fixed column of icon, texts and copy button, and runs the button's
 * three states: ready, copied and not copied. A press writes to the clipboard, records the outcome
 * in m_copied and m_notCopied, and schedules the way back to ready on the clock. The button's
 * icon, text and tool tip are derived from those two fields alone. The icon and the version line
 * are small widgets that paint themselves.
 */
#include "windows/aboutview.h"

#include "app/appmodel.h"
#include "menubar/clipboardfiles.h"
#include "ui/boardicon.h"
#include "ui/monodigits.h"
#include "ui/theme.h"
#include "windows/appicon.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The system's green, used by the copy button's confirmation.
const QColor confirmGreen(0x34, 0xC7, 0x59);

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

// The icon, hidden from screen readers: it says nothing the name does not.
class IconView : public QWidget
{
public:
    explicit IconView(qreal size, QWidget *parent = nullptr) : QWidget(parent), m_size(size)
    {
        setFixedSize(int(size), int(size));
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The empty source rectangle stands for the whole pixmap, which is scaled into the logical
        // target whatever its size in device pixels.
        p.drawPixmap(QRectF(0, 0, m_size, m_size), applicationIcon(m_size, devicePixelRatioF()),
                     QRectF());
    }

private:
    qreal m_size;
};

// One line of text whose digits share one advance, so that the version does
// not change width from build to build.
class MonoDigitLine : public QWidget
{
public:
    MonoDigitLine(QString text, QFont font, QWidget *parent = nullptr)
        : QWidget(parent), m_text(std::move(text)), m_font(std::move(font))
    {
        // The text is painted by hand, so a screen reader has only this name to read.
        setAccessibleName(m_text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        const QFontMetricsF metrics(m_font);
        // Rounded up so that the last digit is not clipped: a width of 80.2 asks for 81.
        return QSize(int(std::ceil(MonoDigits::width(m_text, m_font))), int(std::ceil(metrics.height())));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Read from the palette at each paint, so the line follows a palette change.
        p.setPen(withAlpha(palette().color(QPalette::WindowText), 0.55));
        const QFontMetricsF metrics(m_font);
        MonoDigits::draw(p, QPointF(0, metrics.ascent()), m_text, m_font);
    }

private:
    QString m_text;
    QFont m_font;
};

QLabel *makeLabel(const QString &text, const QFont &font, qreal alpha, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Characters such as < and & in the texts are shown as they stand, not taken for markup.
    label->setTextFormat(Qt::PlainText);
    // At full strength the label goes on inheriting its palette; setting a colour would pin it.
    if (alpha < 1) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, withAlpha(palette.color(QPalette::WindowText), alpha));
        label->setPalette(palette);
    }
    return label;
}

} // namespace

AboutView::AboutView(Clock &clock, QWidget *parent) : QWidget(parent), m_clock(clock)
{
    setFixedSize(contentWidth, contentHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    // This stretch and its equal at the end share the spare height, which centres the column
    // vertically.
    layout->addStretch(1);

    auto *icon = new IconView(96, this);
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    layout->addSpacing(14);
    layout->addWidget(makeLabel(nameText(), Theme::font(17, QFont::DemiBold), 1, this), 0, Qt::AlignHCenter);

    layout->addSpacing(4);
    layout->addWidget(new MonoDigitLine(versionText(), Theme::font(12), this), 0, Qt::AlignHCenter);

    layout->addSpacing(12);
    m_copyButton = new QPushButton(this);
    m_copyButton->setFlat(true);
    m_copyButton->setFont(Theme::font(12));
    m_copyButton->setCursor(Qt::PointingHandCursor);
    m_copyButton->setIconSize(QSize(12, 12));
    connect(m_copyButton, &QPushButton::clicked, this, &AboutView::copyVersionInfo);
    layout->addWidget(m_copyButton, 0, Qt::AlignHCenter);

    layout->addSpacing(18);
    layout->addWidget(makeLabel(privacyText(), Theme::font(12), 0.55, this), 0, Qt::AlignHCenter);

    layout->addSpacing(6);
    layout->addWidget(makeLabel(rightsText(), Theme::font(11), 0.3, this), 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // The button has neither icon nor text until this call.
    updateCopyButton();
}

AboutView::~AboutView()
{
    // Its action points at this view.
    m_resetTask.cancel();
}

void AboutView::copyVersionInfo()
{
    const auto put = putOnClipboard([] {
        auto *item = new QMimeData;
        item->setText(versionInfoText());
        return item;
    });
    // Set before setCopied, whose refresh of the button reads both fields. Success clears the
    // reason and failure clears m_copied, so at most one of them holds.
    m_notCopied = put ? std::nullopt : std::optional(clipboardFailureText(put.error()));
    setCopied(put.ok());
    // setCopied returns early when m_copied does not change, as on a failure from the ready state,
    // so the button is refreshed here too.
    updateCopyButton();
    // Each press starts the wait afresh: a second press 1 s after the first keeps the message
    // until 2.5 s.
    m_resetTask.cancel();
    m_resetTask = m_clock.schedule(copiedFor, [this] {
        m_notCopied.reset();
        setCopied(false);
        updateCopyButton();
    });
}

QString AboutView::copyButtonText() const
{
    if (m_copied)
        return QStringLiteral("Copied");
    return m_notCopied ? QStringLiteral("Not copied") : QStringLiteral("Copy version info");
}

QString AboutView::nameText()
{
    return infoPlistString(QStringLiteral("CFBundleDisplayName"))
        .value_or(infoPlistString(QStringLiteral("CFBundleName")).value_or(QStringLiteral("Tobrinel")));
}

// Entries of 1.2 and 34 read "Version 1.2 (34)"; a missing entry adds an empty string.
QString AboutView::versionText()
{
    return QStringLiteral("Version ") + infoPlistString(QStringLiteral("CFBundleShortVersionString")).value_or(QString())
        + QStringLiteral(" (") + infoPlistString(QStringLiteral("CFBundleVersion")).value_or(QString()) + u')';
}

QString AboutView::privacyText()
{
    return QStringLiteral("Everything stays on your computer.\nNo account.");
}

QString AboutView::rightsText()
{
    return infoPlistString(QStringLiteral("NSHumanReadableCopyright")).value_or(QString());
}

// A palette change may arrive before the constructor has built the button, hence the null test.
void AboutView::changeEvent(QEvent *event)
{
    // The button's symbol is drawn in the palette's accent colour.
    if (event->type() == QEvent::PaletteChange && m_copyButton)
        updateCopyButton();
    QWidget::changeEvent(event);
}

// Emits copiedChanged only on a real change, and after the button is updated, so that listeners
// find the new text on it.
void AboutView::setCopied(bool copied)
{
    if (copied == m_copied)
        return;
    m_copied = copied;
    updateCopyButton();
    Q_EMIT copiedChanged();
}

void AboutView::updateCopyButton()
{
    const QColor color = m_copied ? confirmGreen : m_notCopied ? Theme::danger() : palette().color(QPalette::Highlight);
    const BoardGlyph glyph = m_copied ? BoardGlyph::check : m_notCopied ? BoardGlyph::warning : BoardGlyph::copy;
    // The pixmap holds one colour at one pixel ratio, so a new state or palette needs a new
    // pixmap.
    m_copyButton->setIcon(QIcon(BoardIcon{glyph, 12, 1.5}.pixmap(color, devicePixelRatioF())));
    m_copyButton->setText(copyButtonText());
    // An empty text removes the reason left by an earlier failure.
    m_copyButton->setToolTip(m_notCopied.value_or(QString()));
}
