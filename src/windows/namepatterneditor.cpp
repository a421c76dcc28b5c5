/*
 * Turns clicks, typed text and drops into edits of the name pattern held in the settings. Each
 * edit copies the current list, changes the copy and hands it back whole. The edit methods never
 * touch the pattern row themselves: it follows namePatternChanged, whose handler builds every chip
 * anew. That is why a chip can simply remember its index. The palette is built once, in the
 * constructor, and stays as it is.
 */
#include "windows/namepatterneditor.h"

#include "app/appsettings.h"
#include "ui/settingskit.h"
#include "windows/chiprow.h"
#include "windows/flowrow.h"
#include "windows/tokenchip.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Spaces of every kind and tabs, but not line breaks.
bool isBlank(QChar c)
{
    return c == u'\t' || (c.category() == QChar::Separator_Space);
}

QString trimBlanks(const QString &text)
{
    // Two indexes close in from both ends, so blanks inside the text stay: " a b" and a tab gives
    // begin 1, end 4 and "a b". If all is blank they meet and the result is empty, which
    // addTextToken takes as nothing to add.
    qsizetype begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

NamePatternEditor::NamePatternEditor(AppSettings &settings, QWidget *parent) : QWidget(parent), m_settings(settings)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_patternRow = new ChipRow(QString::fromLatin1(payloadPrefix),
                               [this](qint64 from, int slot) { dropToken(from, slot); }, this);
    // Keeps the strip one chip high when the pattern is empty, so there is still somewhere to drop
    // or look.
    m_patternRow->setMinimumHeight(int(TokenChip::height));
    column->addWidget(m_patternRow);

    auto *palette = new QWidget(this);
    auto *flow = new FlowRow(ChipRow::spacing, palette);
    for (const NameToken &token : paletteTokens()) {
        auto *chip = new TokenChip(tokenTitle(token), false, palette);
        // The token is captured by value because the list it comes from lives only as long as this
        // loop.
        connect(chip, &QAbstractButton::clicked, this, [this, token] { addToken(token); });
        flow->addWidget(chip);
        m_palette << chip;
    }
    m_field = makeSettingsField(QStringLiteral("Text"), 90, palette);
    connect(m_field, &QLineEdit::returnPressed, this, &NamePatternEditor::addTextToken);
    flow->addWidget(m_field);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    palette->setSizePolicy(policy);
    column->addWidget(palette);

    connect(&m_settings, &AppSettings::namePatternChanged, this, &NamePatternEditor::rebuild);
    // No signal has come yet, so the first set of chips is built by hand.
    rebuild();
}

QString NamePatternEditor::tokenTitle(const NameToken &token)
{
    // The switch has no default, so a compiler that checks enum switches can point out a kind with
    // no title. A text token leaves it and gets its title from its own literal.
    switch (token.kind) {
    case NameToken::Kind::date: return QStringLiteral("Date");
    case NameToken::Kind::time: return QStringLiteral("Time");
    case NameToken::Kind::sourceApp: return QStringLiteral("Source app");
    case NameToken::Kind::sequence: return QStringLiteral("Sequence");
    case NameToken::Kind::batchName: return QStringLiteral("Batch name");
    case NameToken::Kind::text: break;
    }
    return QStringLiteral("\u201C") + token.literal + QStringLiteral("\u201D");
}

QList<NameToken> NamePatternEditor::paletteTokens()
{
    return {NameToken::date(), NameToken::time(), NameToken::sourceApp(), NameToken::sequence(),
            NameToken::batchName()};
}

void NamePatternEditor::addToken(const NameToken &token)
{
    QList<NameToken> pattern = m_settings.namePattern();
    pattern.append(token);
    m_settings.setNamePattern(pattern);
}

void NamePatternEditor::removeToken(int index)
{
    QList<NameToken> pattern = m_settings.namePattern();
    // An index outside the list changes nothing and writes nothing.
    if (index < 0 || index >= pattern.size())
        return;
    pattern.removeAt(index);
    m_settings.setNamePattern(pattern);
}

void NamePatternEditor::addTextToken()
{
    const QString text = trimBlanks(m_field->text());
    m_field->clear();
    if (!text.isEmpty())
        addToken(NameToken::text(text));
}

void NamePatternEditor::moveToken(qint64 from, qint64 to)
{
    QList<NameToken> pattern = m_settings.namePattern();
    const qint64 count = pattern.size();
    // Chips at either end rely on this check: their reorder actions ask for -1 or for count, and
    // both are refused. A move onto itself is dropped too, so the setting is not written for
    // nothing.
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    pattern.move(from, to);
    m_settings.setNamePattern(pattern);
}

void NamePatternEditor::dropToken(qint64 from, int slot)
{
    // Slots are counted with the dragged token still in place, and taking it out shifts later ones
    // down by one. In A B C D, dragging B (1) to slot 3 gives target 2 and A C B D. Slots 1 and 2
    // both mean "stay" for B.
    moveToken(from, from < slot ? slot - 1 : slot);
}

QList<TokenChip *> NamePatternEditor::patternChips() const
{
    QList<TokenChip *> chips;
    // The row hands out guarded pointers; one whose chip is gone is null, fails the cast and is
    // left out.
    for (const QPointer<QWidget> &chip : m_patternRow->chips())
        if (auto *token = qobject_cast<TokenChip *>(chip.data()))
            chips << token;
    return chips;
}

void NamePatternEditor::rebuild()
{
    const QList<NameToken> pattern = m_settings.namePattern();
    QList<QWidget *> chips;
    for (int i = 0; i < pattern.size(); ++i) {
        auto *chip = new TokenChip(tokenTitle(pattern[i]), true);
        // The captured index is right only while the pattern is the one read above, so every
        // change must come through here and replace all chips.
        connect(chip, &QAbstractButton::clicked, this, [this, i] { removeToken(i); });
        setReorderActions(chip, [this, i] { moveToken(i, i - 1); }, [this, i] { moveToken(i, i + 1); });
        chips << chip;
    }
    m_patternRow->setChips(chips);
}
