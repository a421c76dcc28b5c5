/*
 * Turns the controller's state into a header and a column of rows, and sends each choice made in
 * those rows back to the controller. The tool, the style tool and the style mark decide which body
 * is shown; that choice and the mark's id form the key of the current build. Controller signals
 * lead to rebuild(), which makes everything anew unless the key is unchanged and a colour picker
 * is open or a slider is being dragged. Then the live control is updated in place or the rows
 * around it are replaced. The restart popover runs beside this, with setRestarting() as the one
 * place that opens it and pairs its holds on the inspector.
 */
#include "review/inspector/inspectorpanel.h"

#include "app/appmodel.h"
#include "app/appsettings.h"
#include "model/annotations.h"
#include "review/editor/reviewcontroller.h"
#include "review/inspector/fillcontrols.h"
#include "review/inspector/inspectormenu.h"
#include "review/inspector/inspectorparts.h"
#include "review/inspector/inspectorsections.h"
#include "review/inspector/paintrow.h"
#include "review/inspector/restartpopover.h"
#include "ui/mainthread.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString copyHelp = QStringLiteral("Copy the value (Ctrl-click a placed chip)");
const QString restartHelp = QStringLiteral("Start a new count on this capture; later captures follow it");
const QString nothingHint = QStringLiteral("Click a mark to edit it, or pick a tool to set how its next mark looks.");

// The value's text in the room the row leaves it, shortened in the middle.
QLabel *valueText(const QString &text, int room)
{
    auto *label = new QLabel;
    const QFont font = Theme::monoFont(12);
    label->setFont(font);
    label->setText(QFontMetrics(font).elidedText(text, Qt::ElideMiddle, room));
    // The accessible name keeps the full value, since the visible text may have lost its middle.
    label->setAccessibleName(text);
    return label;
}

} // namespace

InspectorPanel::InspectorPanel(ReviewController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    UI_ASSERT_MAIN_THREAD();
    setFont(Theme::font(12));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Theme::foreground());
    palette.setColor(QPalette::Text, Theme::foreground());
    setPalette(palette);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    // Each signal calls rebuild() directly, so one edit that emits several of them builds several
    // times; a build must stay harmless when nothing has changed.
    const auto build = [this] { rebuild(); };
    connect(&controller, &ReviewController::selectedMarkIDChanged, this, build);
    connect(&controller, &ReviewController::toolChanged, this, build);
    connect(&controller, &ReviewController::previewToolChanged, this, build);
    connect(&controller, &ReviewController::annotationsChanged, this, build);
    connect(&controller, &ReviewController::captureIDChanged, this, build);
    connect(&controller, &ReviewController::pickerFormatChanged, this, build);
    connect(&controller, &ReviewController::showsCropSizeChanged, this, build);
    connect(&controller, &ReviewController::isEditingTextChanged, this, build);
    connect(&controller, &ReviewController::pendingColorChanged, this, build);
    // This one is filtered instead of building at once, because the pointer can cross between
    // light and dark often without any row changing.
    connect(&controller, &ReviewController::hoverIsLightChanged, this, [this] { followLight(); });
    // The colour a pick ended on shows in every row that reads it (the fill's
    // "same as line").
    connect(&controller, &ReviewController::isPickingColorChanged, this, [this] {
        // Only the end of a pick builds; its start leaves the rows as they are.
        if (!m_controller.isPickingColor())
            rebuild();
    });
    connect(&controller.model().settings(), &AppSettings::reviewToolsChanged, this, build);
    // `rebuilt` can't be set yet at this point, so the first build is reported to nobody.
    rebuild();
}

InspectorPanel::~InspectorPanel()
{
    // Rows going with the panel may still edit (a colour row ends its pick):
    // the panel no longer builds from that.
    disconnect(&m_controller, nullptr, this, nullptr);
    // Child widgets are deleted in QWidget's destructor, after this class's members are gone but
    // before QObject drops the connections. A signal sent by a dying row would otherwise run
    // rebuild() on destroyed members.
    disconnect(&m_controller.model().settings(), nullptr, this, nullptr);
    // The popover's callbacks point into this panel, so it goes while the members they use still
    // exist.
    if (m_popover)
        delete m_popover.data();
}

