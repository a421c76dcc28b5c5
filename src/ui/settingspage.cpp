#include "ui/settingspage.h"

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

SettingsPage::SettingsPage(int spacing, QWidget *parent) : QScrollArea(parent), m_available(primaryScreenHeight)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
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
    if (measured == 0)
        return std::nullopt;
    const qreal cap = available ? *available - screenMargin : qreal(capWithoutScreen);
    return std::min(measured, cap);
}

void SettingsPage::setAvailableHeightSource(std::function<std::optional<qreal>()> source)
{
    m_available = std::move(source);
    updateGeometry();
    emit heightChanged();
}

void SettingsPage::measure()
{
    QWidget *content = widget();
    const int forWidth = content->heightForWidth(pageWidth);
    const qreal height = forWidth >= 0 ? forWidth : content->sizeHint().height();
    content->resize(pageWidth, int(std::ceil(height)));
    if (height == m_height)
        return;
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
    return QSize(pageWidth, int(std::ceil(height)));
}
