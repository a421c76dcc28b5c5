/*
 * Builds the General settings page row by row and ties each control to a setting or to the login
 * item. Controls write to the settings object, whose change signals bring the controls and the
 * example file name up to date, so a change made elsewhere shows here too. The login switch works
 * differently: its state is held by the workspace, so it is read from there at construction and
 * again after each attempt to change it.
 */
#include "windows/generalsettingsview.h"

#include "app/appsettings.h"
#include "model/capturerecord.h"
#include "platform/workspace.h"
#include "ui/settingskit.h"
#include "ui/theme.h"
#include "ui/themesegmented.h"
#include "windows/namepatterneditor.h"
#include "windows/settingsbinding.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QUuid>


// The settings and the workspace are kept by reference and must outlive the page.
GeneralSettingsView::GeneralSettingsView(AppSettings &settings, Workspace &workspace, QString executable,
                                         QString home, SaveFolderRow::FolderChooser chooser, QWidget *parent)
    : SettingsPage(0, parent), m_settings(settings), m_workspace(workspace), m_executable(std::move(executable))
{
    // Rows go through this lambda rather than straight to the base class, so that m_rows keeps
    // them in display order for rowTitles.
    auto addRow = [this](const QString &label, const QList<QWidget *> &content) {
        auto *row = new SettingsRow(label, content);
        m_rows << row;
        SettingsPage::addRow(row);
    };

    m_folder = new SaveFolderRow(settings, workspace, std::move(home), std::move(chooser));
    addRow(QStringLiteral("Save to"), {m_folder});

    m_pattern = new NamePatternEditor(settings);
    addRow(QStringLiteral("File name"), {m_pattern});

    m_case = makeSettingsPicker({QStringLiteral("As typed"), QStringLiteral("lowercase"), QStringLiteral("Capitalised"),
                         QStringLiteral("UPPERCASE")},
                        QStringLiteral("Case"));
    // The order must match the picker's entries, because the index translates both ways: picking
    // "lowercase" gives index 1, which is cases[1], and showCase finds that same index again from
    // the stored style.
    const QList<NameStyle::Case> cases{NameStyle::Case::asTyped, NameStyle::Case::lowercase,
                                       NameStyle::Case::capitalised, NameStyle::Case::uppercase};
    auto showCase = [this, cases] { m_case->setCurrentIndex(int(cases.indexOf(m_settings.nameStyle().letterCase))); };
    showCase();
    connect(&settings, &AppSettings::nameStyleChanged, m_case, showCase);
    // QComboBox emits activated only when the user picks an entry, so the setCurrentIndex call in
    // showCase doesn't write the setting back.
    connect(m_case, &QComboBox::activated, this, [this, cases](int index) {
        if (index < 0 || index >= cases.size())
            return;
        // Case and join share one NameStyle value. Changing a copy of the current one keeps the
        // join choice intact; the join control does the same for the case.
        NameStyle style = m_settings.nameStyle();
        style.letterCase = cases[index];
        m_settings.setNameStyle(style);
    });
    m_join = new ThemeSegmented({QStringLiteral("Space"), QStringLiteral("-"), QStringLiteral("_"),
                                 QStringLiteral("None")});
    m_join->setAccessibleName(QStringLiteral("Join words with"));
    // The values stand in the order of the segment labels above, so a new segment needs its value
    // at the same position.
    bindSegmented<NameStyle::Join>(
        m_join, {NameStyle::Join::space, NameStyle::Join::hyphen, NameStyle::Join::underscore, NameStyle::Join::none},
        [this] { return m_settings.nameStyle().join; },
        [this](const NameStyle::Join &join) {
            NameStyle style = m_settings.nameStyle();
            style.join = join;
            m_settings.setNameStyle(style);
        },
        &settings, &AppSettings::nameStyleChanged);
    // Left empty here; showExample fills it at the end of the constructor and whenever a setting
    // it depends on changes.
    m_example = new Note;
    addRow(QStringLiteral("Style"), {settingsHBox({m_case, m_join}, 10), m_example});

    m_format = new ThemeSegmented({QStringLiteral("PNG"), QStringLiteral("JPEG")});
    m_format->setAccessibleName(QStringLiteral("Format"));
    bindSegmented<ImageFormat>(
        m_format, {ImageFormat::png, ImageFormat::jpeg}, [this] { return m_settings.format(); },
        [this](const ImageFormat &f) { m_settings.setFormat(f); }, &settings, &AppSettings::formatChanged);
    addRow(QStringLiteral("Format"), {m_format});

    m_size = new ThemeSegmented({QStringLiteral("Full size"), QStringLiteral("1×")});
    m_size->setAccessibleName(QStringLiteral("Size"));
    bindSegmented<ExportSize>(
        m_size, {ExportSize::full, ExportSize::oneX}, [this] { return m_settings.exportSize(); },
        [this](const ExportSize &s) { m_settings.setExportSize(s); }, &settings, &AppSettings::exportSizeChanged);
    m_suffix = new SwitchRow(QStringLiteral("Add @2x to full-size HiDPI files"));
    bindSwitch(m_suffix, settings, &AppSettings::add2xSuffix, &AppSettings::setAdd2xSuffix,
               &AppSettings::add2xSuffixChanged);
    m_sizeNote = new Note(QStringLiteral("1× halves 2× captures to their point size; 1× captures are unchanged "
                                         "either way."));
    addRow(QStringLiteral("Size"), {m_size, m_suffix, m_sizeNote});

    m_batch = new ThemeSegmented({QStringLiteral("Loose files"), QStringLiteral("One folder")});
    m_batch->setAccessibleName(QStringLiteral("Batch into the file manager"));
    bindSegmented<BatchDrop>(
        m_batch, {BatchDrop::looseFiles, BatchDrop::folder}, [this] { return m_settings.batchIntoFinder(); },
        [this](const BatchDrop &d) { m_settings.setBatchIntoFinder(d); }, &settings,
        &AppSettings::batchIntoFinderChanged);
    addRow(QStringLiteral("Batch into the file manager"),
           {m_batch, new Note(QStringLiteral(
                         "When a whole batch is dropped on the Desktop or in a file manager folder. Loose files: the "
                         "numbered files. One folder: named after the batch, the files inside. Hold Alt while "
                         "dragging to do the other for that drop. Apps always get the files."))});

    // Read before the click handler is connected, so that the switch starts from the actual state
    // of the login item.
    m_openAtLogin = workspace.isLoginItemEnabled();
    m_login = new SwitchToggle(QStringLiteral("Open at login"), SwitchToggle::Size::regular);
    m_login->setChecked(m_openAtLogin);
    // Connected to clicked rather than toggled: setChecked emits only toggled, so setting the
    // switch from code never registers or unregisters the login item.
    connect(m_login, &QAbstractButton::clicked, this, &GeneralSettingsView::changeLoginItem);
    m_loginNote = new Note;
    m_loginNote->setWarning(true);
    // Hidden until changeLoginItem has an error to show.
    m_loginNote->hide();
    addRow(QStringLiteral("Open at login"), {m_login, m_loginNote});

    m_animations = new SwitchRow(QStringLiteral("Animate the tray and captures"));
    bindSwitch(m_animations, settings, &AppSettings::animations, &AppSettings::setAnimations,
               &AppSettings::animationsChanged);
    addRow(QStringLiteral("Animations"),
           {m_animations, new Note(QStringLiteral("Folding batches, minimising and docking the tray, and new "
                                                  "captures move briefly. Off, or with Reduce motion on in "
                                                  "Settings, they change at once."))});

    // These are the five settings that exampleName reads. A further setting that affects the name
    // needs its signal added here, or the example goes stale until the page is next shown.
    for (auto changed : {&AppSettings::namePatternChanged, &AppSettings::nameStyleChanged,
                         &AppSettings::add2xSuffixChanged, &AppSettings::exportSizeChanged,
                         &AppSettings::formatChanged})
        connect(&settings, changed, this, &GeneralSettingsView::showExample);
    showExample();
}

