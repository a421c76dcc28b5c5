/*
 * Builds and tears down the review's state object and holds the setters of its observed fields.
 * Most setters pass through `assign`, which checks the main thread, stores the value and emits the
 * field's signal when the value differs. A few do more: the hidden mark renders the image again,
 * two view preferences are also written to the settings, and the histories and single pending
 * colours signal without comparing. The setters check no ranges and, apart from that render, leave
 * related fields alone, so callers keep the fields consistent with one another.
 */
#include "review/editor/reviewcontroller.h"

#include "app/appmodel.h"
#include "review/editor/traylink.h"
#include "review/window/reviewhudwindow.h"
#include "store/storefiles.h"
#include "ui/mainthread.h"
#include "ui/ownwindows.h"

#include <algorithm>

namespace {

// Images are compared by identity: two decodes of one file are two images.
bool sameImage(const QImage &a, const QImage &b)
{
    // Copies that share their pixels keep one key, and a write that detaches a copy gives it a new
    // one. Null images all have key 0, so clearing an image twice is no change.
    return a.cacheKey() == b.cacheKey();
}

bool sameImages(const ReviewController::LayerImages &a, const ReviewController::LayerImages &b)
{
    // With equal sizes, finding each key of `a` in `b` is enough, as keys are unique: {x, y}
    // against {x, z} fails at y.
    if (a.size() != b.size())
        return false;
    return std::all_of(a.keyValueBegin(), a.keyValueEnd(), [&](const auto &entry) {
        const auto it = b.constFind(entry.first);
        return it != b.constEnd() && sameImage(entry.second, *it);
    });
}

} // namespace

ReviewController::ReviewController(AppModel &model, TrayLink &tray, QObject *parent,
                                   std::shared_ptr<StoreFiles> files)
    : QObject(parent)
    , m_model(model)
    , m_tray(tray)
    , m_pickerFormat(model.settings().reviewPickerFormat())
    , m_showsCropSize(model.settings().reviewShowsCropSize())
    , m_keyboardReturn(model.platform())
    , m_files(files ? std::move(files) : std::make_shared<StoreFiles>())
{
    UI_ASSERT_MAIN_THREAD();
    // A picture decoded ahead goes as soon as its capture is edited or
    // leaves the tray.
    connect(&m_model, &AppModel::trayChanged, this, [this] { m_decodedAhead.follow(m_model.tray().captures); });
}

// Deleting in the body, before the members are destroyed, lets the views still read the controller
// as they go. Without a showing the pointer is null and the delete does nothing.
ReviewController::~ReviewController()
{
    // The window made on first showing is ours; its views hold this controller.
    delete hudWindow();
}

template<typename T, typename Same>
void ReviewController::assign(T &member, const T &value, void (ReviewController::*changed)(), Same same)
{
    // Slots run inside the emit on this thread and may read any field, so no other thread may
    // write one.
    UI_ASSERT_MAIN_THREAD();
    // Compared before the store, since afterwards the two would match.
    const bool differs = !same(member, value);
    // Stored even when `same` sees no difference, and before the signal, so that slots reading the
    // getter get the new value.
    member = value;
    if (differs)
        emit(this->*changed)();
}

// Changes the id alone: the images, marks and selection stay those of the previous capture until
// they are set too, as `load` does.
void ReviewController::setCaptureID(const std::optional<QUuid> &v)
{
    assign(m_captureID, v, &ReviewController::captureIDChanged);
}

void ReviewController::setOriginal(const QImage &v)
{
    assign(m_original, v, &ReviewController::originalChanged, sameImage);
}

void ReviewController::setLayerImages(const LayerImages &v)
{
    assign(m_layerImages, v, &ReviewController::layerImagesChanged, sameImages);
}

void ReviewController::setAnnotations(const Annotations &v)
{
    assign(m_annotations, v, &ReviewController::annotationsChanged);
}

void ReviewController::setHistories(const Histories &v)
{
    UI_ASSERT_MAIN_THREAD();
    m_histories = v;
    emit historiesChanged();
}

void ReviewController::setRendered(const QImage &v)
{
    assign(m_rendered, v, &ReviewController::renderedChanged, sameImage);
}

// The hide-marks cache is not emptied here; `render` does that.
void ReviewController::setBase(const QImage &v)
{
    assign(m_base, v, &ReviewController::baseChanged, sameImage);
}

