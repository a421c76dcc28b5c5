#include "shell/settingswindow.h"

#include "capture/overlaycontroller.h"
#include "ui/settingskit.h"
#include "ui/settingspage.h"
#include "ui/buttons.h"
#include "ui/theme.h"
#include "ui/mappedwindow.h"
#include "ui/windowplacement.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {
// The page column's side margin, which the failure note keeps too.
constexpr int failureNoteMargin = 24;
constexpr qreal tabHeight = 46;
constexpr qreal tabGap = 4;
QFont tabFont()
{
    return Theme::font(11, QFont::Medium);
}
} // namespace

SettingsTabStrip::SettingsTabStrip(const QList<Tab> &tabs, QWidget *parent) : QWidget(parent), m_tabs(tabs)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void SettingsTabStrip::setSelectedIndex(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    update();
}

QList<QRectF> SettingsTabStrip::tabRects() const
{
    const QFontMetricsF metrics(tabFont());
    QList<QRectF> rects;
    qreal x = 0;
    for (const Tab &tab : m_tabs) {
        const qreal width = std::max<qreal>(64, metrics.horizontalAdvance(tab.title) + 24);
        rects << QRectF(x, 0, width, tabHeight);
        x += width + tabGap;
    }
    return rects;
}

QSize SettingsTabStrip::sizeHint() const
{
    const QList<QRectF> rects = tabRects();
    return QSize(rects.isEmpty() ? 0 : int(std::ceil(rects.last().right())), int(tabHeight));
}

void SettingsTabStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(tabFont());
    const QList<QRectF> rects = tabRects();
    for (int i = 0; i < rects.size(); ++i) {
        const bool selected = i == m_selected;
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::control());
            p.drawPath(continuousRoundedRect(rects[i], 8));
        }
        const QColor color = selected ? Theme::accent() : Theme::secondary();
        BoardIcon{m_tabs[i].glyph, 18, 1.4}.paint(p, QPointF(rects[i].center().x() - 9, rects[i].top() + 6), color);
        p.setPen(selected ? Theme::foreground() : Theme::secondary());
        p.drawText(QRectF(rects[i].left(), rects[i].top() + 27, rects[i].width(), 16), Qt::AlignHCenter | Qt::AlignTop,
                   m_tabs[i].title);
        if (selected && hasFocus())
            paintFocusRing(p, rects[i], 8);
    }
}

void SettingsTabStrip::keyPressEvent(QKeyEvent *event)
{
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (!plain || step == 0)
        return QWidget::keyPressEvent(event);
    event->accept();
    const int next = m_selected + step;
    if (m_selected >= 0 && next >= 0 && next < m_tabs.size())
        emit picked(next);
}

void SettingsTabStrip::mousePressEvent(QMouseEvent *event)
{
    const QList<QRectF> rects = tabRects();
    for (int i = 0; i < rects.size(); ++i)
        if (event->button() == Qt::LeftButton && rects[i].contains(event->position()))
            emit picked(i);
}

SettingsWindow::SettingsWindow(const QList<Page> &pages, KeepAbove keepAbove, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_pages(pages), m_keepAbove(std::move(keepAbove))
{
    setWindowTitle(QStringLiteral("Settings"));
    setProperty(capturableProperty, true);
    // Shown only when the user asks for it: the keyboard goes with it.
    new MappedWatch(this, [this] {
        if (m_activate && internalWinId())
            m_activate(std::uint32_t(internalWinId()));
    });
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Theme::window());
    dark.setColor(QPalette::WindowText, Theme::foreground());
    setPalette(dark);
    setAutoFillBackground(true);

    QList<SettingsTabStrip::Tab> tabs;
    for (const Page &entry : std::as_const(m_pages))
        tabs << SettingsTabStrip::Tab{entry.title, entry.glyph};
    m_strip = new SettingsTabStrip(tabs, this);
    m_strip->setAccessibleName(QStringLiteral("Settings pages"));
    connect(m_strip, &SettingsTabStrip::picked, this, &SettingsWindow::showPage);
    m_failureNote = new Note({}, this);
    m_failureNote->setWarning(true);
    m_failureNote->hide();
    for (const Page &entry : std::as_const(m_pages)) {
        entry.page->setParent(this);
        entry.page->hide();
        // A page is capped by the free height of the display the window is
        // on, which need not be the primary one: the desktop's own panels
        // (work area, struts) left out.
        entry.page->setAvailableHeightSource([this]() -> std::optional<qreal> {
            const QRect free = freeAreaAround(geometry());
            return free.isEmpty() ? std::nullopt : std::optional<qreal>(free.height());
        });
        connect(entry.page, &SettingsPage::heightChanged, this, [this, page = entry.page] {
            if (this->page(m_current) == page)
                fitToPage();
        });
    }
    showPage(0);
}

