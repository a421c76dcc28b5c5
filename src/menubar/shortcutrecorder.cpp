/*
 * A shortcut slot is edited here through a small state machine held in m_recording and m_pending.
 * startRecording suspends the controller and takes the keyboard, key events pass through event and
 * keyPressEvent to record, and record stores the combination, clears the slot, gives up, or parks
 * a clash in m_pending. The panel's buttons or keys then answer the clash through keepPrevious,
 * swap or useAnyway. Each of these leaves through endRecording, which hands the keyboard back and
 * has the controller register again from the settings, so a new combination must be stored before
 * it is called. updateView redraws the control from the settings, the controller's status and
 * these two members.
 */
#include "menubar/shortcutrecorder.h"

#include "app/appsettings.h"
#include "menubar/shortcutcontroller.h"
#include "model/keynames.h"
#include "platform/keytable.h"
#include "platform/workspace.h"
#include "ui/buttons.h"
#include "ui/keychips.h"
#include "ui/outsidepress.h"
#include "ui/settingskit.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

// Backspace and Delete (the forward delete) both empty the slot: the desktop
// names the one that clears either way.
constexpr quint32 backspaceKey = 51;
constexpr quint32 deleteKey = 117;
constexpr quint32 escapeKey = 53;
// Both Return keys matter only while a clash waits, where they take the panel's choice. While
// listening they go through the same validity check as other keys.
constexpr quint32 returnKey = 36;
constexpr quint32 keypadEnterKey = 76;

// Sizes in points of the interface, which are logical pixels (a font set in
// typographic points would grow with the desktop's DPI and no longer fit).
QFont uiFont(qreal pt, QFont::Weight weight = QFont::Normal)
{
    return Theme::font(pt, weight);
}

// Labels wrap by default because the clash message can be long; the one-word "Inactive" label
// turns wrapping off again.
QLabel *makeLabel(qreal pt, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(uiFont(pt));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The Clear button inside the field: the "xmark" in a 16 pt square, hit as
// a whole, reached with Tab and pressed with Space like any button.
class ShortcutRecorder::ClearButton : public QAbstractButton
{
public:
    explicit ClearButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(16, 16);
        // With Tab focus only, a mouse click on the cross leaves the keyboard where it was.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::ArrowCursor);
        setToolTip(QStringLiteral("Clear"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hasFocus()) {
            p.setPen(QPen(Theme::accent(), 1.5));
            p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        }
        p.setPen(QPen(Theme::tertiary(), 1.5, Qt::SolidLine, Qt::RoundCap));
        // Insetting the 16 pt square by 4.5 on each side leaves a 7 by 7 cross in the middle,
        // clear of the focus circle.
        const QRectF c = QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5);
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
    }
};

// The field: a plain button showing the combination's chips, "Type a
// shortcut…" or "Add shortcut", with the Clear button and the ring. Pressing
// it records: a click, or Space or Return once Tab has reached it.
class ShortcutRecorder::Field : public QAbstractButton
{
public:
    explicit Field(ShortcutRecorder &recorder) : QAbstractButton(&recorder), m_recorder(recorder)
    {
        setCursor(Qt::PointingHandCursor);
        // A click does not focus the field, so startRecording still finds the widget that had the
        // keyboard before and can return to it afterwards.
        setFocusPolicy(Qt::TabFocus);
        clear = new ClearButton(this);
        QObject::connect(clear, &QAbstractButton::clicked, &recorder, &ShortcutRecorder::clear);
        QObject::connect(this, &QAbstractButton::clicked, &recorder, &ShortcutRecorder::startRecording);
        // Comes after the Clear button is created, since fit moves that button.
        fit();
    }