// The order matters where several rules fit: with the crop tool active and a swatch as style mark
// the result is cropSize, and an image mark gives picture even if the style tool has a section of
// its own. Only the select tool without such a mark falls through to nothingSelected.
InspectorPanel::Body InspectorPanel::bodyFor(ReviewTool current, ReviewTool styleTool,
                                             const std::optional<Mark> &styleMark)
{
    if (current == ReviewTool::crop)
        return Body::cropSize;
    if (styleMark && styleMark->kind.is<Mark::Kind::Swatch>())
        return Body::swatch;
    if (styleMark && styleMark->kind.is<Mark::Kind::Image>())
        return Body::picture;
    if (styleTool != ReviewTool::select)
        return Body::toolSection;
    return Body::nothingSelected;
}

InspectorRow *InspectorPanel::row(const QString &label, QWidget *content, bool fill)
{
    return new InspectorRow(label, content, fill);
}

// Gives the first row with exactly this label, or null. The pointer is good only until the next
// build, which may schedule the row for deletion.
InspectorRow *InspectorPanel::rowNamed(const QString &label) const
{
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](InspectorRow *r) { return r->label() == label; });
    return it == m_rows.end() ? nullptr : *it;
}

QStringList InspectorPanel::rowLabels() const
{
    QStringList labels;
    for (const InspectorRow *r : m_rows)
        labels.append(r->label());
    return labels;
}

qint64 InspectorPanel::nextStepNumber(const ReviewController &controller)
{
    // Without an open capture there is no id to count from, and the dereference below needs one.
    if (!controller.captureID())
        return 1;
    const ReviewRules::BatchAnnotations batch = controller.batchAnnotations();
    return StepNumbering::firstNumber(*controller.captureID(), batch.ids, batch.annotations);
}

int InspectorPanel::contentHeight() const
{
    // Wrapping hint texts make the height depend on the width, so the plain size hint would
    // measure them at a width of their own choosing.
    return m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(panelWidth)
                                         : m_layout->totalSizeHint().height();
}

void InspectorPanel::rebuild()
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<Mark> styleMark = m_controller.styleMark();
    const ReviewTool styleTool = m_controller.styleTool();
    // The key holds the mark's id and not its contents: recolouring the same mark leaves the key
    // equal, while selecting another mark changes it and forces a full build.
    const Key key{m_controller.tool(), styleTool, styleMark ? std::optional<QUuid>(styleMark->id) : std::nullopt,
                  bodyFor(m_controller.tool(), styleTool, styleMark)};
    // The key is empty before the first build, so that call passes both shortcuts. While a pick is
    // being previewed only the selected paint is set; any other change with the picker open
    // replaces the rows around it.
    if (m_key == key && m_body && m_live.paintRow && m_live.paintRow->adding()) {
        // A live preview of the pick changes the mark's colour alone.
        if (m_controller.pickEdit())
            m_live.paintRow->setSelected(styleMark ? MarkPaint{styleMark->color, styleMark->hex}
                                                   : m_controller.toolPaint());
        else
            refreshRows();
        return;
    }
    // The slider gets back the percentage the controller now holds. No row is replaced, so
    // `rebuilt` isn't called here.
    if (m_key == key && m_live.fillSlider && m_live.fillSlider->dragging()) {
        m_live.fillSlider->setPercent(InspectorSection::fillPercent(styleMark, m_controller.styleEntry()));
        return;
    }
    m_key = key;
    // The old rows go later: a control may be reporting the very choice
    // that led here.
    // They stay the panel's children until then, so they never outlive it.
    if (m_body) {
        m_layout->removeWidget(m_body);
        // Deletion waits for the event loop, so the old body must be hidden now or it would show
        // together with the new one.
        m_body->hide();
        m_body->deleteLater();
    }
    m_rows.clear();
    // The old button lives on until its deferred deletion, so the guarded pointer would not clear
    // itself in time and a popover could be anchored to a hidden button.
    m_restartButton = nullptr;

    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    // The rows take the padding's outer points for what they draw beyond
    // their edges; what they show lines up 12 points in.
    column->setContentsMargins(12 - InspectorRow::reach, 10, 12 - InspectorRow::reach, 2);
    column->setSpacing(0);

    const std::optional<Mark> mark = m_controller.styleMark();
    const bool picture = mark && mark->kind.is<Mark::Kind::Image>();
    const ReviewTool style = m_controller.styleTool();
    m_header = new InspectorHeader(picture ? ReviewIcon::Icon(ReviewIcon::Icon::rect) : style.icon(),
                                   picture ? QStringLiteral("Picture") : style.title(),
                                   mark ? std::optional<QString>(picture ? QStringLiteral("selected")
                                                                         : QStringLiteral("1 selected"))
                                        : std::nullopt,
                                   body);
    column->addWidget(m_header);
    // Only toolSection() fills this. Left as it was, another body would keep pointers to the old
    // section's controls, and the shortcuts above would act on them.
    m_live = {};
    m_rows = bodyRows();
    for (InspectorRow *r : std::as_const(m_rows))
        column->addWidget(r);
    // The stretch takes any spare height, which keeps the rows together at the top.
    column->addStretch(1);
    m_body = body;
    m_layout->addWidget(body);
    // A child created after its parent was shown stays hidden until it is shown itself.
    body->show();
    if (rebuilt)
        rebuilt();
}

