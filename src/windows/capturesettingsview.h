#pragma once

#include "model/settingsenums.h"
#include "ui/settingspage.h"

#include <QList>
#include <QString>

class AdjustKeyRecorder;
class AppSettings;
class GlobalHotKeys;
class Note;
class PointerPreview;
class QComboBox;
class QLabel;
class RatiosEditor;
class SettingsRow;
class ShortcutController;
class ShortcutRecorder;
class SwitchRow;
class ThemeSegmented;
class Workspace;

// The Capture settings page: the global shortcuts, the idle gap of batches,
// window shadows, the adjust key, the ratios, the pointer, whether our own
// windows show in captures, and the overlay's crosshair, loupe and the label
// rows under the loupe. Every control writes its setting at once; the overlay
// reads them at the start of the next capture.
class CaptureSettingsView : public SettingsPage
{
    Q_OBJECT
public:
    // Where the content column starts inside the page's column: over it stand
    // the shortcut header and the shortcut note.
    static constexpr int contentIndent = 188;

    CaptureSettingsView(AppSettings &settings, ShortcutController &shortcuts, GlobalHotKeys &hotKeys,
                        Workspace &workspace, QWidget *parent = nullptr);

    [[nodiscard]] static QString shortcutTitle(ShortcutID id);
    [[nodiscard]] static QList<IdleGap> idleGapChoices();
    [[nodiscard]] static QString idleGapTitle(IdleGap gap);

    // The page's children from top to bottom (header, rows, note, dividers).
    [[nodiscard]] QList<QWidget *> pageChildren() const { return m_children; }
    [[nodiscard]] QWidget *shortcutHeader() const { return m_header; }
    [[nodiscard]] QList<QLabel *> headerLabels() const { return m_headerLabels; }
    [[nodiscard]] Note *shortcutNote() const { return m_shortcutNote; }
    [[nodiscard]] QList<SettingsRow *> shortcutRows() const { return m_shortcutRows; }
    [[nodiscard]] QList<ShortcutRecorder *> recorders(ShortcutID id) const;
    [[nodiscard]] QComboBox *idleGapPicker() const { return m_idleGap; }
    [[nodiscard]] SwitchRow *shadowSwitch() const { return m_shadow; }
    [[nodiscard]] AdjustKeyRecorder *adjustKeyRecorder() const { return m_adjust; }
    [[nodiscard]] RatiosEditor *ratiosEditor() const { return m_ratios; }
    [[nodiscard]] SwitchRow *pointerSwitch() const { return m_pointer; }
    [[nodiscard]] SwitchRow *showInCapturesSwitch() const { return m_showInCaptures; }
    [[nodiscard]] ThemeSegmented *crosshairControl() const { return m_crosshair; }
    [[nodiscard]] ThemeSegmented *loupeControl() const { return m_loupe; }
    [[nodiscard]] SwitchRow *positionSwitch() const { return m_positionRow; }
    [[nodiscard]] SwitchRow *keyHintSwitch() const { return m_keyHintRow; }
    [[nodiscard]] PointerPreview *pointerPreview() const { return m_preview; }

private:
    SettingsRow *addSettingsRow(const QString &label, const QList<QWidget *> &content);
    void addChild(QWidget *child);

    AppSettings &m_settings;
    QList<QWidget *> m_children;
    QWidget *m_header = nullptr;
    QList<QLabel *> m_headerLabels;
    QList<SettingsRow *> m_shortcutRows;
    QList<QList<ShortcutRecorder *>> m_recorders;
    Note *m_shortcutNote = nullptr;
    QComboBox *m_idleGap = nullptr;
    SwitchRow *m_shadow = nullptr;
    AdjustKeyRecorder *m_adjust = nullptr;
    RatiosEditor *m_ratios = nullptr;
    SwitchRow *m_pointer = nullptr;
    SwitchRow *m_showInCaptures = nullptr;
    ThemeSegmented *m_crosshair = nullptr;
    ThemeSegmented *m_loupe = nullptr;
    SwitchRow *m_positionRow = nullptr;
    SwitchRow *m_keyHintRow = nullptr;
    PointerPreview *m_preview = nullptr;
};