    // The field is wide enough for its combination's chips, the gap and the
    // Clear button; never narrower than fieldWidth. Key names are words here
    // ("Ctrl", "Shift"), wider than the symbols the field was drawn for.
    void fit()
    {
        const auto combo = m_recorder.combo();
        // Worked example: chips ending at 140.3 need 8 + 140.3 + 4 + 16 + 8 = 176.3, rounded up to
        // 177, and the widget becomes 181 wide with the ring's margin. An empty slot, or one whose
        // chips end at 128 or less, keeps 164.
        qreal width = fieldWidth;
        if (combo) {
            const QList<QRectF> chips = KeyChips::chipRects(combo->symbols(), 20);
            if (!chips.isEmpty())
                width = std::max(width, std::ceil(8 + chips.last().right() + 4 + 16 + 8));
        }
        setFixedSize(int(width) + 4, 30 + 4); // the ring reaches 2 pt beyond the field
        const QRectF f = fieldRect();
        clear->move(int(f.right() - 8 - 16), int(f.center().y() - 8));
    }

    [[nodiscard]] QRectF fieldRect() const { return QRectF(2, 2, width() - 4, 30); }
    [[nodiscard]] bool showsClear() const
    {
        return m_recorder.combo() && !m_recorder.isRecording() && !m_recorder.pending();
    }

