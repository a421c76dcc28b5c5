#include "review/canvas/labeltextview.h"

#include "ui/mainthread.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QPainter>

#include <cmath>

// The editor's side of input methods: the commit is typed text; the composing
// (pre-edit) text is only shown, until it is committed or dropped.

QString LabelTextView::shownText() const
{
    if (!isComposing())
        return m_model.text();
    QString shown = m_model.text();
    shown.replace(m_model.selectionStart(), m_model.selectionEnd() - m_model.selectionStart(), m_preedit);
    return shown;
}

qsizetype LabelTextView::shownCursor() const
{
    return isComposing() ? preeditStart() + m_preeditCaret : m_model.cursor();
}

bool LabelTextView::wantsCaret() const
{
    return isComposing() ? m_preeditCaretShown : !m_model.hasSelection();
}

void LabelTextView::inputMethodEvent(QInputMethodEvent *event)
{
    UI_ASSERT_MAIN_THREAD();
    event->accept();
    m_goalX.reset();
    // The commit first (typed text, replacing the selection or the range the
    // event names around the insertion point), then the new composing text,
    // which takes the place of the old one whole.
    const QString commit = event->commitString();
    bool edited = false;
    if (event->replacementLength() == 0 && event->replacementStart() == 0) {
        if (!commit.isEmpty())
            edited = m_model.insert(commit);
    } else {
        edited = m_model.replace(m_model.cursor() + event->replacementStart(), event->replacementLength(), commit);
    }
    const QString preedit = event->preeditString();
    qsizetype caret = preedit.size();
    bool caretShown = true;
    for (const QInputMethodEvent::Attribute &a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            caret = std::clamp<qsizetype>(a.start, 0, preedit.size());
            caretShown = a.length != 0;
        }
    }
    const bool shownChanged = edited || preedit != m_preedit;
    m_preedit = preedit;
    m_preeditCaret = caret;
    m_preeditCaretShown = caretShown;
    changed(shownChanged);
}

bool LabelTextView::clearPreedit()
{
    if (!isComposing())
        return false;
    m_preedit.clear();
    m_preeditCaret = 0;
    m_preeditCaretShown = true;
    return true;
}

void LabelTextView::settlePreedit()
{
    if (!isComposing())
        return;
    // An input method answers with its commit (or an empty composing text).
    QGuiApplication::inputMethod()->commit();
    if (clearPreedit()) {
        QGuiApplication::inputMethod()->reset();
        changed(true);
    }
}

QVariant LabelTextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return boundsToWidget(m_caretRect).toAlignedRect();
    case Qt::ImCursorPosition:
        return int(m_model.cursor());
    case Qt::ImAnchorPosition:
        return int(m_model.anchor());
    case Qt::ImSurroundingText:
        return text();
    case Qt::ImTextBeforeCursor:
        return text().left(m_model.cursor());
    case Qt::ImTextAfterCursor:
        return text().mid(m_model.cursor());
    case Qt::ImCurrentSelection:
        return m_model.selectedText();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

QList<QRectF> LabelTextView::preeditUnderline() const
{
    QList<QRectF> rects;
    if (!isComposing() || !m_placement)
        return rects;
    const double v = viewScale();
    const qsizetype from = preeditStart();
    const qsizetype to = from + m_preedit.size();
    const double thickness = std::max(1.0, std::round(m_placement->font.size * v / 18));
    for (const LabelEditorLayout::Line &line : m_placement->lines) {
        const qsizetype a = std::max(from, line.start);
        const qsizetype b = std::min(to, line.end());
        if (a >= b)
            continue;
        // Under the letters themselves, which in mixed text lie in more than one stretch.
        for (const auto &[left, right] : line.text.carets.spans(a - line.start, b - line.start)) {
            const QRectF under =
                boundsToWidget(QRectF(line.baseline.x + left, line.baseline.y, right - left, 0));
            const double y = std::round(under.top() + std::max(thickness, m_placement->font.descent * v / 3));
            rects.append(QRectF(under.left(), y, under.width(), thickness));
        }
    }
    return rects;
}