void ReviewController::setHiddenMarkID(const std::optional<QUuid> &v)
{
    assign(m_hiddenMarkID, v, &ReviewController::hiddenMarkIDChanged);
    // Runs even when the id is unchanged, and after the signal: a slot of `hiddenMarkIDChanged`
    // still sees the old `rendered`.
    render();
}

void ReviewController::setToolValue(Tool v)
{
    assign(m_tool, v, &ReviewController::toolChanged);
}

void ReviewController::setLastTool(const std::optional<Tool> &v)
{
    assign(m_lastTool, v, &ReviewController::lastToolChanged);
}

void ReviewController::setSpringLoaded(bool v)
{
    assign(m_springLoaded, v, &ReviewController::springLoadedChanged);
}

void ReviewController::setSpringReleasePending(bool v)
{
    assign(m_springReleasePending, v, &ReviewController::springReleasePendingChanged);
}

void ReviewController::setPreviewTool(const std::optional<Tool> &v)
{
    assign(m_previewTool, v, &ReviewController::previewToolChanged);
}

void ReviewController::setCropDraft(const std::optional<Rect> &v)
{
    assign(m_cropDraft, v, &ReviewController::cropDraftChanged);
}

void ReviewController::setSelectedMarkID(const std::optional<QUuid> &v)
{
    assign(m_selectedMarkID, v, &ReviewController::selectedMarkIDChanged);
}

void ReviewController::setEditingText(bool v)
{
    assign(m_isEditingText, v, &ReviewController::isEditingTextChanged);
}

void ReviewController::setHoverIsLight(bool v)
{
    assign(m_hoverIsLight, v, &ReviewController::hoverIsLightChanged);
}

void ReviewController::setPendingColors(const PendingColors &v)
{
    assign(m_pendingColor, v, &ReviewController::pendingColorChanged);
}

void ReviewController::putPendingColor(ReviewToolMemory::Slot slot, const MarkPaint &paint)
{
    UI_ASSERT_MAIN_THREAD();
    // Replaces a paint already waiting in the slot.
    m_pendingColor.insert(slot, paint);
    emit pendingColorChanged();
}

void ReviewController::removePendingColor(ReviewToolMemory::Slot slot)
{
    UI_ASSERT_MAIN_THREAD();
    // A slot without a paint is left as it is, yet observers are still told.
    m_pendingColor.remove(slot);
    emit pendingColorChanged();
}

void ReviewController::setPickingColor(bool v)
{
    assign(m_isPickingColor, v, &ReviewController::isPickingColorChanged);
}

void ReviewController::setTypingHex(bool v)
{
    assign(m_isTypingHex, v, &ReviewController::isTypingHexChanged);
}

void ReviewController::setContinuousEdit(ContinuousEdit v)
{
    assign(m_continuousEdit, v, &ReviewController::continuousEditChanged);
}

void ReviewController::setPickerFormatValue(ColorFormat v)
{
    // Written before the signal, so a slot that reads the setting finds the new format.
    m_model.settings().setReviewPickerFormat(v);
    assign(m_pickerFormat, v, &ReviewController::pickerFormatChanged);
}

void ReviewController::setInspectorShown(bool v)
{
    assign(m_inspectorShown, v, &ReviewController::inspectorShownChanged);
}

void ReviewController::setInspectorAnchor(const std::optional<Tool> &v)
{
    assign(m_inspectorAnchor, v, &ReviewController::inspectorAnchorChanged);
}

void ReviewController::setZoom(const std::optional<double> &v)
{
    // Stored unclamped. None and a number always differ: going from fit at 0.5 to an explicit 0.5
    // signals although the scale is the same.
    assign(m_zoom, v, &ReviewController::zoomChanged);
}

void ReviewController::setFitZoom(double v)
{
    assign(m_fitZoom, v, &ReviewController::fitZoomChanged);
}

void ReviewController::setViewCentre(const std::optional<Point> &v)
{
    assign(m_viewCentre, v, &ReviewController::viewCentreChanged);
}

void ReviewController::setShowsCropSize(bool v)
{
    m_model.settings().setReviewShowsCropSize(v);
    assign(m_showsCropSize, v, &ReviewController::showsCropSizeChanged);
}

void ReviewController::setFeedback(const std::optional<Feedback> &v)
{
    // `feedbackAction` is a separate member and stays set when the toast is replaced or cleared
    // through here.
    assign(m_feedback, v, &ReviewController::feedbackChanged);
}
