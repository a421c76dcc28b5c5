#include "shell/settingswindow.h"

#include "capture/overlaycontroller.h"
#include "ui/settingspage.h"
#include "ui/theme.h"
#include "ui/windowplacement.h"
#include "ui/themesegmented.h"

#include <QCloseEvent>

SettingsWindow::SettingsWindow(const QList<QPair<QString, SettingsPage *>> &pages, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_pages(pages)
{
    setWindowTitle(QStringLiteral("Settings"));
    setProperty(capturableProperty, true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Theme::window());
    dark.setColor(QPalette::WindowText, Theme::foreground());
    setPalette(dark);
    setAutoFillBackground(true);

    m_strip = new ThemeSegmented(tabTitles(), 24, this);
    m_strip->setAccessibleName(QStringLiteral("Settings pages"));
    connect(m_strip, &ThemeSegmented::picked, this, &SettingsWindow::showPage);
    for (const auto &entry : std::as_const(m_pages)) {
        entry.second->setParent(this);
        entry.second->hide();
        connect(entry.second, &SettingsPage::heightChanged, this, [this, page = entry.second] {
            if (this->page(m_current) == page)
                fitToPage();
        });
    }
    showPage(0);
}

QStringList SettingsWindow::tabTitles() const
{
    QStringList titles;
    for (const auto &entry : m_pages)
        titles << entry.first;
    return titles;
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
    shown->setGeometry(0, stripHeight, pageSize.width(), pageSize.height());
    setFixedSize(pageSize.width(), stripHeight + pageSize.height());
}

void SettingsWindow::present(bool aboveReview)
{
    // Changing the flags re-maps the window: only when the answer changes.
    if (aboveReview != m_onTop) {
        m_onTop = aboveReview;
        setWindowFlag(Qt::WindowStaysOnTopHint, aboveReview);
    }
    presentWindow(this, m_placed);
}

void SettingsWindow::closeEvent(QCloseEvent *event)
{
    // Kept for the process: the pages and what they hold stay. The event is
    // refused and the window hidden instead, since an accepted close makes Qt
    // destroy the native window.
    event->ignore();
    hide();
}
