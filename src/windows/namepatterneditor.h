#pragma once

#include "export/filenamer.h"

#include <QList>
#include <QWidget>

class AppSettings;
class ChipRow;
class QLineEdit;
class TokenChip;

// Edits the file-name pattern: the pattern row (one chip per token; a click
// removes it, a drag reorders it) over the palette row (one chip per kind of
// token, a click appends it, and a field that appends a text token). It keeps
// no pattern of its own: it reads the setting at every change and writes the
// whole changed list at once.
class NamePatternEditor : public QWidget
{
    Q_OBJECT
public:
    static constexpr auto payloadPrefix = "tobrinel-name-token:";

    explicit NamePatternEditor(AppSettings &settings, QWidget *parent = nullptr);

    // "Date", "Time", "Source app", "Sequence", "Batch name", or a text
    // between typographic double quotes.
    [[nodiscard]] static QString tokenTitle(const NameToken &token);
    // The tokens the palette offers, in its order.
    [[nodiscard]] static QList<NameToken> paletteTokens();

    void addToken(const NameToken &token);
    void removeToken(int index);
    // Appends the field's text, trimmed of spaces and tabs, as a text token
    // unless nothing is left; empties the field in every case.
    void addTextToken();
    void moveToken(qint64 from, qint64 to);
    // Moves the dragged token to an insertion slot.
    void dropToken(qint64 from, int slot);

    [[nodiscard]] ChipRow *patternRow() const { return m_patternRow; }
    [[nodiscard]] QList<TokenChip *> paletteChips() const { return m_palette; }
    [[nodiscard]] QLineEdit *textField() const { return m_field; }
    [[nodiscard]] QList<TokenChip *> patternChips() const;

private:
    void rebuild();

    AppSettings &m_settings;
    ChipRow *m_patternRow = nullptr;
    QList<TokenChip *> m_palette;
    QLineEdit *m_field = nullptr;
};
