/*
 * Shows the ratios from the settings as numbered chips and takes in new ones through a field that
 * trades places with a plus button. Adding, removing and moving each change a copy of the list and
 * write it back; ratiosChanged then rebuilds all chips, which renumbers them. Only the open field
 * and the current problem text are state of the editor itself. The field opens with startAdding()
 * and closes through commitRatio() or cancelAdding(), while refused input leaves it open.
 */
#include "windows/ratioseditor.h"

#include "app/appsettings.h"
#include "platform/workspace.h"
#include "ui/keychips.h"
#include "ui/monodigits.h"
#include "ui/settingskit.h"
#include "ui/theme.h"
#include "windows/chiprow.h"
#include "windows/tokenchip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A ratio's label with digits of one width.
class RatioLabel : public QWidget
{
public:
    RatioLabel(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font12());
        // Rounded up, since a fraction cut off would clip the last digit. Width and painting must
        // use the same font and the same MonoDigits measure.
        return QSize(int(std::ceil(MonoDigits::width(m_text, font12()))), int(std::ceil(metrics.height())));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Theme::foreground());
        const QFontMetricsF metrics(font12());
        const qreal baseline = height() / 2.0 + (metrics.ascent() - metrics.descent()) / 2;
        MonoDigits::draw(p, QPointF(0, baseline), m_text, font12());
    }

private:
    static QFont font12() { return Theme::font(12, QFont::Medium); }
    QString m_text;
};

// Esc in the field.
class EscapeFilter : public QObject
{
public:
    EscapeFilter(QObject *parent, std::function<void()> onEscape) : QObject(parent), m_onEscape(std::move(onEscape)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Qt sends ShortcutOverride before the key press. Accepting it claims Esc for the field,
        // so a shortcut on Esc does not take it first; the real KeyPress then follows. The
        // callback runs on that one only, or a single press would cancel twice.
        const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
        if (isKey && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                m_onEscape();
            // Stops the event here, so the Esc that cancels the entry is not also handled by the
            // field or its parents.
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_onEscape;
};

} // namespace

RatioChip::RatioChip(int index, const AspectRatio &ratio, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(height);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(3, 0, 8, 0);
    row->setSpacing(5);
    // Numbers count from 1 and are fixed when the chip is made; a chip whose place changes has to
    // be replaced, as rebuild() does.
    const QString number = QString::number(index + 1);
    row->addWidget(new KeyChips({number}, false, 20, this), 0, Qt::AlignVCenter);
    row->addWidget(new RatioLabel(ratio.label(), this), 0, Qt::AlignVCenter);
    m_remove = new GlyphButton(BoardGlyph::xmark, 9, Theme::tertiary(), QSizeF(11, 16), std::nullopt, this);
    m_remove->setToolTip(QStringLiteral("Remove ") + ratio.label());
    m_remove->setAccessibleName(QStringLiteral("Remove ") + ratio.label());
    row->addWidget(m_remove, 0, Qt::AlignVCenter);
    setAccessibleName(number + QStringLiteral(": ") + ratio.label());
}

void RatioChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.08f));
    p.drawPath(continuousRoundedRect(QRectF(rect()), 6));
}

RatiosEditor::RatiosEditor(AppSettings &settings, Workspace &workspace, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_workspace(workspace)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_row = new ChipRow(QString::fromLatin1(payloadPrefix), [this](qint64 from, int slot) { moveRatio(from, slot); },
                        this);
    m_field = makeSettingsField(QStringLiteral("16:9"), 70);
    m_field->hide();
    connect(m_field, &QLineEdit::returnPressed, this, &RatiosEditor::commitRatio);
    // The filter is a child of the field it watches, so it goes when the field goes.
    m_field->installEventFilter(new EscapeFilter(m_field, [this] { cancelAdding(); }));
    m_add = new GlyphButton(BoardGlyph::plus, 10, Theme::secondary(), QSizeF(22, 22),
                            QColor::fromRgbF(1, 1, 1, 0.08f));
    m_add->setToolTip(QStringLiteral("Add a ratio"));
    m_add->setAccessibleName(QStringLiteral("Add a ratio"));
    connect(m_add, &QAbstractButton::clicked, this, &RatiosEditor::startAdding);
    m_row->addTrailing(m_field);
    m_row->addTrailing(m_add);
    column->addWidget(m_row);
    m_note = new Note({}, this);
    m_note->hide();
    column->addWidget(m_note);

    connect(&m_settings, &AppSettings::ratiosChanged, this, &RatiosEditor::rebuild);
    // Comes last because rebuild() ends in updateAddControl(), which needs the field and the plus
    // button.
    rebuild();
}

