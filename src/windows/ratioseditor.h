#pragma once

#include "model/aspectratio.h"

#include <QString>
#include <QWidget>

class AppSettings;
class ChipRow;
class GlyphButton;
class Note;
class QLineEdit;
class Workspace;

// The chip of one ratio: its number in the list, its label and a button
// that removes it.
class RatioChip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int height = 24;

    RatioChip(int index, const AspectRatio &ratio, QWidget *parent = nullptr);

    [[nodiscard]] GlyphButton *removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GlyphButton *m_remove = nullptr;
};

// Edits the selection ratios the capture overlay offers: a wrapping row of
// numbered chips that can be removed and reordered, and a plus button that
// opens a field for a new ratio (while the list holds 8 or fewer). Refused
// input is told in a note under the row, with the beep. The list lives only
// in the setting; every change writes it at once.
class RatiosEditor : public QWidget
{
    Q_OBJECT
public:
    static constexpr auto payloadPrefix = "tobrinel-ratio:";

    RatiosEditor(AppSettings &settings, Workspace &workspace, QWidget *parent = nullptr);

    void startAdding();
    void commitRatio();
    void cancelAdding();
    void removeRatio(int index);
    void moveRatio(qint64 from, int slot);

    [[nodiscard]] bool isAdding() const { return m_adding; }
    [[nodiscard]] const QString &problem() const { return m_problem; }
    [[nodiscard]] ChipRow *row() const { return m_row; }
    [[nodiscard]] QList<RatioChip *> chips() const;
    [[nodiscard]] QLineEdit *field() const { return m_field; }
    [[nodiscard]] GlyphButton *addButton() const { return m_add; }
    [[nodiscard]] Note *note() const { return m_note; }

    static QString notARatioText() { return QStringLiteral("Type width:height in whole numbers up to 99, like 16:9."); }

private:
    void rebuild();
    void setProblem(const QString &problem);
    void updateAddControl();

    AppSettings &m_settings;
    Workspace &m_workspace;
    bool m_adding = false;
    QString m_problem;
    ChipRow *m_row = nullptr;
    QLineEdit *m_field = nullptr;
    GlyphButton *m_add = nullptr;
    Note *m_note = nullptr;
};
