/*
 * Lets the user choose the key that adjusts the selection: Alt alone or one plain key.
 * startRecording arms the watch for presses outside and moves the keyboard to a capture widget of
 * no size, which sends modifier presses to handleFlags and other presses to handleKey. These store
 * a key and end the recording, or show a note, beep and go on listening. Every ending, whether by
 * a stored key, Esc, lost focus or a press outside, goes through stopRecording. What is shown
 * comes from the settings and m_recording, refreshed by updateView.
 */
#include "windows/adjustkeyrecorder.h"

#include "app/appsettings.h"
#include "platform/keytable.h"
#include "platform/workspace.h"
#include "ui/buttons.h"
#include "ui/keychips.h"
#include "ui/outsidepress.h"
#include "ui/settingskit.h"
#include "ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Compared with the code from KeyTable::virtualKeyOf, not with Qt's key values.
constexpr quint32 escapeKey = 53;
constexpr QSizeF fieldSize(160, 30);
// Room left on each side of the field for the ring, which makes the widget 164 by 34.
constexpr qreal ringReach = 2;
} // namespace

// The key field: the chip or the prompt, with the accent ring while
// recording. A click starts recording.
class AdjustKeyRecorder::Field : public QWidget
{
public:
    explicit Field(AdjustKeyRecorder &recorder) : QWidget(&recorder), m_recorder(recorder)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(int(fieldSize.width() + 2 * ringReach), int(fieldSize.height() + 2 * ringReach));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Adjust selection key"));
        // Reached with Tab like any control; Space or Return records.
        setFocusPolicy(Qt::TabFocus);
    }

    [[nodiscard]] QRectF fieldRect() const { return QRectF(QPointF(ringReach, ringReach), fieldSize); }

protected:
    // A double click's second press comes as a double-click event alone; it
    // records as a press does.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_recorder.startRecording();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Enter on the keypad arrives with the keypad modifier set, so that one is left out of the
        // test.
        const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
        const int key = event->key();
        if (plain && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            m_recorder.startRecording();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        update();
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF f = fieldRect();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.06f));
        p.drawPath(continuousRoundedRect(f, 7));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.16f), 0.5));
        // The 0.5 wide line is centred on its path; moved in by half its width, it ends exactly at
        // the field's edge.
        p.drawPath(continuousRoundedRect(f.adjusted(0.25, 0.25, -0.25, -0.25), 7));
        if (m_recorder.isRecording()) {
            p.setFont(Theme::font(13));
            p.setPen(Theme::secondary());
            p.drawText(f.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, m_recorder.fieldText());
            p.setPen(QPen(Theme::accent(), 2));
            // Moved in by 1, the 2 wide ring covers the outer 2 pixels, just the margin that
            // ringReach leaves around the field.
            p.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8));
        } else {
            KeyChips::paintChips(p, QPointF(f.left() + 8, f.center().y() - 10),
                                 {symbol(m_recorder.m_settings.adjustKey())}, false, 20);
            if (hasFocus()) {
                // The keyboard's place: the recording ring, fainter.
                QColor ring = Theme::accent();
                ring.setAlphaF(0.5f);
                p.setPen(QPen(ring, 2));
                p.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8));
            }
        }
    }

private:
    AdjustKeyRecorder &m_recorder;
};

// Takes the keyboard while recording: a focusable widget of no size that
// hands every key press, window shortcuts included, to the recorder.
class AdjustKeyRecorder::CaptureWidget : public QWidget
{
public:
    explicit CaptureWidget(AdjustKeyRecorder &recorder) : QWidget(&recorder), m_recorder(recorder)
    {
        setFixedSize(0, 0);
        // Takes focus only while recording, so Tab does not stop on a widget nobody can see.
        setFocusPolicy(Qt::NoFocus);
    }