QList<RatioChip *> RatiosEditor::chips() const
{
    QList<RatioChip *> out;
    // Null pointers to chips already gone fail the cast and are skipped.
    for (const QPointer<QWidget> &chip : m_row->chips())
        if (auto *ratio = qobject_cast<RatioChip *>(chip.data()))
            out << ratio;
    return out;
}

void RatiosEditor::startAdding()
{
    m_adding = true;
    // Shows the field before it is given the focus, so typing can start at once.
    updateAddControl();
    m_field->setFocus(Qt::OtherFocusReason);
}

// Parses the field, looks for a ratio of the same shape and only then writes the list. Either
// refusal shows a note, beeps and returns early, with the typed text and the open field kept for
// correction.
void RatiosEditor::commitRatio()
{
    const auto ratio = AspectRatio::parse(m_field->text());
    if (!ratio) {
        setProblem(notARatioText());
        m_workspace.beep();
        return;
    }
    QList<AspectRatio> ratios = m_settings.ratios();
    for (const AspectRatio &listed : std::as_const(ratios)) {
        // Compares shapes rather than labels, and the note names the ratio as it was typed, not
        // the one already listed.
        if (listed.sameShape(*ratio)) {
            setProblem(ratio->label() + QStringLiteral(" is already in the list."));
            m_workspace.beep();
            return;
        }
    }
    ratios.append(*ratio);
    m_settings.setRatios(ratios);
    m_field->clear();
    setProblem({});
    m_adding = false;
    // The rebuild set off by writing the list may have run while m_adding was still true; this
    // call closes the field and brings the plus button back if there is room.
    updateAddControl();
}

void RatiosEditor::cancelAdding()
{
    m_adding = false;
    m_field->clear();
    setProblem({});
    updateAddControl();
}

void RatiosEditor::removeRatio(int index)
{
    QList<AspectRatio> ratios = m_settings.ratios();
    // Indexes outside the list are ignored without a write.
    if (index < 0 || index >= ratios.size())
        return;
    ratios.removeAt(index);
    m_settings.setRatios(ratios);
}

void RatiosEditor::moveRatio(qint64 from, int slot)
{
    QList<AspectRatio> ratios = m_settings.ratios();
    const qint64 count = ratios.size();
    if (from < 0 || from >= count)
        return;
    // A slot is a gap counted with the chip still in place. From 0 to slot 2 the target is 1, as
    // the chip's own removal shifts the rest down. Slots 0 and 1 both leave chip 0 where it is.
    const qint64 target = from < slot ? qint64(slot) - 1 : qint64(slot);
    if (target == from || target < 0 || target >= count)
        return;
    ratios.move(from, target);
    m_settings.setRatios(ratios);
}

void RatiosEditor::setProblem(const QString &problem)
{
    // An empty text means no problem and hides the note, so callers clear it with an empty string.
    m_problem = problem;
    m_note->setText(problem);
    m_note->setVisible(!problem.isEmpty());
}

void RatiosEditor::updateAddControl()
{
    m_field->setVisible(m_adding);
    // The plus button is hidden while the field is open and when the list is full, so it must be
    // worked out again after every change of either.
    m_add->setVisible(!m_adding && m_settings.ratios().size() < AspectRatio::maxCount);
}

void RatiosEditor::rebuild()
{
    const QList<AspectRatio> ratios = m_settings.ratios();
    QList<QWidget *> chips;
    for (int i = 0; i < ratios.size(); ++i) {
        auto *chip = new RatioChip(i, ratios[i]);
        connect(chip->removeButton(), &QAbstractButton::clicked, this, [this, i] { removeRatio(i); });
        // These are slots, not indexes, hence the uneven steps: slot i + 1 is the gap right after
        // the chip and would leave it in place, while i + 2 lands it at i + 1. At the ends the
        // target falls outside the list and moveRatio() drops it.
        setReorderActions(chip, [this, i] { moveRatio(i, i - 1); }, [this, i] { moveRatio(i, i + 2); });
        chips << chip;
    }
    m_row->setChips(chips);
    updateAddControl();
}
