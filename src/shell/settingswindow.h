#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class SettingsPage;
class ThemeSegmented;

// The settings window: a tab strip over the pages, one page shown at a
// time. Built once and kept: closing hides it, so the pages and their state
// last for the process. Its size follows the shown page's frame (640 wide,
// as tall as the page up to the screen's cap) plus the tab strip.
class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int stripHeight = 48;

    explicit SettingsWindow(const QList<QPair<QString, SettingsPage *>> &pages, QWidget *parent = nullptr);

    [[nodiscard]] QStringList tabTitles() const;
    [[nodiscard]] int currentIndex() const { return m_current; }
    [[nodiscard]] SettingsPage *page(int index) const { return m_pages.value(index).second; }
    [[nodiscard]] ThemeSegmented *tabStrip() const { return m_strip; }
    void showPage(int index);

    // Shows the window (centred the first time), above our other windows
    // while `aboveReview`, raises it and asks for activation.
    void present(bool aboveReview);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void fitToPage();

    QList<QPair<QString, SettingsPage *>> m_pages;
    ThemeSegmented *m_strip = nullptr;
    int m_current = -1;
    bool m_placed = false;
    bool m_onTop = false;
};