QStringList SettingsWindow::tabTitles() const
{
    QStringList titles;
    for (const Page &entry : m_pages)
        titles << entry.title;
    return titles;
}

SettingsPage *SettingsWindow::page(int index) const
{
    return index >= 0 && index < m_pages.size() ? m_pages[index].page : nullptr;
}

void SettingsWindow::showPage(int index)
{
    if (index < 0 || index >= m_pages.size() || index == m_current)
        return;
    if (SettingsPage *old = page(m_current))
        old->hide();
    m_current = index;
    m_strip->setSelectedIndex(index);
    page(index)->show();
    fitToPage();
}

void SettingsWindow::fitToPage()
{
    SettingsPage *shown = page(m_current);
    if (!shown)
        return;
    const QSize pageSize = shown->sizeHint();
    const QSize strip = m_strip->sizeHint();
    m_strip->setGeometry((pageSize.width() - strip.width()) / 2, (stripHeight - strip.height()) / 2, strip.width(),
                         strip.height());
    int top = stripHeight;
    if (m_failureNote->isVisibleTo(this)) {
        const int width = pageSize.width() - 2 * failureNoteMargin;
        const int height = m_failureNote->heightForWidth(width);
        m_failureNote->setGeometry(failureNoteMargin, top, width, height);
        top += height + failureNoteMargin / 3;
    }
    // Never taller than the room the window has on its screen, its frame
    // included: the page scrolls.
    const int room = roomOnScreen(this).height();
    const int pageHeight = room > top ? std::min(pageSize.height(), room - top) : pageSize.height();
    shown->setGeometry(0, top, pageSize.width(), pageHeight);
    setFixedSize(pageSize.width(), top + pageHeight);
    // A taller page grows the window downwards: it moves up as far as needed
    // to keep its last rows on the screen.
    keepInsideScreen(this);
}

void SettingsWindow::setWriteFailure(const std::optional<QString> &text)
{
    m_failureNote->setText(text.value_or(QString()));
    m_failureNote->setVisible(text.has_value());
    fitToPage();
}

void SettingsWindow::present(bool aboveReview)
{
    m_onTop = aboveReview;
    if (!isVisible()) {
        // Measured before it shows, so that the window maps at its page's
        // capped height: a window resized while the window manager takes
        // it on may keep the size it mapped at (fluxbox), the page's
        // natural height, taller than the screen.
        ensurePolished();
        if (SettingsPage *shown = page(m_current))
            shown->measure();
    }
    presentWindow(this, m_placed);
    // Qt writes the window's state afresh at every show. The window
    // manager's "above" state, not Qt's stays-on-top flag, which would make
    // a new native window whenever it changed.
    applyKeepAbove();
    // The page may have grown while the window was hidden, or the screen's
    // free area changed.
    fitInsideScreen(this);
}

void SettingsWindow::setAboveReview(bool aboveReview)
{
    if (aboveReview == m_onTop)
        return;
    m_onTop = aboveReview;
    if (isVisible())
        applyKeepAbove();
}

void SettingsWindow::applyKeepAbove()
{
    if (m_keepAbove && internalWinId())
        m_keepAbove(std::uint32_t(internalWinId()), m_onTop);
}

void SettingsWindow::keyPressEvent(QKeyEvent *event)
{
    // Reaches the window when the control holding the keyboard leaves the key
    // alone: a recorder listening, a field's own Esc and an open menu take
    // theirs first.
    if (isCloseWindowKey(*event)) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsWindow::closeEvent(QCloseEvent *event)
{
    // Kept for the process: the pages and what they hold stay. The event is
    // refused and the window hidden instead, since an accepted close makes Qt
    // destroy the native window.
    event->ignore();
    hide();
}
