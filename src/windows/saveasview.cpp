/*
 * Builds the save-as form once and wires it in a loop with the controller. Input goes out through
 * the controller's setters and actions; its change signals, and those of the settings, come back
 * to refresh, which rereads the whole state instead of patching single controls. The two segmented
 * controls stand apart: each is bound to its own getter, setter and signal. The folder and Save
 * buttons paint themselves, and the Save button's width follows the title that refresh gives it.
 */
#include "windows/saveasview.h"

#include "app/appmodel.h"
#include "ui/boardicon.h"
#include "ui/popupmenu.h"
#include "ui/theme.h"
#include "ui/themesegmented.h"
#include "windows/namefield.h"
#include "windows/saveascontroller.h"
#include "windows/saveasfilelist.h"
#include "windows/saveashost.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include <cmath>

namespace {

// Shared by sizeHint and paintEvent of the Save button, so that the measured width matches what is
// drawn.
constexpr qreal kHintGap = 6;

// The parent owns the label. The colour goes in as WindowText, the palette role QLabel draws its
// text with.
QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Rich twin of SaveAsView::summaryText, with the batch title emphasised; a change of wording has
// to be made in both. Three captures of a batch "Trip" read "Saves 3 captures from Trip, numbered
// in tray order."
QString summaryHtml(qsizetype captures, const std::optional<QString> &batchTitle)
{
    QString html = QStringLiteral("Saves ")
        + (captures == 1 ? QStringLiteral("1 capture") : QString::number(captures) + QStringLiteral(" captures"));
    // The title is free text put into markup, so it is escaped: "A & B" becomes "A &amp; B" and
    // shows as typed. Both values go into one arg call, which fills them in a single pass, so a
    // "%1" inside the title stays as it is.
    if (batchTitle)
        html += QStringLiteral(" from <span style=\"color:%1; font-weight:600\">%2</span>")
                    .arg(Theme::foreground().name(), batchTitle->toHtmlEscaped());
    return html + (captures == 1 ? QStringLiteral(".") : QStringLiteral(", numbered in tray order."));
}

// Stacks a caption over a control. The layout is returned without a parent; the caller's addLayout
// takes it over.
QVBoxLayout *column(const QString &title, QWidget *control, int gap, QWidget *parent)
{
    auto *layout = new QVBoxLayout;
    layout->setSpacing(gap);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeLabel(title, Theme::font(12), Theme::secondary(), parent));
    layout->addWidget(control);
    return layout;
}

} // namespace

SaveAsFolderButton::SaveAsFolderButton(QWidget *parent) : QAbstractButton(parent)
{
    setFixedSize(200, 30);
    setCursor(Qt::ArrowCursor);
    // Reached by Tab but not by click, so opening the menu with the mouse leaves the keyboard
    // where it was, such as in the name field.
    setFocusPolicy(Qt::TabFocus);
}

