/*
 * Frames a column of settings rows in a vertical scroll area whose size hint follows the content's
 * height up to a cap. A layout request on the content reaches eventFilter, which settles the
 * layout and calls measure(). That stores a new height in m_height, then announces it, and
 * sizeHint() turns it into the frame's height through frameHeight().
 */
#include "ui/settingspage.h"

#include "ui/theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
std::optional<qreal> primaryScreenHeight()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return qreal(screen->availableGeometry().height());
    return std::nullopt;
}
} // namespace

// The function is stored rather than its result, so sizeHint() reads the screen's current height
// each time.
SettingsPage::SettingsPage(int spacing, QWidget *parent) : QScrollArea(parent), m_available(primaryScreenHeight)
{
    setFrameShape(QFrame::NoFrame);
    // Tab goes to the page's controls, never to the page itself (it scrolls
    // to show the control that has the keyboard).
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area leaves the content's size alone; measure() sets it.
    setWidgetResizable(false);
    // The page stands on the window colour, as its window does.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Theme::window());
    dark.setColor(QPalette::Base, Theme::window());
    setPalette(dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px; }"
        " QScrollBar::handle:vertical { background: rgba(255, 255, 255, 64); border-radius: 3px; min-height: 24px; }"
        " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *content = new QWidget;
    content->setFixedWidth(pageWidth);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(24, 16, 24, 16);
    m_column->setSpacing(spacing);
    m_column->setAlignment(Qt::AlignTop);
    setWidget(content);
    content->installEventFilter(this);
}

void SettingsPage::addRow(QWidget *row)
{
    m_column->addWidget(row);
}

std::optional<qreal> SettingsPage::frameHeight(qreal measured, std::optional<qreal> available)
{
    // With 900 available the cap is 760: content of 500 gives 500, content of 1000 gives 760 and
    // scrolls.
    if (measured == 0)
        return std::nullopt;
    const qreal cap = available ? *available - screenMargin : qreal(capWithoutScreen);
    return std::min(measured, cap);
}

void SettingsPage::setAvailableHeightSource(std::function<std::optional<qreal>()> source)
{
    // An empty function counts as having no screen, so the cap is then 660. The signal is sent
    // even if the resulting height is the same.
    m_available = std::move(source);
    updateGeometry();
    emit heightChanged();
}

void SettingsPage::measure()
{
    QWidget *content = widget();
    const int forWidth = content->heightForWidth(pageWidth);
    // heightForWidth() is negative when nothing in the content depends on its width; the plain
    // size hint serves then.
    const qreal height = forWidth >= 0 ? forWidth : content->sizeHint().height();
    content->resize(pageWidth, int(std::ceil(height)));
    if (height == m_height)
        return;
    // Stored before the two calls below, because a listener that asks for sizeHint() must get the
    // new height.
    m_height = height;
    updateGeometry();
    emit heightChanged();
}

bool SettingsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        // Let the layout settle first, then measure what it made.
        const bool handled = QScrollArea::eventFilter(watched, event);
        widget()->layout()->activate();
        measure();
        return handled;
    }
    return QScrollArea::eventFilter(watched, event);
}

QSize SettingsPage::sizeHint() const
{
    const auto frame = frameHeight(m_height, m_available ? m_available() : std::nullopt);
    const qreal height = frame ? *frame : widget()->sizeHint().height();
    // Rounded up as in measure(), so a fractional height does not leave the frame a pixel short of
    // its content.
    return QSize(pageWidth, int(std::ceil(height)));
}