    // Inactive, it hands the focus it holds to `focusTo` (none: to nothing).
    void setActive(bool active, QWidget *focusTo = nullptr)
    {
        // Set before the focus moves below: focusOutEvent must not take our own handing over for
        // the user leaving.
        m_active = active;
        if (active) {
            setFocusPolicy(Qt::StrongFocus);
            // One turn later, after the view that started recording settled.
            QPointer<CaptureWidget> self(this);
            // Recording may have ended before this runs; m_active is read again so that the focus
            // is not taken for nothing.
            QTimer::singleShot(0, this, [self] {
                if (self && self->m_active)
                    self->setFocus(Qt::OtherFocusReason);
            });
            return;
        }
        // Focus is passed on only if it is still here. When the user has already moved to another
        // control, it stays there.
        const bool had = hasFocus();
        if (had && focusTo)
            focusTo->setFocus(Qt::OtherFocusReason);
        else if (had)
            clearFocus();
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    bool event(QEvent *event) override
    {
        // An accepted override makes Qt deliver the press as an ordinary key press instead of
        // triggering a shortcut, so Ctrl+W reaches the recorder and is judged there.
        if (event->type() == QEvent::ShortcutOverride && m_active) {
            event->accept();
            return true;
        }
        // Every key while recording, Tab and Shift+Tab too: QWidget would
        // move the focus with those before the key handler saw them.
        if (event->type() == QEvent::KeyPress && m_active) {
            keyPressEvent(static_cast<QKeyEvent *>(event));
            return true;
        }
        return QWidget::event(event);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        // The user went elsewhere (another control, another window).
        if (m_active)
            m_recorder.stopRecording(false);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (!m_active)
            return QWidget::keyPressEvent(event);
        event->accept();
        // Shift or Ctrl alone has no effect in handleFlags, so recording goes on; a key pressed
        // while one is held is then refused by handleKey.
        if (KeyTable::isModifierKey(event->key())) {
            // Qt may report a modifier's own press without its flag.
            Qt::KeyboardModifiers mods = event->modifiers();
            if (event->key() == Qt::Key_Alt)
                mods |= Qt::AltModifier;
            m_recorder.handleFlags(mods);
            return;
        }
        m_recorder.handleKey(*event);
    }

private:
    AdjustKeyRecorder &m_recorder;
    bool m_active = false;
};

AdjustKeyRecorder::AdjustKeyRecorder(AppSettings &settings, Workspace &workspace, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_workspace(workspace)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_field = new Field(*this);
    row->addWidget(m_field, 0, Qt::AlignVCenter);
    m_useOption = new ThemeButton(QStringLiteral("Use Alt"));
    connect(m_useOption, &QAbstractButton::clicked, this, &AdjustKeyRecorder::useOption);
    row->addWidget(m_useOption, 0, Qt::AlignVCenter);
    m_capture = new CaptureWidget(*this);
    row->addWidget(m_capture);
    row->addStretch(1);
    column->addLayout(row);
    m_note = new Note({}, this);
    m_note->hide();
    column->addWidget(m_note);
    // A press on the field itself is not outside: it goes to the field, which starts recording
    // again.
    m_outside = new OutsidePress(m_field, [this] {
        if (m_recording)
            stopRecording(false);
    });
    // useOption only changes the setting and relies on this signal to refresh the view.
    connect(&m_settings, &AppSettings::adjustKeyChanged, this, &AdjustKeyRecorder::updateView);
    updateView();
}

QWidget *AdjustKeyRecorder::keyField() const
{
    return m_field;
}

QWidget *AdjustKeyRecorder::captureWidget() const
{
    return m_capture;
}

const QSet<quint16> &AdjustKeyRecorder::takenKeyCodes()
{
    return AdjustKey::reservedKeyCodes();
}

QString AdjustKeyRecorder::takenText()
{
    return QStringLiteral("That key is taken in the overlay (Super Shift Ctrl, Esc, ↩, Tab, Space, arrows, digits, N, "
                          "M, R). Pick another.");
}

// Only Kind::key shows its label; any other kind shows the Alt sign.
QString AdjustKeyRecorder::symbol(const AdjustKey &key)
{
    return key.kind == AdjustKey::Kind::key ? key.label : QStringLiteral("⌥");
}

QString AdjustKeyRecorder::fieldText() const
{
    return m_recording ? QStringLiteral("Press Alt or a key…") : keyDisplayName(symbol(m_settings.adjustKey()));
}

// May be called while already recording: it then clears the note and takes the keyboard again, but
// keeps the focus remembered at the start.
void AdjustKeyRecorder::startRecording()
{
    setProblem({});
    // During recording the focus may be on the capture widget, which must not be remembered as the
    // place to return to.
    if (!m_recording) {
        QWidget *focus = QApplication::focusWidget();
        // A widget in another window is not remembered, so ending the recording cannot pull the
        // user over to that window.
        m_focusBefore = focus && focus->window() == window() ? focus : nullptr;
    }
    m_recording = true;
    m_capture->setActive(true);
    m_outside->setArmed(true);
    updateView();
}

void AdjustKeyRecorder::handleKey(const QKeyEvent &event)
{
    const auto code = KeyTable::virtualKeyOf(event);
    // Tested before the modifiers, so Esc cancels even with Shift held, and the setting stays as
    // it was. A press without a code does not match and is refused further down.
    if (code == escapeKey) {
        stopRecording(true);
        return;
    }
    // The keypad modifier is not among these, so a keypad key is not refused for it.
    const Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event.modifiers() & held)
        return refuse();
    if (!code || takenKeyCodes().contains(quint16(*code)))
        return refuse();
    // The key's own character; Qt's text is the unmodified one here, as no
    // modifier is held. Upper case by the full mapping ("ß" is "SS").
    const QString label = event.text().toUpper();
    // A key that types nothing, such as F5, has empty text and would leave the chip without a
    // label.
    if (label.isEmpty() || containsControlCharacter(label))
        return refuse();
    m_settings.setAdjustKey(AdjustKey::key(quint16(*code), label));
    setProblem({});
    // Comes after the key is stored, because the refresh in stopRecording reads the setting.
    stopRecording(true);
}

