#pragma once

#include "ui/buttons.h"

#include <QAbstractButton>
#include <QWidget>

class NameField;
class QLabel;
class SaveAsController;
class SaveAsFileList;
class ThemeSegmented;

// The save-as window's folder button: the folder glyph, the folder's name
// (cut at its end) and a chevron on the kit's control face. A click opens
// its menu (clicked); Space or Down once Tab has reached it asks for the
// menu under the button (openedByKey). Return is the window's: it saves.
class SaveAsFolderButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SaveAsFolderButton(QWidget *parent = nullptr);
    // Shows the folder: its name on the face, its whole path as the tooltip.
    void setFolder(const QString &path);
    [[nodiscard]] QString folderName() const { return text(); }
    [[nodiscard]] QSize sizeHint() const override { return {200, 30}; }

signals:
    void openedByKey();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The primary button with the "↩" hint after its title; drawn at half
// opacity while disabled.
class SaveAsSaveButton : public BoardButton
{
    Q_OBJECT
public:
    static inline const QString hint = QStringLiteral("↩");
    explicit SaveAsSaveButton(QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] qreal drawnOpacity() const { return isEnabled() ? 1.0 : 0.5; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The content of the save-as window: the "Save as" band, the summary, the
// name and folder, the file list, the conflict row while names exist, and
// size, format, Cancel and Save. It reads the controller on every change and
// writes name, oneX and choice back; it decides nothing.
class SaveAsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int headerHeight = 44;

    explicit SaveAsView(SaveAsController &controller, QWidget *parent = nullptr);

    // "Saves 1 capture from Sprint Review." as plain text.
    [[nodiscard]] static QString summaryText(qsizetype captures, const std::optional<QString> &batchTitle);
    // "1 name already exists:" or "N names already exist:".
    [[nodiscard]] static QString conflictText(qint64 count);

    [[nodiscard]] QLabel *summary() const { return m_summary; }
    [[nodiscard]] NameField *nameField() const { return m_name; }
    [[nodiscard]] SaveAsFolderButton *folderButton() const { return m_folder; }
    [[nodiscard]] SaveAsFileList *fileList() const { return m_list; }
    [[nodiscard]] QWidget *conflictRow() const { return m_conflictRow; }
    [[nodiscard]] QLabel *conflictLabel() const { return m_conflictLabel; }
    [[nodiscard]] ThemeSegmented *choiceControl() const { return m_choice; }
    [[nodiscard]] ThemeSegmented *sizeControl() const { return m_size; }
    [[nodiscard]] QLabel *formatLabel() const { return m_format; }
    [[nodiscard]] BoardButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] SaveAsSaveButton *saveButton() const { return m_save; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    SaveAsController &m_controller;
    QLabel *m_summary = nullptr;
    NameField *m_name = nullptr;
    SaveAsFolderButton *m_folder = nullptr;
    SaveAsFileList *m_list = nullptr;
    QWidget *m_conflictRow = nullptr;
    QLabel *m_conflictLabel = nullptr;
    ThemeSegmented *m_choice = nullptr;
    ThemeSegmented *m_size = nullptr;
    QLabel *m_format = nullptr;
    BoardButton *m_cancel = nullptr;
    SaveAsSaveButton *m_save = nullptr;
};