void SaveAsFolderButton::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is ignored because some platforms, macOS among them, set it on arrow keys
    // too; with it counted, Down would not pass as plain there.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    const int key = event->key();
    // Not Return: the Save button shows it as its key, so it saves from here
    // too, as it does after "Other…" leaves the keyboard on this button.
    if (plain && (key == Qt::Key_Space || key == Qt::Key_Down)) {
        // Space stops here, before the base class would press the button and emit clicked on
        // release, which would open the menu a second time.
        event->accept();
        emit openedByKey();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SaveAsFolderButton::setFolder(const QString &path)
{
    // cleanPath drops a trailing slash, after which fileName would be empty: "/home/me/Shots/"
    // gives "Shots".
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    setText(name);
    setToolTip(path);
    setAccessibleName(QStringLiteral("Folder, ") + name);
    update();
}

void SaveAsFolderButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::control());
    p.drawPath(continuousRoundedRect(face, 7));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Theme::edge(), 0.5));
    // Drawn a quarter point inside the face, the half-point line lies wholly within the widget and
    // is not cut at its edge.
    p.drawPath(continuousRoundedRect(face.adjusted(0.25, 0.25, -0.25, -0.25), 7));

    const qreal mid = face.center().y();
    qreal x = 10;
    BoardIcon{BoardGlyph::folder, 14, 1.4}.paint(p, QPointF(x, mid - 7), Theme::secondary());
    x += 14 + 8;
    const qreal chevronLeft = face.width() - 8 - 12;
    BoardIcon{BoardGlyph::chevronDown, 12, 1.4}.paint(p, QPointF(chevronLeft, mid - 6), Theme::tertiary());
    const QFont font = Theme::font(13);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(Theme::foreground());
    // The name gets what is left between the glyphs: it starts at 10 + 14 + 8 = 32, the chevron at
    // 200 - 8 - 12 = 180, and 8 stay free before it, which leaves 140 points.
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, std::max<qreal>(0, chevronLeft - 8 - x));
    p.drawText(QPointF(x, mid + (metrics.ascent() - metrics.descent()) / 2), shown);
    if (hasFocus())
        paintFocusRing(p, face, 7);
}

SaveAsSaveButton::SaveAsSaveButton(QWidget *parent)
    : BoardButton(QStringLiteral("Save"), BoardButtonStyle::Kind::primary, std::nullopt, parent)
{
}

// Adds up the same parts paintEvent lays out, in the same font, and rounds up so that a fraction
// of a point does not squeeze the text.
QSize SaveAsSaveButton::sizeHint() const
{
    const ButtonLook look = currentLook();
    const QFontMetricsF metrics(Theme::font(ButtonLook::fontSize, QFont::Medium));
    const qreal width = look.leadingPadding + metrics.horizontalAdvance(text()) + kHintGap
        + metrics.horizontalAdvance(hint) + look.trailingPadding;
    return QSize(int(std::ceil(width)), int(ButtonLook::height));
}

void SaveAsSaveButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(drawnOpacity());
    const ButtonLook look = currentLook();
    paintButton(p, QRectF(rect()), look, QString()); // the face alone
    p.setRenderHint(QPainter::Antialiasing);
    // The text is drawn here and not by paintButton, so the look's opacity is applied by hand. It
    // multiplies the painter's own: a disabled button at 0.5 with a look at 0.8 would give 0.4.
    p.setOpacity(p.opacity() * look.opacity);
    const QFont font = Theme::font(ButtonLook::fontSize, QFont::Medium);
    const QFontMetricsF metrics(font);
    const qreal titleWidth = metrics.horizontalAdvance(text());
    const qreal content = titleWidth + kHintGap + metrics.horizontalAdvance(hint);
    // Title, gap and hint are centred as one piece, so the title alone sits left of the middle.
    const qreal x = (width() - content) / 2;
    const qreal baseline = height() / 2.0 + (metrics.ascent() - metrics.descent()) / 2;
    p.setFont(font);
    p.setPen(look.text);
    p.drawText(QPointF(x, baseline), text());
    p.setPen(Theme::returnHint());
    p.drawText(QPointF(x + titleWidth + kHintGap, baseline), hint);
    if (hasFocus())
        paintFocusRing(p, QRectF(rect()), ButtonLook::cornerRadius);
}

