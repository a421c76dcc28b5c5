/*
 * Builds the whole page in the constructor, from top to bottom, and keeps pointers to the controls
 * for the accessors. Rows go through addSettingsRow and bare widgets through addChild, so the
 * order of the calls is the order of the page. The controls don't talk to each other: a change
 * goes into AppSettings, and its changed signals bring the idle gap picker and the loupe preview
 * up to date. After construction the page holds no state of its own besides these widgets.
 */
#include "windows/capturesettingsview.h"

#include "app/appsettings.h"
#include "menubar/shortcutrecorder.h"
#include "ui/settingskit.h"
#include "ui/theme.h"
#include "ui/themesegmented.h"
#include "windows/adjustkeyrecorder.h"
#include "windows/pointerpreview.h"
#include "windows/ratioseditor.h"
#include "windows/settingsbinding.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The order of the shortcut rows, and also the index into m_recorders: the constructor appends one
// list of recorders per entry, and recorders() finds it again by position here. An ID left out of
// this list gets no row.
const QList<ShortcutID> shortcutIDs{ShortcutID::captureArea, ShortcutID::captureWindow, ShortcutID::captureScreen,
                                    ShortcutID::showTray, ShortcutID::startBatch};

// A 1-point line in the divider colour with 8 points above and below.
class Divider : public QWidget
{
public:
    Divider()
    {
        // 8 points above, 1 for the line and 8 below make 17; paintEvent relies on it when it
        // draws at y = 8.
        setFixedHeight(17);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 8, width(), 1), Theme::divider());
    }
};

// The children indented to the content column.
QWidget *indented(const QList<QWidget *> &children, int spacing, int bottom = 0)
{
    // The layout makes the children belong to this holder. The holder itself has no parent yet, so
    // the caller must put it on the page, as addChild does.
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(CaptureSettingsView::contentIndent, 0, 0, bottom);
    row->setSpacing(spacing);
    for (QWidget *child : children)
        row->addWidget(child, 0, Qt::AlignVCenter);
    // The stretch takes the width left over, so the children stay together at the left.
    row->addStretch(1);
    return holder;
}

} // namespace

