#include "review/editor/reviewcontroller.h"

#include "app/appmodel.h"
#include "export/annotationrenderer.h"
#include "menubar/clipboardfiles.h"
#include "review/editor/reviewkeys.h"
#include "review/editor/traylink.h"
#include "tray/controller/traytypes.h"
#include "ui/mainthread.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

Q_LOGGING_CATEGORY(lcReviewCommands, "tobrinel.review", QtInfoMsg)

// Outside the coroutines: a logging category's function-local object in a
// coroutine frame draws GCC's subobject-linkage warning.
void logRefusedExport(bool copying, const QString &reason)
{
    qCWarning(lcReviewCommands) << (copying ? "not copied:" : "not saved:") << reason;
}

} // namespace

bool ReviewController::handleKey(const QKeyEvent &event)
{
    UI_ASSERT_MAIN_THREAD();
    using ReviewKeys::Action;
    const ReviewKeys::State state{m_isEditingText, m_isTypingHex, m_tool, m_selectedMarkID.has_value()};
    const ReviewKeys::Command command = ReviewKeys::commandFor(ReviewKeys::Press::from(event), state,
                                                               [this](int key) { return canvasKey(key); });
    switch (command.action) {
    case Action::pass:
    case Action::canvas: break;
    case Action::openSettings: openSettings(); break;
    case Action::applyCrop: finishCrop(true); break;
    case Action::cancelCrop: finishCrop(false); break;
    case Action::clearCropDraft: setCropDraft(std::nullopt); break;
    case Action::copyAndClose: copyAndClose(); break;
    case Action::undo: undo(); break;
    case Action::copy: copy(); break;
    case Action::duplicate: duplicateSelectedMark(); break;
    case Action::save: save(); break;
    case Action::zoomToFit: zoomToFit(); break;
    case Action::zoomActual: setZoom(1.0); break;
    case Action::zoomIn: zoomIn(); break;
    case Action::zoomOut: zoomOut(); break;
    case Action::discard: discard(); break;
    case Action::redo: redo(); break;
    case Action::deleteMark: deleteSelectedMark(); break;
    case Action::deselect: setSelectedMarkID(std::nullopt); break;
    case Action::close: close(); break;
    case Action::previous: step(-1); break;
    case Action::next: step(1); break;
    case Action::chooseTool: setTool(*command.tool); break;
    }
    return command.handled();
}

QCoro::Task<void> ReviewController::storeWritesDone()
{
    // One per process and alive until the application ends, so a wait that
    // outlives it only happens at exit.
    while (m_pendingStoreWrites > 0)
        co_await qCoro(this, &ReviewController::storeWritesSettled);
}

QCoro::Task<std::optional<QString>> ReviewController::storeShownMarks(QUuid capture)
{
    QPointer<ReviewController> self(this);
    co_await storeWritesDone();
    if (!self)
        co_return std::nullopt;
    const auto refused = m_refusedWrites.constFind(capture);
    if (refused == m_refusedWrites.constEnd())
        co_return std::nullopt;
    // Once more: the disk may have room again by now.
    const Annotations value = refused->value;
    co_await writeToStore(capture, value);
    if (!self)
        co_return std::nullopt;
    const auto still = m_refusedWrites.constFind(capture);
    if (still == m_refusedWrites.constEnd())
        co_return std::nullopt;
    co_return still->reason;
}

// No main-thread assertion in the coroutines: GCC cannot take __func__ there.
QCoro::Task<bool> ReviewController::copyOrSave(bool copying)
{
    if (!m_captureID)
        co_return false;
    const QUuid id = *m_captureID;
    QPointer<ReviewController> self(this);
    // The tray exports what the store holds: the marks shown here first.
    // Marks the store would not take are not exported as if they were there.
    const std::optional<QString> refused = co_await storeShownMarks(id);
    if (!self)
        co_return false;
    if (refused) {
        logRefusedExport(copying, *refused);
        showFeedback((copying ? QStringLiteral("Not copied: ") : QStringLiteral("Not saved: ")) + *refused);
        co_return false;
    }
    // GCC cannot keep a braced list's array in a coroutine frame.
    QList<QUuid> ids;
    ids.append(id);
    bool ok = false;
    if (copying)
        ok = co_await m_tray.copy(ids);
    else
        ok = co_await m_tray.save(ids);
    // A failure is reported by the tray's own message.
    if (!self || !ok)
        co_return false;
    showFeedback(copying ? QStringLiteral("Copied") : QStringLiteral("Saved"));
    co_return true;
}

QCoro::Task<bool> ReviewController::copy()
{
    return copyOrSave(true);
}