// Creates the controls from top to bottom, connects each one as it is made, and fills them at the
// end through refresh. Widgets belong to this view or to the conflict row, so the member pointers
// need no deleting.
SaveAsView::SaveAsView(SaveAsController &controller, QWidget *parent) : QWidget(parent), m_controller(controller)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QLabel *header = makeLabel(QStringLiteral("Save as"), Theme::font(13, QFont::DemiBold), Theme::foreground(), this);
    header->setAlignment(Qt::AlignCenter);
    header->setFixedHeight(headerHeight);
    outer->addWidget(header);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(22, 6, 22, 20);
    body->setSpacing(14);
    outer->addLayout(body);

    m_summary = makeLabel(QString(), Theme::font(13), Theme::secondary(), this);
    // Needed for the markup of summaryHtml; the text must therefore come from there and not from a
    // plain string.
    m_summary->setTextFormat(Qt::RichText);
    m_summary->setWordWrap(true);
    body->addWidget(m_summary);

    // The ring stands 3 points outside the name field: the gaps around it
    // are that much smaller so the field itself keeps its place.
    m_name = new NameField(this);
    m_name->setOnCancel([this] { m_controller.close(); });
    connect(m_name, &NameField::edited, this, [this](const QString &text) { m_controller.setName(text); });
    m_folder = new SaveAsFolderButton(this);
    // A click leaves the placing of the menu to the controller, while a key has no pointer
    // position to go by and opens the same entries under the button.
    connect(m_folder, &QAbstractButton::clicked, this, [this] { m_controller.showFolderMenu(); });
    connect(m_folder, &SaveAsFolderButton::openedByKey, this,
            [this] { PopupMenu::showUnder(m_controller.folderMenuItems(), *m_folder); });
    auto *nameRow = new QHBoxLayout;
    // With a ring of 3 points the row starts 3 further left, the spacing is 14 - 3 = 11 and the
    // caption gap 6 - 3 = 3, so the visible field keeps the 22, 14 and 6 of the layout around it.
    nameRow->setContentsMargins(-NameField::ringOutset, 0, 0, 0);
    nameRow->setSpacing(14 - NameField::ringOutset);
    nameRow->addLayout(column(QStringLiteral("Name"), m_name, 6 - NameField::ringOutset, this), 0);
    auto *folderColumn = column(QStringLiteral("Folder"), m_folder, 6, this);
    // The name field's widget reaches below its visible edge by the ring. The same margin under
    // the folder button brings both lower edges to one line.
    folderColumn->setContentsMargins(0, 0, 0, NameField::ringOutset);
    nameRow->addLayout(folderColumn, 0);
    nameRow->addStretch(1);
    nameRow->setAlignment(Qt::AlignBottom);
    body->addLayout(nameRow);

    m_list = new SaveAsFileList(controller, this);
    body->addWidget(m_list);

    // A widget of its own rather than a bare layout, so that refresh can hide label and choice
    // together and the layout closes the gap.
    m_conflictRow = new QWidget(this);
    auto *conflict = new QHBoxLayout(m_conflictRow);
    conflict->setContentsMargins(0, 0, 0, 0);
    conflict->setSpacing(10);
    m_conflictLabel = makeLabel(QString(), Theme::font(12), Theme::secondary(), m_conflictRow);
    m_choice = new ThemeSegmented({QStringLiteral("Replace"), QStringLiteral("Continue numbering")}, 20, m_conflictRow);
    // The values stand in the order of the titles above: replace for "Replace", continueNumbering
    // for "Continue numbering". The same pairing holds for the size control, where false is "Full
    // size" and true is "1×".
    bindSegmented<SaveAsConflictChoice>(
        m_choice, {SaveAsConflictChoice::replace, SaveAsConflictChoice::continueNumbering},
        [this] { return m_controller.choice(); },
        [this](const SaveAsConflictChoice &choice) { m_controller.setChoice(choice); }, &controller,
        &SaveAsController::choiceChanged);
    conflict->addWidget(m_conflictLabel);
    conflict->addWidget(m_choice);
    conflict->addStretch(1);
    body->addWidget(m_conflictRow);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    m_size = new ThemeSegmented({QStringLiteral("Full size"), QStringLiteral("1×")}, 20, this);
    bindSegmented<bool>(
        m_size, {false, true}, [this] { return m_controller.oneX(); },
        [this](const bool &oneX) { m_controller.setOneX(oneX); }, &controller, &SaveAsController::oneXChanged);
    m_format = makeLabel(QString(), Theme::font(12), Theme::tertiary(), this);
    m_cancel = new BoardButton(QStringLiteral("Cancel"), BoardButtonStyle::Kind::normal, std::nullopt, this);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_controller.close(); });
    m_save = new SaveAsSaveButton(this);
    // The task is dropped on purpose: the save goes on by itself, and this view has nothing to do
    // once it ends.
    connect(m_save, &QAbstractButton::clicked, this, [this] { (void)m_controller.save(); });
    bottom->addWidget(m_size);
    bottom->addSpacing(10);
    bottom->addWidget(m_format);
    bottom->addStretch(1);
    bottom->addWidget(m_cancel);
    bottom->addSpacing(8);
    bottom->addWidget(m_save);
    body->addLayout(bottom);
    // Takes up spare height below the buttons, so the rows above are not pulled apart when the
    // window is taller than its content.
    body->addStretch(1);

    // choiceChanged and oneXChanged are left out because the segmented controls follow them
    // through their own binding. Names found in the folder reach the view by way of the plan.
    for (auto changed : {&SaveAsController::idsChanged, &SaveAsController::batchTitleChanged,
                         &SaveAsController::nameChanged, &SaveAsController::otherFolderChanged,
                         &SaveAsController::planChanged})
        connect(&controller, changed, this, &SaveAsView::refresh);
    // The format label and, while no other folder is chosen, the folder button show values from
    // the settings, which can change while the window is open.
    AppSettings &settings = controller.host().model().settings();
    connect(&settings, &AppSettings::formatChanged, this, &SaveAsView::refresh);
    connect(&settings, &AppSettings::saveFolderPathChanged, this, &SaveAsView::refresh);
    // The signals tell of changes alone, so the state the controller already has is read once
    // here.
    refresh();
}