// The settings are kept by reference and read again by the lambdas connected below, so they must
// outlive the page. The recorders and editors get their references here too and are not given them
// again.
CaptureSettingsView::CaptureSettingsView(AppSettings &settings, ShortcutController &shortcuts,
                                         GlobalHotKeys &hotKeys, Workspace &workspace, QWidget *parent)
    : SettingsPage(0, parent), m_settings(settings)
{
    // 1. The shortcut header, pulled 6 points closer to the first row.
    for (const QString &title : {QStringLiteral("Shortcut"), QStringLiteral("Second shortcut")}) {
        QLabel *label = makeSettingsLabel(title, 11, Theme::tertiary());
        // Each over its column of recorders: the field and its ring.
        label->setFixedWidth(ShortcutRecorder::fieldWidth + 4);
        m_headerLabels << label;
    }
    // The spacing of 8 must equal the one between two recorders in a row below; together with the
    // labels' fixed width it keeps the second title over the second column.
    m_header = indented({m_headerLabels[0], m_headerLabels[1]}, 8);
    addChild(m_header);

    // 2. One row per shortcut: two recorders, one for "Start batch".
    for (ShortcutID id : shortcutIDs) {
        QList<ShortcutRecorder *> recorders;
        // Slots count from 0, and "Start batch" has slot 0 alone. Code that takes the list from
        // recorders() must therefore not expect a second entry for each shortcut.
        const int slotCount = id == ShortcutID::startBatch ? 1 : 2;
        for (int slot = 0; slot < slotCount; ++slot)
            recorders << new ShortcutRecorder(id, slot, settings, shortcuts, hotKeys, workspace);
        auto *holder = new QWidget;
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        for (ShortcutRecorder *recorder : recorders)
            row->addWidget(recorder, 0, Qt::AlignTop);
        row->addStretch(1);
        SettingsRow *settingsRow = addSettingsRow(shortcutTitle(id), {holder});
        // The list is still empty only for the first row, so this test has to come before the row
        // is appended. That row loses 6 points of its top padding and keeps the full padding at
        // the bottom; the later rows keep the margins SettingsRow gave them.
        if (m_shortcutRows.isEmpty())
            settingsRow->layout()->setContentsMargins(0, SettingsRow::verticalPadding - 6, 0,
                                                      SettingsRow::verticalPadding);
        m_shortcutRows << settingsRow;
        m_recorders << recorders;
    }

    // 3, 4. The note under the shortcuts and a divider.
    m_shortcutNote = new Note(QStringLiteral("Both work. The menu shows the first. A key pair cannot be used twice."));
    // The indent is subtracted because indented() adds the same contentIndent on the left; both
    // must use one value, or the note would end at another place than planned.
    m_shortcutNote->setFixedWidth(SettingsPage::pageWidth - 48 - contentIndent);
    addChild(indented({m_shortcutNote}, 0));
    addChild(new Divider);

    // 5. New batch after.
    QStringList gapTitles;
    for (IdleGap gap : idleGapChoices())
        gapTitles << idleGapTitle(gap);
    m_idleGap = makeSettingsPicker(gapTitles, QStringLiteral("New batch after"));
    // Shows the stored gap by its position among the choices, the same list the titles were made
    // from. A gap that is not among them gives -1, which leaves the picker with nothing selected.
    // It runs once now and again on each change of the setting.
    auto showGap = [this] { m_idleGap->setCurrentIndex(int(idleGapChoices().indexOf(m_settings.idleGap()))); };
    showGap();
    connect(&settings, &AppSettings::idleGapChanged, m_idleGap, showGap);
    // QComboBox sends activated only when the user picks an entry, not when showGap sets the
    // index, so showing a setting never writes it back.
    connect(m_idleGap, &QComboBox::activated, this, [this](int index) {
        const QList<IdleGap> gaps = idleGapChoices();
        if (index >= 0 && index < gaps.size())
            m_settings.setIdleGap(gaps[index]);
    });
    addSettingsRow(QStringLiteral("New batch after"),
                   {m_idleGap, new Note(QStringLiteral("A capture taken after this long without one starts a new "
                                                       "batch. Batches you start never time out."))});

    // 6. Window captures.
    m_shadow = new SwitchRow(QStringLiteral("Include the window's shadow"));
    // The getter, the setter and the changed signal passed here must belong to the same setting;
    // the other switches on the page follow the same pattern.
    bindSwitch(m_shadow, settings, &AppSettings::includeWindowShadow, &AppSettings::setIncludeWindowShadow,
               &AppSettings::includeWindowShadowChanged);
    addSettingsRow(QStringLiteral("Window captures"),
                   {m_shadow, new Note(QStringLiteral("Hold Alt while confirming to do the opposite."))});

    // 7. Adjust selection.
    m_adjust = new AdjustKeyRecorder(settings, workspace);
    addSettingsRow(QStringLiteral("Adjust selection"),
                   {m_adjust, new Note(QStringLiteral("Hold this key when you press, or press it while dragging an "
                                                      "area: the selection stays after you release the mouse, to "
                                                      "resize or move it. ↩ captures."))});

    // 8. Ratios.
    m_ratios = new RatiosEditor(settings, workspace);
    addSettingsRow(QStringLiteral("Ratios"),
                   {m_ratios, new Note(QStringLiteral("While you adjust an area, a ratio's number fixes its shape and "
                                                      "the same number again turns it; 0 frees it. Drag to reorder."))});

    // 9. Pointer.
    m_pointer = new SwitchRow(QStringLiteral("Include the pointer in captures"));
    bindSwitch(m_pointer, settings, &AppSettings::includePointer, &AppSettings::setIncludePointer,
               &AppSettings::includePointerChanged);
    addSettingsRow(QStringLiteral("Pointer"),
                   {m_pointer, new Note(QStringLiteral(
                                   "Area, window and full screen. The pointer is drawn where it was when you pressed "
                                   "the shortcut, with its shape at that moment; it can be deleted in review like a "
                                   "mark. In the capture, P switches it for that capture."))});

    // 10. Our own windows. Other X11 programs always see them; the setting
    // governs our own captures.
    m_showInCaptures = new SwitchRow(QStringLiteral("Show in captures and screen sharing"));
    bindSwitch(m_showInCaptures, settings, &AppSettings::showInCaptures, &AppSettings::setShowInCaptures,
               &AppSettings::showInCapturesChanged);
    addSettingsRow(QStringLiteral("Tobrinel's windows"),
                   {m_showInCaptures, new Note(QStringLiteral("The tray, its previews and review appear in your "
                                                              "captures, other apps' screenshots and screen sharing. "
                                                              "The capture overlay never does."))});
    addChild(new Divider);

    // 12. Crosshair.
    m_crosshair = new ThemeSegmented({QStringLiteral("White"), QStringLiteral("Grey"), QStringLiteral("Handle"),
                                      QStringLiteral("Cross")});
    m_crosshair->setAccessibleName(QStringLiteral("Crosshair"));
    // The values stand in the order of the titles above, White with white and Cross with cross. A
    // new style needs an entry at the same place in both lists.
    bindSegmented<CrosshairStyleKind>(
        m_crosshair,
        {CrosshairStyleKind::white, CrosshairStyleKind::grey, CrosshairStyleKind::handle, CrosshairStyleKind::cross},
        [this] { return m_settings.crosshair(); },
        [this](const CrosshairStyleKind &kind) { m_settings.setCrosshair(kind); }, &settings,
        &AppSettings::crosshairChanged);
    addSettingsRow(QStringLiteral("Crosshair"),
                   {m_crosshair, new Note(QStringLiteral("How the pointer looks while you pick an area."))});

    // 13. Loupe.
    m_loupe = new ThemeSegmented({QStringLiteral("Always"), QStringLiteral("Hold M"), QStringLiteral("Press M")});
    m_loupe->setAccessibleName(QStringLiteral("Loupe"));
    // As with the crosshair, titles and values run in parallel: "Hold M" is second in its list, as
    // is whileHoldingM.
    bindSegmented<LoupeMode>(
        m_loupe, {LoupeMode::always, LoupeMode::whileHoldingM, LoupeMode::toggleWithM},
        [this] { return m_settings.loupeMode(); }, [this](const LoupeMode &mode) { m_settings.setLoupeMode(mode); },
        &settings, &AppSettings::loupeModeChanged);
    addSettingsRow(QStringLiteral("Loupe"),
                   {m_loupe, new Note(QStringLiteral("The magnified view beside the pointer."))});

    // 14. The label rows under the loupe, with the preview beside them.
    auto *column = new QWidget;
    // With the spacing of 16 that follows it, this width puts the preview 188 points from the left
    // of the row's content, however long the switch titles are.
    column->setFixedWidth(172);
    column->setMinimumHeight(150);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    m_positionRow = new SwitchRow(QStringLiteral("Position"));
    m_keyHintRow = new SwitchRow(QStringLiteral("Key hints"));
    bindSwitch(m_positionRow, settings, &AppSettings::showPositionRow, &AppSettings::setShowPositionRow,
               &AppSettings::showPositionRowChanged);
    bindSwitch(m_keyHintRow, settings, &AppSettings::showKeyHintRow, &AppSettings::setShowKeyHintRow,
               &AppSettings::showKeyHintRowChanged);
    stack->addWidget(m_positionRow);
    stack->addWidget(m_keyHintRow);
    stack->addWidget(new Note(QStringLiteral("Rows under the loupe: the pointer's position, and the keys that nudge "
                                             "it.")));
    // When the column is taller than its contents, the stretch takes the rest, so the switches and
    // the note stay at the top.
    stack->addStretch(1);
    // The preview gets its first state here and later changes from the settings' signals, not from
    // the two switches. It so follows a change made anywhere, and the preview as context object
    // ends the connections when it is destroyed.
    m_preview = new PointerPreview(settings.showPositionRow(), settings.showKeyHintRow());
    connect(&settings, &AppSettings::showPositionRowChanged, m_preview,
            [this] { m_preview->setPosition(m_settings.showPositionRow()); });
    connect(&settings, &AppSettings::showKeyHintRowChanged, m_preview,
            [this] { m_preview->setKeyHint(m_settings.showKeyHintRow()); });
    auto *labels = new QWidget;
    auto *labelsRow = new QHBoxLayout(labels);
    labelsRow->setContentsMargins(0, 0, 0, 0);
    labelsRow->setSpacing(16);
    labelsRow->addWidget(column, 0, Qt::AlignTop);
    labelsRow->addWidget(m_preview, 0, Qt::AlignTop);
    labelsRow->addStretch(1);
    addSettingsRow(QStringLiteral("Loupe labels"), {labels});
}