// Acts as soon as Alt is down, without waiting for its release, and also when Shift or Ctrl is
// held with it.
void AdjustKeyRecorder::handleFlags(Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::AltModifier))
        return;
    m_settings.setAdjustKey(AdjustKey::option());
    setProblem({});
    stopRecording(true);
}

void AdjustKeyRecorder::useOption()
{
    m_settings.setAdjustKey(AdjustKey::option());
}

// Leaves m_recording alone, so the user can try another key at once.
void AdjustKeyRecorder::refuse()
{
    setProblem(takenText());
    m_workspace.beep();
}

// With keepFocus the keyboard goes back to where it was before recording, as after a stored key or
// Esc. Without it, focus still on the capture widget is cleared.
void AdjustKeyRecorder::stopRecording(bool keepFocus)
{
    // One click can end the recording twice, by the outside press and by the lost focus; the
    // second call finds nothing to do.
    if (!m_recording)
        return;
    // Cleared before setActive moves the focus, so that a call coming back from that move returns
    // at the test above.
    m_recording = false;
    m_outside->setArmed(false);
    m_capture->setActive(false, keepFocus ? m_focusBefore.data() : nullptr);
    m_focusBefore = nullptr;
    updateView();
}

// An empty text hides the note.
void AdjustKeyRecorder::setProblem(const QString &problem)
{
    m_problem = problem;
    m_note->setText(problem);
    m_note->setVisible(!problem.isEmpty());
}

void AdjustKeyRecorder::updateView()
{
    const bool isOption = m_settings.adjustKey().kind != AdjustKey::Kind::key;
    // Offered only when it would change something, and hidden while recording, when pressing Alt
    // does the same.
    m_useOption->setVisible(!isOption && !m_recording);
    // The chip is painted, not a label, so the chosen key is told to screen readers here.
    m_field->setAccessibleDescription(keyDisplayName(symbol(m_settings.adjustKey())));
    m_field->update();
}