// Must say the same as summaryHtml. The title goes in unescaped, so this text is not meant for the
// rich text label.
QString SaveAsView::summaryText(qsizetype captures, const std::optional<QString> &batchTitle)
{
    QString text = QStringLiteral("Saves ")
        + (captures == 1 ? QStringLiteral("1 capture") : QString::number(captures) + QStringLiteral(" captures"));
    if (batchTitle)
        text += QStringLiteral(" from ") + *batchTitle;
    return text + (captures == 1 ? QStringLiteral(".") : QStringLiteral(", numbered in tray order."));
}

// One takes the singular, any other count the plural. Zero would read "0 names already exist:",
// but refresh hides the row then.
QString SaveAsView::conflictText(qint64 count)
{
    return count == 1 ? QStringLiteral("1 name already exists:")
                      : QString::number(count) + QStringLiteral(" names already exist:");
}

// Safe to run in any order and any number of times, as it copies the controller's present state
// and keeps none of its own; several signals from one change just repeat it.
void SaveAsView::refresh()
{
    const SaveAsController &c = m_controller;
    m_summary->setText(summaryHtml(c.ids().size(), c.batchTitle()));
    m_name->setText(c.name());
    m_folder->setFolder(c.targetFolder());
    m_list->refresh();
    const SaveAsPlan &plan = c.plan();
    m_conflictRow->setVisible(plan.existingCount > 0);
    m_conflictLabel->setText(conflictText(plan.existingCount));
    m_format->setText(c.host().model().settings().format() == ImageFormat::jpeg ? QStringLiteral("JPEG")
                                                                              : QStringLiteral("PNG"));
    // An empty plan has nothing to write: the button falls back to the bare "Save" and is
    // disabled, so the title is taken from the plan when there are files.
    m_save->setText(plan.isEmpty() ? QStringLiteral("Save") : plan.buttonTitle());
    m_save->setEnabled(!plan.isEmpty());
    // sizeHint depends on the title, so the layout has to ask for it again once the text is set.
    m_save->updateGeometry();
}

// Paints the window colour that shows through the see-through box of the file list.
void SaveAsView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::window());
}