void InspectorPanel::refreshRows()
{
    // Every row but the colour row with its open picker is made anew, so
    // that each shows what the controller holds now; the header stays, as
    // the tool and the mark do.
    const InspectorSection::Live kept = m_live;
    const QList<InspectorRow *> old = m_rows;
    // toolSection() resets m_live while the rows are made, so the controls to keep are handed over
    // through this local copy. The pointer is cleared straight after, as it must not outlast the
    // copy.
    m_keep = &kept;
    m_rows = bodyRows();
    m_keep = nullptr;
    auto *column = static_cast<QVBoxLayout *>(m_body->layout());
    // Taking the items out deletes only the layout's wrappers and the stretch; header and rows
    // remain children of the body and are added again below in their new order.
    while (QLayoutItem *item = column->takeAt(0))
        delete item;
    for (InspectorRow *r : old) {
        // A row in both lists was taken over, open picker included, and must survive. The others
        // are deleted later, since one of them may be the sender of the current change.
        if (m_rows.contains(r))
            continue;
        r->hide();
        r->deleteLater();
    }
    column->addWidget(m_header);
    for (InspectorRow *r : std::as_const(m_rows)) {
        column->addWidget(r);
        r->show();
    }
    column->addStretch(1);
    if (rebuilt)
        rebuilt();
}

void InspectorPanel::followLight()
{
    // Without a mark the colour row shows the tool's colour for the side
    // (light or dark) under the pointer.
    if (!m_live.paintRow || m_controller.styleMark())
        return;
    // A tool with the same paint for both sides needs no new build.
    if (m_live.paintRow->selected() != m_controller.toolPaint())
        rebuild();
}

QList<InspectorRow *> InspectorPanel::bodyRows()
{
    const std::optional<Mark> mark = m_controller.styleMark();
    const ReviewTool style = m_controller.styleTool();
    switch (bodyFor(m_controller.tool(), style, mark)) {
    case Body::cropSize: return {cropSizeRow()};
    // The swatch body is chosen only when a mark is present, so the dereference holds.
    case Body::swatch: return swatchRows(*mark);
    case Body::picture: return {canvasBackgroundRow(QStringLiteral("Background"))};
    case Body::toolSection: {
        QList<InspectorRow *> rows = toolSection(style);
        if (mark && mark->reach)
            rows.append(canvasBackgroundRow(QStringLiteral("Canvas background")));
        return rows;
    }
    case Body::nothingSelected:
        return {row(QStringLiteral("Nothing selected"), new HintText(nothingHint, Theme::tertiary()))};
    }
    return {};
}

QList<InspectorRow *> InspectorPanel::toolSection(ReviewTool tool)
{
    m_live = {};
    // The numbering row is passed as a function, so it is made, and m_restartButton set, only if
    // the section asks for it.
    return InspectorSection::rows(m_controller, tool, m_live, [this] { return numberingRow(); }, m_keep);
}

void InspectorPanel::setLineWidth(double width) { InspectorSection::setLineWidth(m_controller, width); }

InspectorRow *InspectorPanel::cropSizeRow()
{
    return row(QStringLiteral("Size"),
               InspectorText::segmentedRow({QStringLiteral("Show"), QStringLiteral("Hide")},
                                           m_controller.showsCropSize() ? 0 : 1,
                                           [this](int i) { m_controller.setShowsCropSize(i == 0); }));
}

