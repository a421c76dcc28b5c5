#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "ui/boardicon.h"
#include "ui/windowplacement.h"

class Note;
class SettingsPage;

// The window's tabs: one glyph above its title per page, the shown one on
// the kit's control fill. A click shows that page.
class SettingsTabStrip : public QWidget
{
    Q_OBJECT
public:
    struct Tab
    {
        QString title;
        BoardGlyph glyph;
    };
    explicit SettingsTabStrip(const QList<Tab> &tabs, QWidget *parent = nullptr);

    [[nodiscard]] const QList<Tab> &tabs() const { return m_tabs; }
    void setSelectedIndex(int index);
    [[nodiscard]] int selectedIndex() const { return m_selected; }
    [[nodiscard]] QList<QRectF> tabRects() const;
    [[nodiscard]] QSize sizeHint() const override;

signals:
    void picked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    // Reached with Tab: Left and Right pick the page beside the shown one.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<Tab> m_tabs;
    int m_selected = -1;
};

// The settings window: a tab strip over the pages, one page shown at a
// time. Built once and kept: closing hides it (its close button, Esc or
// Ctrl+W), so the pages and their state last for the process. Its size
// follows the shown page's frame (640 wide, as tall as the page up to the
// screen's cap) plus the tab strip, and never more than its room on the
// screen it is on (the page scrolls).
class SettingsWindow : public QWidget, public FitsItsRoom
{
    Q_OBJECT
public:
    static constexpr int stripHeight = 56;

    struct Page
    {
        QString title;
        BoardGlyph glyph;
        SettingsPage *page;
    };
    // Asks the window manager to keep the window (by its number) above
    // ordinary windows, or no longer.
    using KeepAbove = std::function<void(std::uint32_t window, bool above)>;
    explicit SettingsWindow(const QList<Page> &pages, KeepAbove keepAbove = {}, QWidget *parent = nullptr);
    // Gives the window (by its number) the keyboard once the window manager
    // has mapped it: a request made before it manages the window is lost.
    using Activate = std::function<void(std::uint32_t window)>;
    void setActivate(Activate activate) { m_activate = std::move(activate); }

    [[nodiscard]] QStringList tabTitles() const;
    [[nodiscard]] int currentIndex() const { return m_current; }
    [[nodiscard]] SettingsPage *page(int index) const;
    [[nodiscard]] SettingsTabStrip *tabStrip() const { return m_strip; }
    void showPage(int index);

    // Shows the window (centred the first time), above our other windows
    // while `aboveReview`, raises it and asks for activation.
    void present(bool aboveReview);
    // The review opened or closed: the window stands above ordinary windows
    // only while the review is open, shown or not.
    void setAboveReview(bool aboveReview);
    [[nodiscard]] bool isAboveReview() const { return m_onTop; }

    // A note under the tabs, over every page: why the last change could not
    // be saved. None hides it.
    void setWriteFailure(const std::optional<QString> &text);
    [[nodiscard]] Note *writeFailureNote() const { return m_failureNote; }

    // Sized to the shown page again, within the room the window has on its
    // screen now, and moved inside it while shown.
    void fitToRoom() override { fitToPage(); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fitToPage();
    void applyKeepAbove();

    QList<Page> m_pages;
    KeepAbove m_keepAbove;
    Activate m_activate;
    SettingsTabStrip *m_strip = nullptr;
    Note *m_failureNote = nullptr;
    int m_current = -1;
    bool m_placed = false;
    bool m_onTop = false;
};
