#pragma once

#include "platform/clock.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

// The about window's content: icon, name, version, the copy button, the
// privacy statement and the rights notice, in a frame of exactly 280 × 340
// points. The copy button puts versionInfoText() on the clipboard and says
// "Copied" until 1.5 s after its most recent press ("Not copied", with the
// reason as its tool tip, when the clipboard stayed another program's).
class AboutView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int contentWidth = 280;
    static constexpr int contentHeight = 340;
    static constexpr Duration copiedFor = std::chrono::milliseconds(1500);

    explicit AboutView(Clock &clock, QWidget *parent = nullptr);
    ~AboutView() override;

    // The copy button's action.
    void copyVersionInfo();

    [[nodiscard]] bool isCopied() const { return m_copied; }
    [[nodiscard]] bool isNotCopied() const { return m_notCopied.has_value(); }
    [[nodiscard]] QPushButton *copyButton() const { return m_copyButton; }
    [[nodiscard]] QString copyButtonText() const;

    // The shown texts, from the application's build facts.
    [[nodiscard]] static QString nameText();
    [[nodiscard]] static QString versionText();
    [[nodiscard]] static QString privacyText();
    [[nodiscard]] static QString rightsText();

signals:
    void copiedChanged();

protected:
    void changeEvent(QEvent *event) override;

private:
    void setCopied(bool copied);
    void updateCopyButton();

    Clock &m_clock;
    bool m_copied = false;
    std::optional<QString> m_notCopied; // why, while the button says so
    Delay m_resetTask;
    QPushButton *m_copyButton = nullptr;
};