QList<InspectorRow *> InspectorPanel::swatchRows(const Mark &mark)
{
    // Keeps the lower 24 bits: 0xFF3366CC becomes 0x3366CC.
    const quint32 rgb = mark.kind.get<Mark::Kind::Swatch>()->hex & 0xFFFFFF;
    const ColorFormat format = mark.colorFormat.value_or(ColorFormat::hex);
    QStringList titles;
    for (const ColorFormat f : ColorFormat::allCases())
        titles.append(f.title());
    // The segment's index is cast straight to a format value, so allCases() must list the formats
    // in the order of their values.
    auto *formats = InspectorText::segmentedRow(titles, format.index(), [this](int i) {
        m_controller.setPickerFormat(ColorFormat(static_cast<ColorFormat::Value>(i)));
    });

    auto *value = new QWidget;
    auto *line = new QHBoxLayout(value);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new ColourSquare(rgb, 14));
    auto *copy = new PillButton(QStringLiteral("Copy"));
    copy->setToolTip(copyHelp);
    // What is left for the text: 212 less 24 of padding, the 14-point square, the button and two
    // gaps of 8, that is 158 less the button's width.
    const int room = panelWidth - 24 - 14 - copy->sizeHint().width() - 2 * 8;
    line->addWidget(valueText(format.text(rgb), room));
    line->addStretch(1);
    line->addWidget(copy);
    // Colour and format are captured by value, because `mark` refers to a local of the caller that
    // is gone by the time of a click.
    connect(copy, &QAbstractButton::clicked, this, [this, rgb, format] { m_controller.copyColourValue(rgb, format); });
    return {row(QStringLiteral("Show"), formats), row(QStringLiteral("Value"), value)};
}

InspectorRow *InspectorPanel::canvasBackgroundRow(const QString &label)
{
    // A capture with no background stored shows as `match`, so one entry is checked in that case
    // too.
    const CanvasBackground current = m_controller.annotations().canvasBackground.value_or(CanvasBackground::match);
    QList<InspectorMenu::Item> items;
    for (const CanvasBackground b : CanvasBackground::allCases())
        items.append({b.title(), std::nullopt, b == current, [this, b] { m_controller.setCanvasBackground(b); }});
    return row(label, new InspectorMenu(current.title(), std::nullopt, items), false);
}

InspectorRow *InspectorPanel::numberingRow()
{
    auto *content = new QWidget;
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(new DigitsText(QStringLiteral("Next: %1").arg(nextStepNumber(m_controller))));
    auto *restart = new PillButton(QStringLiteral("Restart at…"));
    restart->setToolTip(restartHelp);
    line->addWidget(restart);
    line->addStretch(1);
    connect(restart, &QAbstractButton::clicked, this, [this] { setRestarting(true); });
    m_restartButton = restart;
    return row(QStringLiteral("Numbering"), content);
}

void InspectorPanel::setRestarting(bool restarting)
{
    // Closing the popover can call `closed`, which comes back here with false. As m_restarting is
    // changed before the close, that second call ends at this test, and each hold is released
    // exactly once.
    if (restarting == m_restarting)
        return;
    m_restarting = restarting;
    holdInspector(restarting, m_controller);
    if (!restarting) {
        if (m_popover) {
            m_popover->close();
            m_popover->deleteLater();
        }
        return;
    }
    // Starts from the capture's stored restart, or 1 if it has none.
    const qint64 initial = m_controller.annotations().stepRestart.value_or(1);
    auto *popover = new RestartPopover(initial, [this](std::optional<qint64> v) { finishRestart(v); }, this);
    popover->closed = [this] { setRestarting(false); };
    m_popover = popover;
    // Falls back to the panel itself when the current rows have no restart button.
    const QWidget *anchor = m_restartButton ? m_restartButton.data() : this;
    popover->popUp(QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()));
}

void InspectorPanel::finishRestart(std::optional<qint64> value)
{
    // Closes the popover for a cancel as well. Its deletion is deferred, so the callback running
    // now is not destroyed under itself.
    setRestarting(false);
    if (!value || !m_controller.captureID())
        return;
    Annotations next = m_controller.annotations();
    // −5 becomes 0 and 5000000 becomes 999999. The change is made on a copy and committed once,
    // which makes it a single edit.
    next.stepRestart = std::clamp<qint64>(*value, 0, maxStepRestart);
    m_controller.commit(next);
}