QCoro::Task<bool> ReviewController::save()
{
    return copyOrSave(false);
}

void ReviewController::discard()
{
    UI_ASSERT_MAIN_THREAD();
    if (!m_captureID || m_isEditingText)
        return;
    const QUuid discarded = *m_captureID;
    const QList<QUuid> ids = siblings().ids;
    const qsizetype at = std::max<qsizetype>(0, ids.indexOf(discarded));
    std::optional<QUuid> neighbour;
    if (at + 1 < ids.size())
        neighbour = ids[at + 1];
    else if (at >= 1)
        neighbour = ids[at - 1];

    m_discardingHere = true;
    m_tray.discard({discarded}, std::nullopt);
    m_discardingHere = false;
    if (!neighbour) {
        close();
        return;
    }
    load(*neighbour);
    m_tray.reveal(*neighbour);

    // The tray's one undo step is this discard only while the capture is
    // still pending; a later merge or move commits it and takes the step.
    QPointer<ReviewController> self(this);
    auto undoDiscard = [self, discarded] {
        if (!self)
            return;
        self->setFeedback(std::nullopt);
        if (!self->m_tray.pendingDiscard().contains(discarded))
            return;
        self->m_tray.undo();
        self->load(discarded);
        self->m_tray.reveal(discarded);
    };
    const QString text = QStringLiteral("Discarded. Now %1 of %2.").arg(position()).arg(siblings().ids.size());
    showFeedback(text, QStringLiteral("Undo"), std::move(undoDiscard), 30s);
}

bool ReviewController::handleFooter(TrayFooterAction action, const QList<QUuid> &ids)
{
    UI_ASSERT_MAIN_THREAD();
    if (!isReviewOpen() || !m_captureID || ids != QList<QUuid>{*m_captureID})
        return false;
    switch (action) {
    case TrayFooterAction::copy: copy(); return true;
    case TrayFooterAction::save: save(); return true;
    case TrayFooterAction::discard:
        // The review's discard waits for the label edit; the tray's does not,
        // and the review follows it.
        if (m_isEditingText)
            return false;
        discard();
        return true;
    }
    return false;
}

QCoro::Task<bool> ReviewController::copyAndClose()
{
    if (!m_captureID)
        co_return false;
    const QUuid id = *m_captureID;
    QPointer<ReviewController> self(this);
    // The "Copied" card shows the marks drawn here: the copy must hold them.
    const std::optional<QString> refused = co_await storeShownMarks(id);
    if (!self || m_captureID != id)
        co_return false;
    if (refused) {
        logRefusedExport(true, *refused);
        showFeedback(QStringLiteral("Not copied: ") + *refused);
        co_return false;
    }
    const std::optional<QImage> image = flattenedImage();
    const std::optional<CaptureRecord> record = currentRecord();
    if (!image || !record)
        co_return false;
    QList<QUuid> ids;
    ids.append(id);
    const bool ok = co_await m_tray.copy(ids);
    // After a failed copy the "Copied" card would offer an older file.
    if (!self || !ok)
        co_return false;
    close();
    showCopied(*image, captureScale());
    co_return true;
}

std::optional<QImage> ReviewController::flattenedImage() const
{
    UI_ASSERT_MAIN_THREAD();
    const std::optional<CaptureRecord> record = currentRecord();
    if (m_original.isNull() || !record)
        return std::nullopt;
    const ReviewRules::BatchAnnotations batch = batchAnnotations();
    const StepNumbers steps = StepNumbering::numbers(batch.ids, batch.annotations);
    auto image = AnnotationRenderer::render(m_original, m_annotations, steps, m_layerImages, captureScale());
    if (!image)
        return std::nullopt;
    return *image;
}

void ReviewController::copyColourValue(quint32 rgb, const std::optional<ColorFormat> &format)
{
    UI_ASSERT_MAIN_THREAD();
    const QString text = format.value_or(m_pickerFormat).text(rgb);
    const auto put = putOnClipboard([&text] {
        auto *item = new QMimeData;
        item->setText(text);
        return item;
    });
    if (!put) {
        showFeedback(QStringLiteral("Not copied: ") + clipboardFailureText(put.error()));
        return;
    }
    showFeedback(QStringLiteral("Copied ") + text);
}

void ReviewController::setPickerFormat(ColorFormat format)
{
    UI_ASSERT_MAIN_THREAD();
    setPickerFormatValue(format);
    std::optional<Mark> mark = selectedMark();
    if (!mark || !mark->isSwatch())
        return;
    mark->colorFormat = format == ColorFormat::hex ? std::nullopt : std::optional(format);
    updateMark(*mark);
}


