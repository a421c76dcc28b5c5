/*
 * Draws a rounded name entry around a frameless line edit. The inner field reports focus changes
 * and Esc through callbacks; the outer widget uses the first to decide whether to paint the focus
 * ring, and passes on the user's edits as its own signal.
 */
#include "windows/namefield.h"

#include "ui/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

SelectingTextField::SelectingTextField(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setFont(Theme::font(13));
    QPalette palette = this->palette();
    // A transparent base lets the face painted by NameField show through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Theme::foreground());
    palette.setColor(QPalette::Highlight, Theme::accent());
    palette.setColor(QPalette::HighlightedText, Theme::foreground());
    setPalette(palette);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void SelectingTextField::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    // Only the first show takes the focus and selects the text; showing the field again leaves the
    // caret and selection alone.
    if (m_selectedOnce)
        return;
    m_selectedOnce = true;
    // One turn later, once the window is up and can take the focus.
    QTimer::singleShot(0, this, [self = QPointer<SelectingTextField>(this)] {
        if (!self)
            return;
        self->activateWindow();
        self->setFocus(Qt::OtherFocusReason);
        self->selectAll();
    });
}

void SelectingTextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    onFocus(true);
}

void SelectingTextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    onFocus(false);
}

void SelectingTextField::keyPressEvent(QKeyEvent *event)
{
    // Only a plain Esc cancels. The keypad flag is ignored, but Esc with Shift, for example, goes
    // on to QLineEdit.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        onCancel();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event); // ignores Return, which reaches the window
}

NameField::NameField(QWidget *parent) : QWidget(parent)
{
    // The ring needs room on every side: 236 + 2 × 3 by 30 + 2 × 3 makes 242 × 36.
    setFixedSize(fieldWidth + 2 * ringOutset, fieldHeight + 2 * ringOutset);
    m_edit = new SelectingTextField(this);
    m_edit->setAccessibleName(QStringLiteral("Name"));
    m_edit->setGeometry(ringOutset + 10, ringOutset, fieldWidth - 20, fieldHeight);
    m_edit->onFocus = [this](bool focused) {
        if (m_focused == focused)
            return;
        m_focused = focused;
        update();
    };
    // textEdited fires for the user's edits but not for setText, so text set from outside doesn't
    // come back through edited.
    connect(m_edit, &QLineEdit::textEdited, this, &NameField::edited);
}

void NameField::setText(const QString &text)
{
    if (m_edit->text() != text)
        m_edit->setText(text);
}

QRectF NameField::faceRect() const
{
    return QRectF(ringOutset, ringOutset, fieldWidth, fieldHeight);
}

void NameField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face = faceRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 20)); // white at 8 %
    p.drawPath(continuousRoundedRect(face, 7));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Theme::edge(), 0.5));
    // Inset by half the pen width, which keeps the 0.5 stroke inside the face.
    p.drawPath(continuousRoundedRect(face.adjusted(0.25, 0.25, -0.25, -0.25), 7));
    if (m_focused) {
        // This is the whole widget's rectangle; the inset of 1 below keeps the 2-wide stroke from
        // being clipped at its edge.
        const QRectF ring = face.adjusted(-ringOutset, -ringOutset, ringOutset, ringOutset);
        p.setPen(QPen(Theme::accent(), 2));
        p.drawPath(continuousRoundedRect(ring.adjusted(1, 1, -1, -1), 10));
    }
}