    ClearButton *clear = nullptr;

protected:
    // A button presses on Space; Return presses it as well, as it does a
    // dialog's buttons.
    void keyPressEvent(QKeyEvent *e) override
    {
        // The keypad's Enter carries KeypadModifier, so that one is let through; Return with Ctrl,
        // Shift or another modifier falls to the base class.
        const bool plain = !(e->modifiers() & ~Qt::KeypadModifier);
        if (plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            e->accept();
            click();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF f = fieldRect();
        const auto combo = m_recorder.combo();
        // Only an empty slot at rest is drawn fainter. While a clash waits isRecording is still
        // true, so the stronger fill stays.
        const bool faint = !combo && !m_recorder.isRecording();
        QPainterPath shape;
        shape.addRoundedRect(f, 7, 7);
        p.fillPath(shape, QColor(255, 255, 255, faint ? 8 : 20));
        p.setPen(QPen(QColor(255, 255, 255, 41), 0.5));
        p.drawRoundedRect(f.adjusted(0.25, 0.25, -0.25, -0.25), 7, 7);
        // A 2 pt pen centred 1 pt inside the widget covers exactly the margin that fieldRect
        // leaves free, so the ring never overlaps the field.
        const QRectF ringRect = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (const auto ring = m_recorder.ringColor()) {
            p.setPen(QPen(*ring, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(ringRect, 8, 8);
            if (hasFocus()) {
                // The keyboard's place inside the warning ring.
                p.setPen(QPen(Theme::accent(), 1.5));
                p.drawRoundedRect(f.adjusted(0.75, 0.75, -0.75, -0.75), 7, 7);
            }
        } else if (hasFocus()) {
            // The keyboard's place: the recording ring, fainter.
            QColor focus = Theme::accent();
            focus.setAlphaF(0.5f);
            p.setPen(QPen(focus, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(ringRect, 8, 8);
        }
        // Text and chips exclude each other: fieldText is empty exactly when the chips are to be
        // painted. An empty slot with a clash waiting shows "Add shortcut" again, not the
        // listening prompt.
        const QString text = m_recorder.fieldText();
        const qreal x = f.left() + 8;
        if (!text.isEmpty()) {
            const bool listening = m_recorder.isRecording() && !m_recorder.pending();
            p.setFont(uiFont(listening ? 13 : 12));
            p.setPen(listening ? Theme::secondary() : Theme::tertiary());
            QRectF textRect(x, f.top(), f.width() - 16, f.height());
            if (!listening) {
                // The "plus" symbol before "Add shortcut".
                p.drawText(QRectF(x, f.top(), 10, f.height()), Qt::AlignCenter, QStringLiteral("+"));
                // Moves only the left edge: 10 pt for the plus and a 6 pt gap, with the right edge
                // staying 8 pt inside the field.
                textRect.setLeft(x + 16);
            }
            p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
        } else if (combo) {
            // Chips are dimmed for a slot that does not work, but not while a clash waits, when
            // they show the combination that "Keep previous" would leave in place.
            const bool dimmed = m_recorder.inactiveReason() && !m_recorder.pending();
            KeyChips::paintChips(p, QPointF(x, f.center().y() - 10), combo->symbols(), dimmed, 20);
        }
    }

private:
    ShortcutRecorder &m_recorder;
};

ShortcutRecorder::ShortcutRecorder(ShortcutID id, int slot, AppSettings &settings, ShortcutController &shortcuts,
                                   GlobalHotKeys &hotKeys, Workspace &workspace, QWidget *parent)
    : QWidget(parent), m_id(id), m_slot(slot), m_settings(settings), m_shortcuts(&shortcuts), m_hotKeys(hotKeys),
      m_workspace(workspace)
{
    // The recorder itself is no Tab stop, its field is. It still has to accept focus, because it
    // takes the keyboard while listening.
    setFocusPolicy(Qt::ClickFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_field = new Field(*this);
    row->addWidget(m_field);
    m_inactiveLabel = makeLabel(11, Theme::warning(), this);
    m_inactiveLabel->setFont(uiFont(11, QFont::Medium));
    m_inactiveLabel->setText(QStringLiteral("Inactive"));
    m_inactiveLabel->setWordWrap(false);
    row->addWidget(m_inactiveLabel);
    row->addStretch(1);
    column->addLayout(row);

    m_clashPanel = new QWidget(this);
    m_clashPanel->setAutoFillBackground(true);
    QPalette panelPalette = m_clashPanel->palette();
    panelPalette.setColor(QPalette::Window, QColor(255, 255, 255, 15));
    m_clashPanel->setPalette(panelPalette);
    auto *clash = new QVBoxLayout(m_clashPanel);
    clash->setContentsMargins(10, 10, 10, 10);
    clash->setSpacing(8);
    auto *messageRow = new QHBoxLayout;
    messageRow->setSpacing(6);
    auto *mark = makeLabel(13, Theme::warning(), m_clashPanel);
    mark->setText(QStringLiteral("⚠"));
    mark->setAlignment(Qt::AlignTop);
    messageRow->addWidget(mark, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_clashMessage = makeLabel(13, Theme::foreground(), m_clashPanel);
    m_clashNote = new Note({}, m_clashPanel);
    texts->addWidget(m_clashMessage);
    texts->addWidget(m_clashNote);
    messageRow->addLayout(texts, 1);
    clash->addLayout(messageRow);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *keep = new ThemeButton(QStringLiteral("Keep previous"), {}, m_clashPanel);
    keep->setObjectName(QStringLiteral("keepPrevious"));
    m_choice = new ThemeButton(QStringLiteral("Swap"), ThemeButtonStyle{true, false}, m_clashPanel);
    m_choice->setObjectName(QStringLiteral("clashChoice"));
    connect(keep, &QPushButton::clicked, this, &ShortcutRecorder::keepPrevious);
    // One button serves both kinds of clash, so the kind is looked up at the moment of the press;
    // updateView gives it the matching text.
    connect(m_choice, &QPushButton::clicked, this, [this] {
        if (m_pending && m_pending->clash.kind == ShortcutClash::Kind::system)
            useAnyway();
        else
            swap();
    });
    buttons->addWidget(keep);
    buttons->addWidget(m_choice);
    buttons->addStretch(1);
    clash->addLayout(buttons);
    column->addWidget(m_clashPanel);

    m_reasonRow = new QWidget(this);
    auto *reason = new QHBoxLayout(m_reasonRow);
    reason->setContentsMargins(0, 0, 0, 0);
    reason->setSpacing(8);
    m_reasonNote = new Note({}, m_reasonRow);
    m_openShortcuts = new ThemeButton(QStringLiteral("Open Keyboard Shortcuts…"), {}, m_reasonRow);
    m_openShortcuts->setObjectName(QStringLiteral("openKeyboardShortcuts"));
    connect(m_openShortcuts, &QPushButton::clicked, this, &ShortcutRecorder::openKeyboardShortcuts);
    reason->addWidget(m_reasonNote, 1);
    reason->addWidget(m_openShortcuts);
    column->addWidget(m_reasonRow);

    // A press elsewhere in the window while listening ends it; one while a
    // clash waits is the user's answer on the panel, or leaves it waiting.
    m_outside = new OutsidePress(this, [this] {
        if (m_recording && !m_pending)
            endRecording();
    });
    // Status, key names and both sets of combinations can change from elsewhere, for instance when
    // a swap in another recorder rewrites this slot, so each of them redraws this one.
    connect(&shortcuts, &ShortcutController::statusChanged, this, &ShortcutRecorder::updateView);
    connect(&KeyNames::notifier(), &KeyNames::Notifier::changed, this, &ShortcutRecorder::updateView);
    connect(&settings, &AppSettings::shortcutsChanged, this, &ShortcutRecorder::updateView);
    connect(&settings, &AppSettings::secondShortcutsChanged, this, &ShortcutRecorder::updateView);
    // Last, because it touches the widgets created above and sets which of the rows are visible at
    // first.
    updateView();
}

ShortcutRecorder::~ShortcutRecorder()
{
    // Left listening, the controller would stay suspended and every global
    // shortcut unregistered until some other recorder finished.
    if (m_recording) {
        // Does the part of endRecording that matters to others and skips focus and redrawing,
        // which would work on widgets being torn down. Nothing is stored, so the slot keeps its
        // combination.
        m_pending.reset();
        m_recording = false;
        // m_shortcuts is a QPointer and turns null if the controller is destroyed first.
        if (m_shortcuts) {
            m_shortcuts->setSuspended(false);
            m_shortcuts->refresh();
        }
    }
}

std::optional<KeyCombo> ShortcutRecorder::combo() const
{
    return m_settings.combo(m_id, m_slot != 0);
}

std::optional<QString> ShortcutRecorder::inactiveReason() const
{
    // No value means "not inactive", which covers active slots, slots without a status and a
    // controller that is gone.
    if (!m_shortcuts)
        return std::nullopt;
    const auto status = m_shortcuts->status(shortcutSlot());
    if (status.isInactive())
        return status.reason;
    return std::nullopt;
}

std::optional<QColor> ShortcutRecorder::ringColor() const
{
    // Recording is tested first, so a slot that was inactive before shows the accent ring while
    // listening and turns to the warning colour only once a clash waits.
    if (m_recording)
        return m_pending ? Theme::warning() : Theme::accent();
    if (inactiveReason())
        return Theme::warning();
    return std::nullopt;
}

QString ShortcutRecorder::fieldText() const
{
    if (m_recording && !m_pending)
        return QStringLiteral("Type a shortcut…");
    if (combo())
        return {};
    return QStringLiteral("Add shortcut");
}

QString ShortcutRecorder::title(ShortcutID id)
{
    switch (id) {
    case ShortcutID::captureArea: return QStringLiteral("Capture area");
    case ShortcutID::captureWindow: return QStringLiteral("Capture window");
    case ShortcutID::captureScreen: return QStringLiteral("Capture screen");
    case ShortcutID::showTray: return QStringLiteral("Show tray");
    case ShortcutID::startBatch: return QStringLiteral("Start batch");
    }
    // Reached only by a value outside the cases above, which gets an empty title.
    return {};
}

QString ShortcutRecorder::clashMessage() const
{
    if (!m_pending)
        return {};
    const ShortcutClash &clash = m_pending->clash;
    if (clash.kind == ShortcutClash::Kind::system)
        return QStringLiteral("Used by the desktop for %1.").arg(clash.text);
    // For a clash with one of the application's own shortcuts the text is a slot key, not
    // something to read, so it is turned into a title. A key that does not parse is shown as it
    // is.
    const auto holder = ShortcutSlot::fromKey(clash.text);
    return QStringLiteral("Already used for %1.").arg(holder ? title(holder->id) : clash.text);
}

QString ShortcutRecorder::clashNote() const
{
    if (!m_pending || m_pending->clash.kind != ShortcutClash::Kind::system)
        return {};
    const QString release = QStringLiteral("With Use anyway, it reaches Tobrinel once the desktop releases it.");
    // Without a known settings page the note consists of the second sentence alone, so it never
    // names a place the user cannot open.
    if (const auto page = currentKeyboardSettingsPage())
        return QStringLiteral("Turn it off in %1. ").arg(page->name) + release;
    return release;
}

QString ShortcutRecorder::clashChoice() const
{
    if (!m_pending)
        return {};
    return m_pending->clash.kind == ShortcutClash::Kind::system ? QStringLiteral("Use anyway")
                                                                : QStringLiteral("Swap");
}

QString ShortcutRecorder::accessibleLabel() const
{
    return title(m_id) + (m_slot == 0 ? QStringLiteral(" shortcut") : QStringLiteral(" second shortcut"));
}

QString ShortcutRecorder::clearAccessibleLabel() const
{
    return QStringLiteral("Clear ") + title(m_id) + QStringLiteral(" shortcut");
}

QAbstractButton *ShortcutRecorder::clearButton() const
{
    return m_field->clear;
}

QString ShortcutRecorder::accessibleValue() const
{
    const auto c = combo();
    return c ? c->displayString() : QStringLiteral("None");
}

void ShortcutRecorder::startRecording()
{
    // A second call while listening or while a clash waits must not run, as it would replace
    // m_focusBefore with the recorder or a panel button and drop the waiting clash.
    if (m_recording)
        return;
    m_pending.reset();
    m_recording = true;
    if (m_shortcuts) {
        // Suspending comes before unregistering: a refresh triggered in between or later does
        // nothing while suspended, so the hot keys stay released and their presses arrive here as
        // ordinary keys.
        m_shortcuts->setSuspended(true);
        m_shortcuts->center().unregisterAll();
    }
    QWidget *focus = QApplication::focusWidget();
    // Has to be read before setFocus moves the keyboard here. A focus widget in another window is
    // not remembered; endRecording then falls back to the field.
    m_focusBefore = focus && focus->window() == window() ? focus : nullptr;
    setFocus(Qt::OtherFocusReason);
    m_outside->setArmed(true);
    updateView();
}

void ShortcutRecorder::endRecording()
{
    // Ended here (a key, or a button of the clash panel): the keyboard goes
    // back where it was, the field when Space or Return started it. Ended by
    // turning away, it stays where the user turned.
    const QWidget *focus = QApplication::focusWidget();
    const bool focusHere = focus && (focus == this || isAncestorOf(focus));
    // The state is cleared before any focus moves. Giving the focus away triggers focusOutEvent,
    // which would call endRecording a second time if m_recording were still true.
    const QPointer<QWidget> before = std::exchange(m_focusBefore, nullptr);
    m_pending.reset();
    m_recording = false;
    m_outside->setArmed(false);
    if (focusHere) {
        // The remembered widget may have been deleted, hidden or disabled since recording began;
        // the field takes the keyboard in that case.
        QWidget *to = before && before->isVisible() && before->isEnabled() ? before.data() : m_field;
        to->setFocus(Qt::OtherFocusReason);
    }
    if (m_shortcuts) {
        // The flag must be cleared first, since refresh does nothing while suspended and the
        // global shortcuts would stay unregistered.
        m_shortcuts->setSuspended(false);
        m_shortcuts->refresh();
    }
    updateView();
}

void ShortcutRecorder::store(const std::optional<KeyCombo> &combo)
{
    m_settings.setCombo(combo, m_id, m_slot != 0);
}

void ShortcutRecorder::record(quint32 keyCode, KeyCombo::Modifiers modifiers)
{
    // Once a clash waits, further typing must not replace the combination the panel is asking
    // about.
    if (!m_recording || m_pending)
        return;
    using Mods = KeyCombo::Modifiers;
    // Keeps only the four modifiers a shortcut can use, so other bits neither end up in the stored
    // combination nor stop a bare Escape from counting as bare.
    const Mods mods(modifiers.rawValue & (Mods::control | Mods::option | Mods::shift | Mods::command).rawValue);
    // Only the bare keys clear the slot. Held with a modifier, Backspace or Delete is checked and
    // recorded like other keys.
    if (mods.isEmpty() && (keyCode == backspaceKey || keyCode == deleteKey)) {
        store(std::nullopt);
        endRecording();
        return;
    }
    if (mods.isEmpty() && keyCode == escapeKey) {
        endRecording();
        return;
    }
    const KeyCombo typed{keyCode, mods};
    // An unusable combination only beeps; listening goes on, so the user can try again at once.
    if (!typed.isValid()) {
        m_workspace.beep();
        return;
    }
    QList<std::pair<QString, KeyCombo>> assigned;
    for (const auto &a : m_settings.assignedCombos())
        assigned.append({a.key, a.combo});
    // Passes this slot's own key along with all assigned combinations, so that the check can tell
    // this slot's entry from those of the others.
    const ShortcutClash clash = SystemShortcuts::clash(typed, shortcutSlot().key(), assigned,
                                                       SystemShortcuts::enabled(m_hotKeys));
    if (clash.kind != ShortcutClash::Kind::none) {
        // m_recording stays true, which keeps the global shortcuts released until the clash is
        // answered. A waiting clash therefore always implies recording.
        m_pending = Pending{typed, clash};
        updateView();
        return;
    }
    store(typed);
    endRecording();
}

void ShortcutRecorder::clear()
{
    // The button goes with the combination: the keyboard it held stays on
    // the emptied slot instead of moving on to the next row.
    if (m_field->clear->hasFocus())
        m_field->setFocus(Qt::TabFocusReason);
    // Stored before the refresh, which registers from the settings; the other way round the
    // removed combination would be registered once more.
    store(std::nullopt);
    if (m_shortcuts)
        m_shortcuts->refresh();
    updateView();
}

void ShortcutRecorder::keepPrevious()
{
    // Storing nothing is what keeps the old combination; endRecording drops the typed one.
    if (m_recording)
        endRecording();
}

void ShortcutRecorder::swap()
{
    if (!m_pending || m_pending->clash.kind != ShortcutClash::Kind::ownShortcut)
        return;
    const Pending pending = *m_pending;
    // The other slot must receive this slot's combination before store overwrites it. If Capture
    // area holds A, Show tray holds B and B is typed for Capture area, Show tray first gets A,
    // then Capture area gets B. If this slot was empty, the other one ends up empty.
    if (const auto other = ShortcutSlot::fromKey(pending.clash.text))
        m_settings.setCombo(combo(), other->id, other->isSecond());
    store(pending.combo);
    endRecording();
}

void ShortcutRecorder::useAnyway()
{
    if (!m_pending || m_pending->clash.kind != ShortcutClash::Kind::system)
        return;
    // Only this slot changes; the desktop's own setting is left alone, so the controller may
    // report the slot inactive after the refresh.
    store(m_pending->combo);
    endRecording();
}

std::optional<ShortcutRecorder::KeyboardSettingsPage>
ShortcutRecorder::keyboardSettingsPage(const QString &currentDesktop, const QStringList &applicationDirs)
{
    // Desktop entries of the keyboard-shortcut pages that desktops install
    // (opening one starts its settings page), with the page's path as that
    // desktop names it.
    struct Known
    {
        const char *desktop;
        const char *entry;
        const char *name;
    };
    static constexpr Known known[] = {
        {"GNOME", "gnome-keyboard-panel.desktop", "Settings › Keyboard › Keyboard Shortcuts"},
        {"KDE", "kcm_keys.desktop", "System Settings › Shortcuts"},
        {"XFCE", "xfce-keyboard-settings.desktop", "Settings › Keyboard › Application Shortcuts"},
        {"MATE", "mate-keybinding.desktop", "Control Center › Keyboard Shortcuts"},
        {"X-Cinnamon", "cinnamon-settings-keyboard.desktop", "System Settings › Keyboard › Shortcuts"},
    };
    // XDG_CURRENT_DESKTOP may list several names separated by colons, tried in their order. With
    // "ubuntu:GNOME" the first matches no row and the second leads to the GNOME entry.
    const QStringList desktops = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &desktop : desktops) {
        for (const Known &k : known) {
            if (desktop.compare(QLatin1String(k.desktop), Qt::CaseInsensitive) != 0)
                continue;
            for (const QString &dir : applicationDirs) {
                const QString path = dir + QLatin1Char('/') + QLatin1String(k.entry);
                // The first folder holding the entry wins. A desktop that is known but has no such
                // file does not end the search; the remaining names are still tried.
                if (QFileInfo(path).isFile())
                    return KeyboardSettingsPage{QUrl::fromLocalFile(path), QString::fromUtf8(k.name)};
            }
        }
    }
    return std::nullopt;
}

std::optional<QUrl> ShortcutRecorder::keyboardSettingsUrl(const QString &currentDesktop,
                                                          const QStringList &applicationDirs)
{
    if (const auto page = keyboardSettingsPage(currentDesktop, applicationDirs))
        return page->url;
    return std::nullopt;
}

std::optional<ShortcutRecorder::KeyboardSettingsPage> ShortcutRecorder::currentKeyboardSettingsPage()
{
    QStringList dirs;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // The user's own folder goes first, so an entry there takes precedence over the system-wide
    // one of the same name.
    dirs << (home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home)
                + QStringLiteral("/applications");
    const QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString &d : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs << d + QStringLiteral("/applications");
    return keyboardSettingsPage(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), dirs);
}

void ShortcutRecorder::openKeyboardShortcuts()
{
    // Looked up again at each press, so the answer fits what is installed now. No page and a
    // failed opening both end in the same beep.
    const auto page = currentKeyboardSettingsPage();
    if (!page || !m_workspace.openUrl(page->url))
        m_workspace.beep();
}

bool ShortcutRecorder::event(QEvent *e)
{
    // Combinations with Ctrl reach the recorder instead of shortcuts and
    // default buttons while it listens.
    if (e->type() == QEvent::ShortcutOverride && m_recording) {
        e->accept();
        return true;
    }
    // So do Tab and Shift+Tab, which QWidget would spend on moving the focus
    // before the key handler saw them. With a clash waiting, Tab moves on
    // to the panel's buttons as usual.
    if (e->type() == QEvent::KeyPress && m_recording && !m_pending) {
        // Calling the handler directly skips QWidget::event and with it the focus change on Tab;
        // returning true marks the key as dealt with.
        keyPressEvent(static_cast<QKeyEvent *>(e));
        return true;
    }
    return QWidget::event(e);
}

// A waiting clash survives the loss of focus, because Tab has to be able to move from the recorder
// to the panel's buttons.
void ShortcutRecorder::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    // Listening ends when the user turns to something else, as Esc ends it:
    // the global shortcuts come back and the slot keeps its combination.
    if (m_recording && !m_pending)
        endRecording();
}

void ShortcutRecorder::keyPressEvent(QKeyEvent *e)
{
    if (!m_recording) {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
    // A modifier pressed alone is only the start of a combination: it is consumed without a beep
    // and the next key brings it along in its modifiers.
    if (KeyTable::isModifierKey(e->key()))
        return;
    const auto code = KeyTable::virtualKeyOf(*e);
    const KeyCombo::Modifiers mods = KeyTable::modifiersFromQt(e->modifiers());
    if (m_pending) {
        // The clash panel's buttons: Escape cancels, Return takes the choice.
        if (!code || !mods.isEmpty())
            return;
        if (*code == escapeKey)
            keepPrevious();
        else if (*code == returnKey || *code == keypadEnterKey)
            m_pending->clash.kind == ShortcutClash::Kind::system ? useAnyway() : swap();
        return;
    }
    if (!code) {
        m_workspace.beep();
        return;
    }
    record(*code, mods);
}

void ShortcutRecorder::updateView()
{
    // Safe to call at any time, as it only derives the view from current state, but it emits
    // stateChanged on every call, even when nothing differs.
    const auto reason = inactiveReason();
    m_inactiveLabel->setVisible(reason && !m_recording && !m_pending);
    m_clashPanel->setVisible(m_pending.has_value());
    m_clashMessage->setText(clashMessage());
    m_clashNote->setText(clashNote());
    m_clashNote->setVisible(!clashNote().isEmpty());
    m_choice->setText(clashChoice());
    // The reason row gives way during recording, and so also while a clash waits, leaving the room
    // to the clash panel.
    m_reasonRow->setVisible(reason && !m_recording);
    m_reasonNote->setText(reason.value_or(QString()));
    // Only where the desktop has a page to open.
    m_openShortcuts->setVisible(reason && currentKeyboardSettingsPage().has_value());
    // The field is resized before the Clear button is shown, so the button appears at the place
    // that fits the current chips.
    m_field->fit();
    m_field->clear->setVisible(m_field->showsClear());
    m_field->clear->setAccessibleName(clearAccessibleLabel());
    m_field->setAccessibleName(accessibleLabel());
    m_field->setAccessibleDescription(accessibleValue());
    m_field->update();
    emit stateChanged();
}