QString CaptureSettingsView::shortcutTitle(ShortcutID id)
{
    return ShortcutRecorder::title(id);
}

QList<IdleGap> CaptureSettingsView::idleGapChoices()
{
    return allIdleGaps();
}

// The case for never leaves the switch and shares the last return, so a value outside the listed
// cases also reads "Never". A new gap needs its own case to get a title.
QString CaptureSettingsView::idleGapTitle(IdleGap gap)
{
    switch (gap) {
    case IdleGap::tenMinutes: return QStringLiteral("10 minutes");
    case IdleGap::thirtyMinutes: return QStringLiteral("30 minutes");
    case IdleGap::oneHour: return QStringLiteral("1 hour");
    case IdleGap::twoHours: return QStringLiteral("2 hours");
    case IdleGap::never: break;
    }
    return QStringLiteral("Never");
}

// indexOf gives -1 for an ID without a row, and value() turns that into an empty list instead of
// reading out of range.
QList<ShortcutRecorder *> CaptureSettingsView::recorders(ShortcutID id) const
{
    return m_recorders.value(int(shortcutIDs.indexOf(id)));
}

SettingsRow *CaptureSettingsView::addSettingsRow(const QString &label, const QList<QWidget *> &content)
{
    auto *row = new SettingsRow(label, content);
    addChild(row);
    return row;
}

// Records the widget for pageChildren() and then hands it to the base class. A widget passed
// straight to SettingsPage::addRow would be on the page but missing from that list.
void CaptureSettingsView::addChild(QWidget *child)
{
    m_children << child;
    SettingsPage::addRow(child);
}
