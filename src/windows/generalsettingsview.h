#pragma once

#include "ui/settingspage.h"
#include "windows/savefolderrow.h"

#include <QString>

#include <optional>

class AppSettings;
class NamePatternEditor;
class Note;
class QComboBox;
class SwitchRow;
class SwitchToggle;
class ThemeSegmented;
class Workspace;

// The General settings page: where and how exported files are written, the
// login item and the animations. Every control writes its setting at once.
// Built once with the settings window and kept, so its state (the login
// switch's last reading and error, the pattern editor's field and the save
// folder's error) lasts for the process.
class GeneralSettingsView : public SettingsPage
{
    Q_OBJECT
public:
    // `executable`: our own program by its absolute path, which the login
    // item starts. `home`: the folder that "~" abbreviates.
    GeneralSettingsView(AppSettings &settings, Workspace &workspace, QString executable, QString home,
                        SaveFolderRow::FolderChooser chooser = {}, QWidget *parent = nullptr);

    // The example file name for the settings as they are now.
    [[nodiscard]] static QString exampleName(const AppSettings &settings);
    // What the login note says when the autostart entry could not be
    // written (`on`) or removed.
    [[nodiscard]] static QString loginErrorText(bool on, const QString &reason);

    [[nodiscard]] QStringList rowTitles() const;
    [[nodiscard]] SaveFolderRow *saveFolderRow() const { return m_folder; }
    [[nodiscard]] NamePatternEditor *patternEditor() const { return m_pattern; }
    [[nodiscard]] QComboBox *casePicker() const { return m_case; }
    [[nodiscard]] ThemeSegmented *joinControl() const { return m_join; }
    [[nodiscard]] Note *exampleNote() const { return m_example; }
    [[nodiscard]] ThemeSegmented *formatControl() const { return m_format; }
    [[nodiscard]] ThemeSegmented *sizeControl() const { return m_size; }
    [[nodiscard]] SwitchRow *suffixSwitch() const { return m_suffix; }
    [[nodiscard]] Note *sizeNote() const { return m_sizeNote; }
    [[nodiscard]] ThemeSegmented *batchControl() const { return m_batch; }
    [[nodiscard]] SwitchToggle *loginSwitch() const { return m_login; }
    [[nodiscard]] Note *loginNote() const { return m_loginNote; }
    [[nodiscard]] SwitchRow *animationsSwitch() const { return m_animations; }

    [[nodiscard]] bool openAtLogin() const { return m_openAtLogin; }
    [[nodiscard]] const std::optional<QString> &loginError() const { return m_loginError; }
    // Flips the login item to `on` and shows what the desktop then reports.
    void changeLoginItem(bool on);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showExample();

    AppSettings &m_settings;
    Workspace &m_workspace;
    QString m_executable;
    bool m_openAtLogin = false;
    std::optional<QString> m_loginError;

    SaveFolderRow *m_folder = nullptr;
    NamePatternEditor *m_pattern = nullptr;
    QComboBox *m_case = nullptr;
    ThemeSegmented *m_join = nullptr;
    Note *m_example = nullptr;
    ThemeSegmented *m_format = nullptr;
    ThemeSegmented *m_size = nullptr;
    SwitchRow *m_suffix = nullptr;
    Note *m_sizeNote = nullptr;
    ThemeSegmented *m_batch = nullptr;
    SwitchToggle *m_login = nullptr;
    Note *m_loginNote = nullptr;
    SwitchRow *m_animations = nullptr;
    QList<class SettingsRow *> m_rows;
};