QString GeneralSettingsView::exampleName(const AppSettings &settings)
{
    // A made-up capture that is never stored. Its time is the current one, so two calls with the
    // same settings can give different names.
    const CaptureRecord sample =
        CaptureRecord::make(QUuid::createUuid(), QDateTime::currentDateTime(), CaptureMode::area, 400, 200, 2,
                            QStringLiteral("Firefox"), CaptureStatus::new_);
    const FileNamer namer{settings.namePattern(), settings.nameStyle()};
    QString name = namer.name(sample, QStringLiteral("Onboarding"), 1, 2);
    // The suffix needs both the switch and full-size export, and goes before the extension: a name
    // of "Shot" becomes "Shot@2x", then the dot and the extension. With 1× chosen it stays "Shot"
    // even when the switch is on.
    if (settings.add2xSuffix() && settings.exportSize() == ExportSize::full)
        name += QStringLiteral("@2x");
    return name + u'.' + fileExtension(settings.format());
}

QStringList GeneralSettingsView::rowTitles() const
{
    // The titles are read from the labels themselves, in the order the rows were added.
    QStringList titles;
    for (SettingsRow *row : m_rows)
        titles << row->label()->text();
    return titles;
}

QString GeneralSettingsView::loginErrorText(bool on, const QString &reason)
{
    // Here the login item is a file of ours in the autostart folder: what
    // refuses it is that folder's disk, not the desktop.
    return (on ? QStringLiteral("The autostart entry could not be written: ")
               : QStringLiteral("The autostart entry could not be removed: "))
        + reason;
}

void GeneralSettingsView::changeLoginItem(bool on)
{
    // The outcome decides only the note, not the switch. A success clears the error left by an
    // earlier attempt.
    const auto result = on ? m_workspace.registerLoginItem(m_executable) : m_workspace.unregisterLoginItem();
    if (result.ok())
        m_loginError.reset();
    else
        m_loginError = loginErrorText(on, result.error());
    m_loginNote->setText(m_loginError.value_or(QString()));
    m_loginNote->setVisible(m_loginError.has_value());
    // The switch shows what the desktop reports now, not what was asked.
    m_openAtLogin = m_workspace.isLoginItemEnabled();
    // After a failed attempt to turn it on, the click has already moved the switch; if the
    // workspace still reports the item as off, this moves it back while the note gives the reason.
    m_login->setChecked(m_openAtLogin);
}

void GeneralSettingsView::showEvent(QShowEvent *event)
{
    // The example's date and time are the moment the page is shown.
    showExample();
    SettingsPage::showEvent(event);
}

void GeneralSettingsView::showExample()
{
    m_example->setText(QStringLiteral("Example: ") + exampleName(m_settings));
}
