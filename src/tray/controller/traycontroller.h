#pragma once

#include "export/exportjob.h"
#include "export/newfiles.h"
#include "hotkeys/hotkeycenter.h"
#include "model/geometry.h"
#include "platform/clock.h"
#include "platform/displays.h"
#include "tray/controller/exportturns.h"
#include "tray/controller/spotregistry.h"
#include "tray/controller/thumbnaildemand.h"
#include "tray/controller/thumbnailmaker.h"
#include "tray/controller/traycontent.h"
#include "tray/controller/traytypes.h"
#include "ui/capturethumb.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUuid>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace QCoro {
template<typename T>
class Task;
}

class AppModel;
struct TrayEdit;
class GlobalHotKeys;
class QKeyEvent;
class QMimeData;
class TrayPreviewPanel;
class TrayDragSource;
class ReleaseHold;
class NotchDotPanel;
class NotchLipPanel;
class NotchWatcher;
class TrayPanel;
class SaveAsController;
class TraySaveAsHost;
struct DragStack;
struct PlatformDisplay;

// Runs the tray: holds everything the tray's views draw (selection, folds,
// toasts, thumbnails, sheets, drag and drop markers, the hover preview,
// placement) and every operation on the tray and its panel. It never changes
// the stored tray itself: it reads AppModel::tray() and asks AppModel for
// every change. Views, the panel and the other tray objects hold it without
// owning it. Main thread only.
//
// Observable fields are properties whose signal fires only when an
// assignment changes the value; the edit...() calls change a collection in
// place and always tell.
class TrayController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QSet<QUuid> selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(QSet<QUuid> flipped READ flipped WRITE setFlipped NOTIFY flippedChanged)
    Q_PROPERTY(bool quickShotsOpen READ quickShotsOpen WRITE setQuickShotsOpen NOTIFY quickShotsOpenChanged)
    Q_PROPERTY(QSet<QUuid> pendingDiscard READ pendingDiscard WRITE setPendingDiscard NOTIFY pendingDiscardChanged)
    Q_PROPERTY(std::optional<TrayFeedback> feedback READ feedback WRITE setFeedback NOTIFY feedbackChanged)
    Q_PROPERTY(TrayController::Thumbnails thumbnails READ thumbnails WRITE setThumbnails NOTIFY thumbnailsChanged)
    Q_PROPERTY(std::optional<QUuid> scrollTarget READ scrollTarget WRITE setScrollTarget NOTIFY scrollTargetChanged)
    Q_PROPERTY(std::optional<QString> scrollToSection READ scrollToSection WRITE setScrollToSection NOTIFY scrollToSectionChanged)
    Q_PROPERTY(QList<QUuid> newCaptures READ newCaptures WRITE setNewCaptures NOTIFY newCapturesChanged)
    Q_PROPERTY(std::optional<TraySheet> sheet READ sheet WRITE setSheet NOTIFY sheetChanged)
    Q_PROPERTY(QString startBatchName READ startBatchName WRITE setStartBatchName NOTIFY startBatchNameChanged)
    Q_PROPERTY(std::optional<QUuid> mergeChoice READ mergeChoice WRITE setMergeChoice NOTIFY mergeChoiceChanged)
    Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY isActiveChanged)
    Q_PROPERTY(std::optional<TrayDrag> drag READ drag WRITE setDrag NOTIFY dragChanged)
    Q_PROPERTY(std::optional<QUuid> mergeTarget READ mergeTarget WRITE setMergeTarget NOTIFY mergeTargetChanged)
    Q_PROPERTY(std::optional<TrayDropSlot> dropSlot READ dropSlot WRITE setDropSlot NOTIFY dropSlotChanged)
    Q_PROPERTY(std::optional<TrayDropKind> dropKind READ dropKind WRITE setDropKind NOTIFY dropKindChanged)
    Q_PROPERTY(std::optional<QUuid> previewID READ previewID WRITE setPreviewID NOTIFY previewIDChanged)
    Q_PROPERTY(bool notchOpen READ notchOpen WRITE setNotchOpen NOTIFY notchOpenChanged)
    Q_PROPERTY(bool notchShown READ notchShown WRITE setNotchShown NOTIFY notchShownChanged)
    Q_PROPERTY(bool isShown READ isShown WRITE setShown NOTIFY isShownChanged)
    Q_PROPERTY(bool reviewHolds READ reviewHolds NOTIFY reviewHoldsChanged)
    Q_PROPERTY(Size cardSize READ cardSize WRITE setCardSize NOTIFY cardSizeChanged)
    Q_PROPERTY(double resizeGive READ resizeGive WRITE setResizeGive NOTIFY resizeGiveChanged)
    Q_PROPERTY(bool keyDocking READ keyDocking WRITE setKeyDocking NOTIFY keyDockingChanged)
    Q_PROPERTY(std::optional<QUuid> editingBatchID READ editingBatchID WRITE setEditingBatchID NOTIFY editingBatchIDChanged)
    Q_PROPERTY(QString editingName READ editingName WRITE setEditingName NOTIFY editingNameChanged)

public:
    using Spot = TraySpot;
    using Drag = TrayDrag;
    using DropSlot = TrayDropSlot;
    using DropKind = TrayDropKind;
    using FooterAction = TrayFooterAction;
    using Sheet = TraySheet;
    using Feedback = TrayFeedback;
    using Layout = TrayLayout;
    using LayoutKey = TrayLayoutKey;
    using MiniContent = TrayMiniContent;
    using Thumbnails = QHash<QUuid, QImage>;

    // A fold started by a header click, kept to guard and revert it.
    struct HeaderFold
    {
        QUuid id;
        Instant at;
    };

    // The hot-key signatures of the dock keys and of the preview's Space key.
    static constexpr std::uint32_t dockKeysSignature = HotKeyCenter::signatureOf("tbdt");
    static constexpr std::uint32_t previewKeysSignature = HotKeyCenter::signatureOf("tbpv");

    // Creates no window: the panel and the other companions come on first use.
    TrayController(AppModel &model, GlobalHotKeys &hotKeys, QObject *parent = nullptr);
    ~TrayController() override;

    [[nodiscard]] AppModel &model() const { return m_model; }
    [[nodiscard]] HotKeyCenter &dockKeys() { return m_dockKeys; }
    [[nodiscard]] HotKeyCenter &previewKeys() { return m_previewKeys; }

    // Hooks the application sets once (each holding its target weakly).
    std::function<void(const QUuid &capture)> openReview = [](const QUuid &) {};
    // The review may soon open this capture: the pointer rests on its
    // thumbnail, or it alone is selected (Return opens it).
    std::function<void(const QUuid &capture)> expectReview = [](const QUuid &) {};
    std::function<void(const QSet<QUuid> &captures)> didDiscard = [](const QSet<QUuid> &) {};
    std::function<bool()> isReviewOpen = [] { return false; };
    // True when the review window took the action and the tray does nothing more.
    std::function<bool(FooterAction, const QList<QUuid> &captures)> reviewFooter =
        [](FooterAction, const QList<QUuid> &) { return false; };
    std::function<void()> openSettings = [] {};

    // Makes one thumbnail on the tray's worker threads; a test may wrap it
    // to hold a job.
    using ThumbnailMaker = std::function<std::optional<QImage>(const ThumbnailInputs &)>;
    ThumbnailMaker thumbnailMaker = [](const ThumbnailInputs &in) { return makeThumbnail(in); };
    // The desktop's thumbnail cache the jobs keep thumbnails in across
    // launches ("thumbnails" under the user's cache folder); empty, as
    // until the application sets it, keeps none. What an earlier run's
    // writes left there half done is removed on a worker.
    void setSharedThumbnailCache(QString folder);

    // Writes saved files into the folder; a test may make its file system fail.
    std::shared_ptr<NewFiles> newFiles = std::make_shared<NewFiles>();

    // How long toasts stay: a result, a warning or failure, an undo offer.
    static constexpr Duration resultToastTime = std::chrono::seconds(3);
    static constexpr Duration warningToastTime = std::chrono::seconds(10);
    static constexpr Duration undoToastTime = std::chrono::seconds(30);
    // How long a picture handed over with a refresh waits for its job.
    static constexpr Duration decodedOriginalTime = std::chrono::seconds(5);
    // Below this many free bytes (decimal, not 2^31) each capture warns.
    static constexpr std::int64_t lowDiskSpace = 2'000'000'000;

    // Observable fields --------------------------------------------------------
    [[nodiscard]] const QSet<QUuid> &selection() const { return m_selection; }
    void setSelection(const QSet<QUuid> &v) { assign(m_selection, v, &TrayController::selectionChanged); }
    template<typename Edit>
    void editSelection(Edit &&edit) { edit(m_selection); emit selectionChanged(); }
    [[nodiscard]] const QSet<QUuid> &flipped() const { return m_flipped; }
    void setFlipped(const QSet<QUuid> &v) { assign(m_flipped, v, &TrayController::flippedChanged); }
    template<typename Edit>
    void editFlipped(Edit &&edit) { edit(m_flipped); emit flippedChanged(); }
    [[nodiscard]] bool quickShotsOpen() const { return m_quickShotsOpen; }
    void setQuickShotsOpen(bool v) { assign(m_quickShotsOpen, v, &TrayController::quickShotsOpenChanged); }
    [[nodiscard]] const QSet<QUuid> &pendingDiscard() const { return m_pendingDiscard; }
    void setPendingDiscard(const QSet<QUuid> &v) { assign(m_pendingDiscard, v, &TrayController::pendingDiscardChanged); }
    template<typename Edit>
    void editPendingDiscard(Edit &&edit) { edit(m_pendingDiscard); emit pendingDiscardChanged(); }
    [[nodiscard]] const std::optional<Feedback> &feedback() const { return m_feedback; }
    void setFeedback(const std::optional<Feedback> &v) { assign(m_feedback, v, &TrayController::feedbackChanged); }
    [[nodiscard]] const Thumbnails &thumbnails() const { return m_thumbnails; }
    void setThumbnails(const Thumbnails &v) { assign(m_thumbnails, v, &TrayController::thumbnailsChanged); }
    template<typename Edit>
    void editThumbnails(Edit &&edit) { edit(m_thumbnails); emit thumbnailsChanged(); }
    [[nodiscard]] const std::optional<QUuid> &scrollTarget() const { return m_scrollTarget; }
    void setScrollTarget(const std::optional<QUuid> &v) { assign(m_scrollTarget, v, &TrayController::scrollTargetChanged); }
    [[nodiscard]] const std::optional<QString> &scrollToSection() const { return m_scrollToSection; }
    void setScrollToSection(const std::optional<QString> &v) { assign(m_scrollToSection, v, &TrayController::scrollToSectionChanged); }
    [[nodiscard]] const QList<QUuid> &newCaptures() const { return m_newCaptures; }
    void setNewCaptures(const QList<QUuid> &v) { assign(m_newCaptures, v, &TrayController::newCapturesChanged); }
    template<typename Edit>
    void editNewCaptures(Edit &&edit) { edit(m_newCaptures); emit newCapturesChanged(); }
    [[nodiscard]] const std::optional<Sheet> &sheet() const { return m_sheet; }
    void setSheet(const std::optional<Sheet> &v) { assign(m_sheet, v, &TrayController::sheetChanged); }
    [[nodiscard]] const QString &startBatchName() const { return m_startBatchName; }
    void setStartBatchName(const QString &v) { assign(m_startBatchName, v, &TrayController::startBatchNameChanged); }
    [[nodiscard]] const std::optional<QUuid> &mergeChoice() const { return m_mergeChoice; }
    void setMergeChoice(const std::optional<QUuid> &v) { assign(m_mergeChoice, v, &TrayController::mergeChoiceChanged); }
    [[nodiscard]] bool isActive() const { return m_isActive; }
    void setActive(bool v) { assign(m_isActive, v, &TrayController::isActiveChanged); }
    [[nodiscard]] const std::optional<Drag> &drag() const { return m_drag; }
    void setDrag(const std::optional<Drag> &v) { assign(m_drag, v, &TrayController::dragChanged); }
    [[nodiscard]] const std::optional<QUuid> &mergeTarget() const { return m_mergeTarget; }
    void setMergeTarget(const std::optional<QUuid> &v) { assign(m_mergeTarget, v, &TrayController::mergeTargetChanged); }
    [[nodiscard]] const std::optional<DropSlot> &dropSlot() const { return m_dropSlot; }
    void setDropSlot(const std::optional<DropSlot> &v) { assign(m_dropSlot, v, &TrayController::dropSlotChanged); }
    [[nodiscard]] const std::optional<DropKind> &dropKind() const { return m_dropKind; }
    void setDropKind(const std::optional<DropKind> &v) { assign(m_dropKind, v, &TrayController::dropKindChanged); }
    [[nodiscard]] const std::optional<QUuid> &previewID() const { return m_previewID; }
    void setPreviewID(const std::optional<QUuid> &v) { assign(m_previewID, v, &TrayController::previewIDChanged); }
    [[nodiscard]] bool notchOpen() const { return m_notchOpen; }
    void setNotchOpen(bool v) { assign(m_notchOpen, v, &TrayController::notchOpenChanged); }
    [[nodiscard]] bool notchShown() const { return m_notchShown; }
    // Not animated; changeNotchShown() says how the change is to be shown.
    void setNotchShown(bool v)
    {
        if (v != m_notchShown)
            m_notchMotion = {};
        assign(m_notchShown, v, &TrayController::notchShownChanged);
    }
    [[nodiscard]] bool isShown() const { return m_isShown; }
    void setShown(bool v) { assign(m_isShown, v, &TrayController::isShownChanged); }
    [[nodiscard]] bool reviewHolds() const { return m_reviewHolds; }
    [[nodiscard]] Size cardSize() const { return m_cardSize; }
    void setCardSize(Size v) { assign(m_cardSize, v, &TrayController::cardSizeChanged); }
    [[nodiscard]] double resizeGive() const { return m_resizeGive; }
    void setResizeGive(double v) { assign(m_resizeGive, v, &TrayController::resizeGiveChanged); }
    [[nodiscard]] bool keyDocking() const { return m_keyDocking; }
    void setKeyDocking(bool v) { assign(m_keyDocking, v, &TrayController::keyDockingChanged); }
    [[nodiscard]] const std::optional<QUuid> &editingBatchID() const { return m_editingBatchID; }
    void setEditingBatchID(const std::optional<QUuid> &v) { assign(m_editingBatchID, v, &TrayController::editingBatchIDChanged); }
    [[nodiscard]] const QString &editingName() const { return m_editingName; }
    void setEditingName(const QString &v) { assign(m_editingName, v, &TrayController::editingNameChanged); }

    // Bookkeeping nobody observes -----------------------------------------------
    [[nodiscard]] const std::optional<QUuid> &anchor() const { return m_anchor; }
    [[nodiscard]] TrayEdge lastDockedEdge() const { return m_lastDockedEdge; }
    [[nodiscard]] bool hiddenByUser() const { return m_hiddenByUser; }
    [[nodiscard]] const std::optional<std::uint32_t> &notchScreen() const { return m_notchScreen; }

    // Content lists: computed afresh from AppModel::tray() and pendingDiscard.
    [[nodiscard]] TrayContent content() const;
    [[nodiscard]] QList<Batch> shownBatches() const { return content().shownBatches(); }
    [[nodiscard]] QList<QUuid> tiles(const Batch &batch) const { return content().tiles(batch); }
    [[nodiscard]] QList<QUuid> shownQuickShots() const { return content().shownQuickShots(); }
    [[nodiscard]] QList<QUuid> selectedInOrder() const { return content().selectedInOrder(m_selection); }
    [[nodiscard]] std::optional<Batch> batchContaining(const QUuid &capture) const;
    [[nodiscard]] std::optional<Batch> batchByID(const QUuid &batch) const;
    [[nodiscard]] std::optional<CaptureRecord> record(const QUuid &capture) const;
    // What the mini and notch trays show.
    [[nodiscard]] MiniContent miniContent() const;
    // The batch's display title, now, in the desktop's locale and time zone.
    [[nodiscard]] QString title(const Batch &batch) const;

    // Display order, folds and queries.
    [[nodiscard]] QList<QUuid> displayOrder(const QList<QUuid> &quick, const QList<Batch> &batches) const;
    // The display order of the open sections only.
    [[nodiscard]] QList<QUuid> visibleCaptures() const;
    // The current batch is open and the others folded, unless flipped.
    [[nodiscard]] bool isBatchOpen(const QUuid &batch) const;
    void toggleFold(const QUuid &batch);
    [[nodiscard]] bool isEmptyStartedBatch(const Batch &batch) const;
    [[nodiscard]] int shownCount() const;
    [[nodiscard]] bool isQuickShot(const QUuid &capture) const;
    [[nodiscard]] std::optional<QDateTime> quickShotsExpiry() const;

    // New captures.
    void markSeen(const QUuid &capture);
    // The new-capture pill: scrolls to the newest and forgets them all.
    void showNewCaptures();

    // Selection. Ctrl toggles one capture, Shift extends from the anchor.
    void click(const QUuid &capture, Qt::KeyboardModifiers modifiers);
    // The display order of everything shown (folded too) from one to the other.
    [[nodiscard]] std::optional<QList<QUuid>> range(const QUuid &from, const QUuid &to) const;
    // The arrow keys: +1 down, -1 up; `extend` while Shift is held.
    void moveSelection(int step, bool extend);
    // The one batch the selection's captures belong to (quick shots aside).
    [[nodiscard]] std::optional<Batch> selectionBatch() const;
    void selectBatch(const Batch &batch);

    // Hit tests at a point in the tray's coordinate space. Each answers
    // nothing while a batch name is edited or a sheet is open, so that clicks
    // reach the views alone.
    [[nodiscard]] std::optional<QUuid> headerAt(Point p) const;
    [[nodiscard]] std::optional<QUuid> headerNameAt(Point p) const;
    // A trash button whose capture is not waiting to be discarded.
    [[nodiscard]] std::optional<QUuid> trashAt(Point p) const;
    // Never while the review holds the tray.
    [[nodiscard]] bool isOnHandle(Point p) const;
    // The capture a click selects: none over a trash button or a header, for
    // a capture waiting to be discarded, or for a quick shot while its group
    // is folded.
    [[nodiscard]] std::optional<QUuid> captureAt(Point p) const;
    // What a press there would drag: a header's batch, a batch tile's, the
    // selection in display order when the capture is selected, else the
    // capture alone.
    [[nodiscard]] std::optional<Drag> dragSubject(Point p) const;

    // Header clicks. The panel's, at the release of a plain click.
    void panelHeaderClicked(const QUuid &batch, bool onName);
    // The header view's tap; ignored within 0.6 s of the panel's click on
    // the same batch, which was this click.
    void headerClicked(const QUuid &batch, bool onName);
    // Folds the batch after the double-click interval (at most 0.35 s),
    // leaving room for a double click that renames instead.
    void scheduleNameFold(const QUuid &batch);
    // A double click on the name: no fold (or the fold taken back), and
    // the name opens for editing with the keyboard on the panel.
    void beginNameEditing(const QUuid &batch);
    [[nodiscard]] static Duration nameFoldDelay();
    [[nodiscard]] bool nameFoldPending() const { return m_pendingNameFold.isPending(); }

    // Hit spots, in the tray's coordinate space.
    void reportSpot(const Spot &spot, const QUuid &owner, const Rect &frame);
    void withdrawSpot(const Spot &spot, const QUuid &owner);
    [[nodiscard]] QList<SpotRegistry::Hit> spots(Point at) const { return m_spots.at(at); }
    [[nodiscard]] const SpotRegistry &spotRegistry() const { return m_spots; }

    // Thumbnails -------------------------------------------------------------
    // The cache keeps what the views draw, each at the device size it is
    // drawn at, and a little of what they drew last (spareThumbnailBytes);
    // the rest is made again when a view asks for it. A view says what it
    // draws by asking: in passes (beginThumbnailPass to endThumbnailPass,
    // each naming everything it draws) or one ask at a time until it lets go
    // (releaseThumbnails); a view that goes away lets go. A view that passes
    // `keep` keeps what it drew last while it is hidden (the tray).
    //
    // The capture's thumbnail as `holder` draws it; starts making it (at
    // most one job per capture) when none is cached, it is stale, or it is
    // too small or far too large for the largest view that draws it. Never
    // waits: the cached image, or none, comes back at once, and `thumbnails`
    // tells when the new one arrives.
    [[nodiscard]] std::optional<QImage> thumbnail(const QUuid &capture, const CaptureThumb::Use &use,
                                                  const QWidget *holder);
    // For a one-off drawing (the drag's picture): the cached image as it is;
    // starts making one, at the size the views draw it, when none is cached
    // or it is stale.
    [[nodiscard]] std::optional<QImage> thumbnail(const QUuid &capture);
    void beginThumbnailPass(const QWidget *holder,
                            ThumbnailDemand::WhenHidden whenHidden = ThumbnailDemand::WhenHidden::letGo);
    void endThumbnailPass(const QWidget *holder);
    void releaseThumbnails(const QWidget *holder);
    // The quiet period ended: keeps only what views on screen draw and what
    // a hidden tray drew when it was last laid out, and has the other views
    // off screen let go of theirs.
    void giveBackThumbnails();
    // The bytes of every cached image.
    [[nodiscard]] qint64 thumbnailBytes() const;
    [[nodiscard]] const ThumbnailDemand &thumbnailDemand() const { return m_thumbnailDemand; }
    // What no view draws is kept up to this many bytes.
    static constexpr qint64 spareThumbnailBytes = qint64(8) << 20;
    // Marks the thumbnails stale and tells the views, so that they ask again.
    void refreshThumbnails(const QList<QUuid> &captures);
    // The same, with one of them (`decodedCapture`) handed over as its stored
    // picture already decoded (the review window's, after an edit of its
    // marks): its next job draws on that instead of reading the file again.
    // Kept for that job only, and for at most decodedOriginalTime.
    void refreshThumbnails(const QList<QUuid> &captures, const QUuid &decodedCapture, const QImage &decoded);
    // Only those of the captures that carry marks (step numbers run across a
    // batch: a change of its members changes only the marked captures).
    void refreshAnnotatedThumbnails(const QList<QUuid> &captures);
    [[nodiscard]] const QSet<QUuid> &loading() const { return m_loading; }
    [[nodiscard]] const QSet<QUuid> &staleThumbnails() const { return m_staleThumbnails; }
    // Captures whose last job made no image: none is asked for again until
    // the capture's record or its stored picture changes, or a refresh.
    [[nodiscard]] QSet<QUuid> failedThumbnails() const;
    // Jobs started whose answer has not come back to the main thread.
    [[nodiscard]] int thumbnailJobsRunning() const { return int(m_thumbnailJobsRunning.size()); }
    // Stores the thumbnails whose jobs have finished but whose news has not
    // come through the event loop yet (a view about to paint draws them
    // then); true when there were any.
    bool landFinishedThumbnails();
    // Jobs that are done on their worker but whose pictures are not stored yet.
    [[nodiscard]] int thumbnailsWaitingToLand() const;
    // Thumbnails made since launch, and how many of them on the GUI thread.
    [[nodiscard]] int thumbnailsMade() const { return m_thumbnailsMade; }
    [[nodiscard]] int thumbnailsMadeOnGuiThread() const { return m_thumbnailsMadeOnGuiThread; }
    // Of those, how many were taken from the desktop's thumbnail cache.
    [[nodiscard]] int thumbnailsTakenStored() const { return m_thumbnailsTakenStored->load(); }

    // Toasts -------------------------------------------------------------------
    // Shows the toast at once in place of any other, and clears it after
    // `duration` unless another has replaced it by then.
    void showFeedback(Feedback feedback, Duration duration);
    // The pointer came over the toast `id` (true) or left it (false). A
    // toast under the pointer outlasts its time, so that the click on its
    // way to its button still finds it; it goes when the pointer leaves.
    void holdFeedback(const QUuid &id, bool held);
    // Warns when the tray folder's volume is short of space.
    void warnIfDiskLow();
    // "The tray could not be saved: " and the store's text.
    [[nodiscard]] static QString storeFailureText(const QString &error);
    // "Not discarded: " and the store's text: discard all refused whole.
    [[nodiscard]] static QString discardRefusalText(const QString &error);
    // A write refused away from the tray (a capture not filed, a quick shot
    // not copied): a warning toast, the tray shown for it even when it holds
    // nothing else (it goes with the toast then).
    void tellRefusal(const QString &text);
    // A change the store could not write: one warning toast with its text.
    // The model has by then published the tray as the folder holds it.
    void showStoreFailure(const QString &error);

    // Export names and saving to a folder ------------------------------------------
    // The name a copied or dragged file gets, without extension: the name the
    // capture was last saved under, else the pattern's (with "@2x" where due).
    [[nodiscard]] QString exportName(const QUuid &capture, const CaptureRecord &record, bool oneX) const;
    // Always the pattern's name, without extension (with "@2x" where due).
    [[nodiscard]] QString exportBaseName(const QUuid &capture, const CaptureRecord &record, bool oneX) const;
    // Writes the captures into the folder, in order, under pattern names that
    // clash with nothing there, records them saved and shows the outcome. A
    // failure stops the save. True when no file failed and the store took
    // the saved names. Runs after any copy or save asked for earlier.
    QCoro::Task<bool> saveToFolder(QString folder, QList<QUuid> captures);
    // Shows the files in the file manager; when none can, a warning toast says so.
    void revealInFinder(const QStringList &paths);

    // Copy and save ----------------------------------------------------------------
    // The export of a capture: one pixel per point as given, else as the
    // settings say; the base name as given, else its export name. None
    // without a record.
    [[nodiscard]] std::optional<ExportJob> exportJob(const QUuid &capture, std::optional<bool> oneX = std::nullopt,
                                                     std::optional<QString> baseName = std::nullopt) const;
    // Puts the captures on the clipboard as files, in order (a single one also
    // as an image), and shows the outcome. Captures without a record are left
    // out; with none left nothing happens. The clipboard is touched only once
    // every file is made. True unless something failed.
    QCoro::Task<bool> copy(QList<QUuid> captures);
    // saveToFolder() into the save folder of the settings.
    QCoro::Task<bool> save(QList<QUuid> captures);
    // The pattern's file name of the capture, with its extension; none
    // without a record.
    [[nodiscard]] std::optional<QString> fileName(const QUuid &capture) const;
    // Every entry name in the save folder; empty when it cannot be listed.
    [[nodiscard]] QSet<QString> namesInSaveFolder() const;

    // Save as ------------------------------------------------------------------------
    // The save-as window's controller, made on first use.
    [[nodiscard]] SaveAsController &saveAs();
    // Opens save-as for the captures (in tray order), the hover preview
    // hidden first; nothing for an empty list. Shift+Ctrl+S, "Save batch as…"
    // and the review window call this.
    void openSaveAs(const QList<QUuid> &captures);

    // Presence and placement ------------------------------------------------------
    // The show-tray shortcut: hides a shown tray (the user's hide), else shows it.
    void toggle();
    // Puts the tray on screen when it has anything to show; clears the user's hide.
    void show();
    // Takes the tray off screen at once; `byUser` records the hide as the user's.
    void hide(bool byUser);
    void bringToFront();
    // The review window holds the tray beside it while open.
    void setReviewHolds(bool holds);
    [[nodiscard]] Layout layout() const;
    [[nodiscard]] TrayEdge reviewHoldEdge() const;
    // The display the tray uses; none only without any display.
    [[nodiscard]] std::optional<PlatformDisplay> trayScreen() const;
    [[nodiscard]] LayoutKey layoutKey() const;
    // The side card's width or the bottom strip's height.
    [[nodiscard]] double cardExtent() const;
    // Stores a resized extent for the layout's edge (nothing in the notch).
    void storeCardExtent(double extent);
    // The card's size in the area placement uses.
    [[nodiscard]] Size fittedCardSize(const Rect &area) const;
    // Places a shown tray again for its layout.
    void relayout();
    // Places the panel and brings it in.
    void fadeIn();
    void toggleKeepOnTop();
    // Ends the hover preview.
    void hidePreview();
    // The displays changed.
    void screensChanged();
    // The panel and the preview follow the showInCaptures setting.
    void applyCaptureVisibility();
    // Gives up the keyboard without leaving the screen.
    void releaseKeyFocus();
    // The tray's window, made on first use.
    [[nodiscard]] TrayPanel &panel();
    [[nodiscard]] TrayPanel *existingPanel() const { return m_panel.get(); }
    // The hover preview's window once it exists (not owned).
    void setPreviewPanel(QWidget *panel) { m_previewPanel = panel; }
    [[nodiscard]] QWidget *previewPanel() const { return m_previewPanel.data(); }

    // Closes the batch-name field and renames the batch to the typed name
    // (trimmed; blank clears it). The returned task ends once the store has
    // written it; callers need not wait. Nothing while no name is edited.
    QCoro::Task<void> endNameEditing();

    // Discard and undo ------------------------------------------------------
    // A discard hides its captures at once and deletes them only when it is
    // committed: 30 s after it once a capture has arrived meanwhile, else at
    // the next capture; also at the next discard and at the end of a merge or
    // move. Until then Ctrl+Z brings them back. One step is undoable at a time.
    struct DiscardStep
    {
        QSet<QUuid> ids;
        std::optional<QUuid> current; // the batch to make current again
        // The name of a current batch that held nothing: ending it lets the
        // store drop it, so undo starts it again under this name ("" for
        // none) when it is gone and no other batch became current.
        std::optional<QString> restartName = std::nullopt;

        friend bool operator==(const DiscardStep &, const DiscardStep &) = default;
    };
    using UndoStep = std::variant<DiscardStep, MergeRecord, MoveRecord>;

    // `current`: the batch that undo makes current again (discard all only).
    // A discard that leaves nothing to show keeps the tray up while its
    // toast offers undo; the tray goes when the toast does.
    void discard(const QList<QUuid> &captures, std::optional<QUuid> current = std::nullopt,
                 std::optional<QString> restartName = std::nullopt);
    // Discards everything shown and ends the current batch.
    void discardAll();
    // Shown captures that are not saved, or whose record is missing.
    [[nodiscard]] int unsavedCount() const;
    // Deletes the pending discard now; it can no longer be undone.
    void commitDiscard();
    // Takes back the undo step and clears the toast; nothing without a step.
    void undo();
    [[nodiscard]] const std::optional<UndoStep> &undoStep() const { return m_undoStep; }
    // Replaces the undo step (after a merge or a move).
    void setUndoStep(std::optional<UndoStep> step) { m_undoStep = std::move(step); }
    [[nodiscard]] bool discardWaitsForCapture() const { return m_discardWaitsForCapture; }

    // Arrival and reveal ----------------------------------------------------
    // A capture was filed and the published tray holds it. `quiet` for a
    // quick shot: it neither shows the tray nor scrolls nor is marked new.
    void captureArrived(const QUuid &capture, bool quiet);
    // Selects the capture alone, unfolds its batch and scrolls to it.
    void reveal(const QUuid &capture);
    // Unfolds the batch, shows the tray and scrolls to the batch.
    void revealBatch(const QUuid &batch);
    void revealQuickShots();
    // The list section of a batch, and of the quick shots.
    [[nodiscard]] static QString sectionID(const QUuid &batch);
    static inline const QString quickShotsSection = QStringLiteral("quick-shots");

    // Batch operations ------------------------------------------------------
    // Each asks the store in a task of its own and returns at once.
    // Opens a sheet over the card and gives the panel the keyboard.
    void showSheet(const Sheet &sheet);
    // Closes the sheet; hides a tray left with nothing to show.
    void closeSheet();
    // Starts a batch named as typed in the start-batch sheet.
    void confirmStartBatch();
    // Makes an older batch current again.
    void continueBatch(const Batch &batch);
    // Where "Split batch here" splits: the oldest selected shown capture,
    // unless it is the oldest shown one (that would move the whole batch).
    [[nodiscard]] std::optional<QUuid> splitPoint(const Batch &batch) const;
    // Moves the split point and every later capture into a new batch.
    void split(const Batch &batch);
    void endBatch();
    // The shown batches but the source, in their order.
    [[nodiscard]] QList<Batch> mergeTargets(const QUuid &source) const;
    // Opens the merge sheet on the preferred target when shown, else the first.
    void askMerge(const QUuid &source, std::optional<QUuid> preferring = std::nullopt);
    void moveMergeChoice(int step);
    void confirmMerge();
    void merge(const QUuid &source, const QUuid &target);
    // Captures dropped on a batch: filed there in date order.
    void move(const QList<QUuid> &captures, const QUuid &target);
    // Captures dropped at a place inside a batch: right before `before`, or
    // at the end when it is none or not in the batch.
    void move(const QList<QUuid> &captures, const QUuid &target, const std::optional<QUuid> &before);
    // Not undoable, and no toast.
    void moveQuickShotsToCurrentBatch(const QList<QUuid> &captures);

    // Drag out ------------------------------------------------------------------
    // Drags captures or a batch out of the tray from a press at a global
    // point: writes their files into a fresh drag folder, then runs the drag
    // (returning once it has ended). Nothing when nothing is left to drag;
    // the beep when no file could be made.
    void beginDrag(const Drag &drag, Point press);
    // The job with its base name made unique among `taken`, which gains its
    // file name.
    [[nodiscard]] static ExportJob uniqueDragJob(ExportJob job, QSet<QString> &taken);
    // The batch folder's name for a batch title: one path component.
    [[nodiscard]] static QString dragFolderName(const QString &title);
    // The drag's picture at the main display's scale (2 without one); an
    // empty 1 × 1 picture when none could be drawn.
    [[nodiscard]] QImage dragImage(const QList<QImage> &thumbnails, int count, const std::optional<QString> &label,
                                   std::optional<bool> folderMode) const;
    // Draws the drag stack at a scale; tests may count what is drawn.
    using DragStackRender = std::function<QImage(const DragStack &stack, double scale)>;
    [[nodiscard]] static DragStackRender drawnDragStack();
    DragStackRender dragStackRender = drawnDragStack();
    // Runs the drag of `data` and returns when it has ended, with the action
    // the drop took (none when it was cancelled or refused). The default is
    // QDrag's (its own event loop until the drop); tests script one.
    using DragRunner = std::function<Qt::DropAction(std::unique_ptr<QMimeData> data)>;
    void setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }
    // The picture of the last drag while it is on screen: during the drag,
    // and while it slides back after a drag that was cancelled or refused.
    [[nodiscard]] QWidget *dragPicture() const { return m_dragPicture.data(); }
    // The drag source, made on first use.
    [[nodiscard]] TrayDragSource &dragSource();
    // Publishes where a drop would go.
    void setDrop(std::optional<QUuid> target, std::optional<DropKind> kind, bool keepSlot);

    // Drops into the tray -------------------------------------------------------
    // A drag out of the tray hovers at a point of the tray's space: publishes
    // where it would land (a marker between captures, a target batch and what
    // would happen to it). True when a drop there would do something.
    bool updateDrop(bool optionHeld, Point p);
    // Carries out the drop published last and clears it; true when it did something.
    bool performDrop(bool optionHeld);

    // Hover preview ---------------------------------------------------------------
    // The pointer entered a thumbnail (its frame in the tray's space) or left
    // it (no frame). The preview shows after a short rest, at once while one
    // shows or soon after one was hidden; leaving hides it after a moment.
    void hoverChanged(const QUuid &capture, const std::optional<QRectF> &frame);
    // The preview's Space hot key: opens the previewed capture in review.
    void previewSpacePressed();
    static constexpr Duration previewShowDelay = std::chrono::milliseconds(50);
    static constexpr Duration previewHideDelay = std::chrono::milliseconds(60);
    static constexpr Duration previewQuickReturn = std::chrono::milliseconds(500);
    static inline const QString previewSpaceKeyID = QStringLiteral("space");
    static constexpr quint32 previewSpaceKeyCode = 49;

    // Keyboard commands ------------------------------------------------------------
    // Every key that reaches the tray panel, before the focused widget; true
    // when the tray took it.
    bool handleKey(const QKeyEvent &event);
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    // The keys of an open sheet; held with Ctrl, Alt or Super none is taken.
    bool handleSheetKey(const Sheet &sheet, Qt::KeyboardModifiers modifiers, int key);
    // Shift, Ctrl, Alt and Super of what is held (not Qt's keypad flag).
    [[nodiscard]] static Qt::KeyboardModifiers commandModifiers(Qt::KeyboardModifiers held);

    // Docking, minimising and the dock keys ------------------------------------
    // Ctrl with an arrow key sends the tray to the neighbouring placement in
    // the arrow's direction (y down).
    struct DockKey
    {
        quint32 keyCode;
        int dx;
        int dy;
    };
    static constexpr std::array<DockKey, 4> dockKeyDirections{{{123, -1, 0}, {124, 1, 0}, {126, 0, -1}, {125, 0, 1}}};
    // The eight placements, a 3 × 3 grid without its centre.
    struct DockPlace
    {
        int column;
        int row;
        TrayEdge edge;
        std::optional<TrayCorner> corner;
    };
    static constexpr std::array<DockPlace, 8> dockGrid{{
        {0, 0, TrayEdge::left, TrayCorner::top},
        {0, 1, TrayEdge::left, std::nullopt},
        {0, 2, TrayEdge::left, TrayCorner::bottom},
        {1, 0, TrayEdge::top, std::nullopt},
        {1, 2, TrayEdge::bottom, std::nullopt},
        {2, 0, TrayEdge::right, TrayCorner::top},
        {2, 1, TrayEdge::right, std::nullopt},
        {2, 2, TrayEdge::right, TrayCorner::bottom},
    }};
    // How long the dock keys stay live after the tray is summoned.
    static constexpr Duration summonKeysTime = std::chrono::seconds(4);
    // How often the modifiers are read while key docking lasts.
    static constexpr Duration keyDockPollInterval = std::chrono::milliseconds(16);
    // The id under which a dock key is registered: "dock-" and its key code.
    [[nodiscard]] static QString dockKeyID(quint32 keyCode);

    // Between the full and the minimised tray; out of the notch to a full
    // card at the last side edge. A held tray beeps.
    void toggleMinimised();
    // Moves the tray to a placement: every dock goes through here.
    void dock(TrayEdge edge, const std::optional<PlatformDisplay> &screen, std::optional<TrayCorner> corner);
    // The four dock keys, live for 4 s (and on while the pointer is on the card).
    void registerDockKeys();
    // Registers the keys again without the guards and the countdown.
    void renewDockKeys();
    void dockKeyPressed(int dx, int dy);
    // Key docking lasts from a dock key until Ctrl is let go.
    void beginKeyDocking();
    void endKeyDocking();
    [[nodiscard]] bool summonKeysPending() const { return m_summonKeysTask.isPending(); }
    // The pointer lies on the card (no margin).
    [[nodiscard]] bool pointerOnCard() const;

    // The notch tray ------------------------------------------------------------
    // Opens the folded notch tray on the display: nothing on a hidden tray,
    // outside the notch layout, on an open one or with a sheet.
    void openNotch(const PlatformDisplay &screen);
    // On the display under the pointer, else the tray's.
    void openNotchUnderPointer();
    // Folds the open notch tray.
    void closeNotch(bool animated);
    // Whether the pointer leaving the card may fold the notch tray now.
    [[nodiscard]] bool canCloseNotch() const;
    // How the last change of notchShown is to be shown. An animated fold
    // carries the completion that the notch view runs when its spring
    // settles; it orders the panel out unless the tray was opened again.
    struct NotchMotion
    {
        bool animated = false;
        std::function<void()> completion;
    };
    [[nodiscard]] const NotchMotion &notchMotion() const { return m_notchMotion; }
    // Runs (once) the completion of the last animated change of notchShown.
    void notchMotionSettled();
    // Flashes the notch dot on the display for a few seconds.
    void flashNotchDot(const PlatformDisplay &display);
    // The companions, made on first use.
    [[nodiscard]] NotchWatcher &notchWatcher();
    [[nodiscard]] NotchDotPanel &notchDot();
    [[nodiscard]] NotchWatcher *existingNotchWatcher() const { return m_notchWatcher.get(); }
    [[nodiscard]] NotchDotPanel *existingNotchDot() const { return m_notchDot.get(); }
    // The folded notch tray's lip, on a display without a top panel.
    [[nodiscard]] NotchLipPanel *existingNotchLip() const { return m_notchLip.get(); }

signals:
    void selectionChanged();
    void flippedChanged();
    void quickShotsOpenChanged();
    void pendingDiscardChanged();
    void feedbackChanged();
    void thumbnailsChanged();
    // giveBackThumbnails() let go of what views off screen draw (but a
    // hidden tray's).
    void thumbnailsGivenBack();
    void scrollTargetChanged();
    void scrollToSectionChanged();
    void newCapturesChanged();
    void sheetChanged();
    void startBatchNameChanged();
    void mergeChoiceChanged();
    void isActiveChanged();
    void dragChanged();
    void mergeTargetChanged();
    void dropSlotChanged();
    void dropKindChanged();
    void previewIDChanged();
    void notchOpenChanged();
    void notchShownChanged();
    void isShownChanged();
    void reviewHoldsChanged();
    void cardSizeChanged();
    void resizeGiveChanged();
    void keyDockingChanged();
    void editingBatchIDChanged();
    void editingNameChanged();

private:
    // The store's side of undoing a merge or a move, then the thumbnails.
    QCoro::Task<void> undoMerge(MergeRecord record);
    // Makes the discard's current batch current again, or starts it anew.
    QCoro::Task<void> restoreCurrent(QUuid batch, std::optional<QString> restartName);
    // A toast went: a tray left showing nothing goes with it, unless a
    // discard is pending and the toast was not the one offering its undo.
    void feedbackEnded(const QUuid &toast);
    // Ends the current batch for discard all; a refusal takes the discard
    // back whole and says why.
    QCoro::Task<void> endBatchOfDiscardAll(QSet<QUuid> discarded);
    QCoro::Task<void> undoMove(MoveRecord record);
    // No open capture, no quick shot and no batch shows.
    [[nodiscard]] bool showsNothing() const;
    // The end of a merge or move: thumbnails, the target's fold, the step
    // (committing a pending discard first) and its toast.
    struct StepDone
    {
        QList<QUuid> refresh; // whose marked thumbnails to make again
        std::optional<QUuid> target; // none: the target's fold stays
        QString text;
        std::optional<QUuid> scrollTo = std::nullopt;
    };
    void recordStep(UndoStep step, const StepDone &done);
    QCoro::Task<void> startBatchTask(QString name);
    QCoro::Task<void> continueBatchTask(QUuid batch);
    QCoro::Task<void> splitTask(QUuid batch, QUuid at, QList<QUuid> shown);
    QCoro::Task<void> mergeTask(QUuid source, QUuid target, StepDone done);
    QCoro::Task<void> moveTask(QList<QUuid> captures, QUuid target, StepDone done);
    QCoro::Task<void> insertTask(QList<QUuid> captures, QUuid target, std::optional<QUuid> before, StepDone done);
    QCoro::Task<void> moveQuickShotsTask(QList<QUuid> captures);
    // Awaits a store change and, when the store refused it, says why.
    QCoro::Task<void> reportRefusal(QCoro::Task<TrayEdit> edit);
    // The store's delete of a committed discard, its refusal told.
    QCoro::Task<void> deleteDiscarded(QList<QUuid> ids);
    [[nodiscard]] bool hitTestsPaused() const;
    // The spots at a point; none where a cover lies over them.
    [[nodiscard]] QList<SpotRegistry::Hit> hitsAt(Point p) const;
    [[nodiscard]] std::optional<QUuid> firstSpotAt(TraySpot::Kind kind, Point p) const;
    // A fold by a header click, remembered to take it back on a double click.
    void foldFromHeader(const QUuid &batch);
    // The drag session of beginDrag, once its files exist.
    void runDragSession(Point press, ReleaseHold &hold);
    // Unfolds a folded batch, ending any name editing first.
    void unfold(const QUuid &batch);
    // The end of a rest on a thumbnail: the preview, unless the pointer is busy.
    void showPreview(const QUuid &capture, const QRectF &frame);
    // The preview's window, made on first use.
    TrayPreviewPanel &madePreviewPanel();

    // What a job that made no image was made from: the capture's record and
    // its stored picture as the file system had it when the job began.
    struct ThumbnailSource
    {
        std::optional<CaptureRecord> record;
        bool exists = false;
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds
        quint64 inode = 0;

        friend bool operator==(const ThumbnailSource &, const ThumbnailSource &) = default;
    };
    [[nodiscard]] ThumbnailSource thumbnailSource(const QUuid &capture, const QString &imagePath) const;
    // The proportions a thumbnail of the capture has: the picture's, or the
    // cached thumbnail's where a crop mark changed them.
    [[nodiscard]] QSizeF thumbnailShape(const QUuid &capture, const CaptureThumb::Use &use) const;
    // The cached image; a job when there is none, it is stale or its size is
    // far from `side` (the longer side the views draw it at). `forView`: a
    // view draws it, so a job of it still waiting is passed over once none
    // does.
    std::optional<QImage> requestThumbnail(const QUuid &capture, int side, bool forView);
    // `larger`: scaled down from this cached one instead of the file.
    void startThumbnailJob(const QUuid &capture, int side, const std::optional<QImage> &cached, QImage larger,
                           bool forView);
    // What a job hands back to the main thread.
    struct ThumbnailOutcome
    {
        bool skipped = false; // no view drew the capture any more when its turn came
        bool onGuiThread = false;
        std::optional<QImage> image;
    };
    // Waits for the job made to run on a worker and stores what it made,
    // unless that was stored before (landFinishedThumbnails).
    QCoro::Task<void> awaitThumbnail(QUuid capture, quint64 serial, QFuture<ThumbnailOutcome> job);
    // Stores what the capture's finished job made (nothing when it has not
    // finished, or is not the job `serial` when that is given).
    void landThumbnail(const QUuid &capture, std::optional<quint64> serial = std::nullopt);
    // The job `serial` is over, stored or not.
    void thumbnailJobOver(quint64 serial);
    // Lets go of what no view draws beyond the spare room.
    void trimThumbnails();
    void dropThumbnail(const QUuid &capture);
    // The published tray holds the capture (a record, or a place in the index).
    [[nodiscard]] bool holdsCapture(const QUuid &capture) const;
    // Lets go of the thumbnails, marks and failures of captures the
    // published tray no longer holds.
    void dropGoneCaptures();
    // Removes from the desktop's cache the thumbnails of captures that left
    // the tray since it was last published.
    void forgetLeftThumbnails();

    template<typename T>
    void assign(T &member, const T &value, void (TrayController::*changed)())
    {
        if (same(member, value))
            return;
        member = value;
        emit(this->*changed)();
    }
    template<typename T>
    static bool same(const T &a, const T &b) { return a == b; }
    // Qt 6.4 compares two empty lists with a memcmp on a null pointer.
    template<typename T>
    static bool same(const QList<T> &a, const QList<T> &b)
    {
        return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend());
    }

    [[nodiscard]] bool hasAnythingToShow() const;
    // The animations setting is on and the desktop's Reduce Motion is off.
    [[nodiscard]] bool motionAllowed() const;
    void changeNotchShown(bool shown, bool animated, std::function<void()> completion = {});
    void pollKeyDocking();
    void updateNotchWatcher();
    // Shows the lip while the tray sits folded in the notch of a display
    // without a top panel; takes it away otherwise.
    void updateNotchLip();

    AppModel &m_model;
    std::unique_ptr<TrayPanel> m_panel;
    std::unique_ptr<NotchWatcher> m_notchWatcher;
    std::unique_ptr<NotchDotPanel> m_notchDot;
    std::unique_ptr<NotchLipPanel> m_notchLip;
    NotchMotion m_notchMotion;
    TraySaveAsHost *m_saveAsHost = nullptr; // a child
    std::unique_ptr<SaveAsController> m_saveAs;
    QPointer<QWidget> m_previewPanel;
    std::unique_ptr<TrayPreviewPanel> m_ownPreviewPanel;

    QSet<QUuid> m_selection;
    std::optional<QUuid> m_anchor;
    QSet<QUuid> m_flipped;
    bool m_quickShotsOpen = false;
    QSet<QUuid> m_pendingDiscard;
    std::optional<UndoStep> m_undoStep;
    Delay m_discardTask;
    QUuid m_undoToast; // the toast of the pending discard, offering its undo
    bool m_discardWaitsForCapture = false;
    std::optional<Feedback> m_feedback;
    Delay m_feedbackTask;
    std::optional<QUuid> m_heldFeedback; // the toast under the pointer
    bool m_heldFeedbackOverdue = false; // its time ran out while held
    Thumbnails m_thumbnails;
    QSet<QUuid> m_loading;
    std::optional<QUuid> m_scrollTarget;
    std::optional<QString> m_scrollToSection;
    QList<QUuid> m_newCaptures;
    std::optional<Sheet> m_sheet;
    QString m_startBatchName;
    std::optional<QUuid> m_mergeChoice;
    bool m_isActive = false;
    std::optional<Drag> m_drag;
    std::optional<QUuid> m_mergeTarget;
    std::optional<DropSlot> m_dropSlot;
    std::optional<DropKind> m_dropKind;
    std::optional<QUuid> m_previewID;
    Delay m_hoverTask;
    SpotRegistry m_spots; // `spots` and `spotReports`
    bool m_notchOpen = false;
    bool m_notchShown = false;
    std::optional<std::uint32_t> m_notchScreen; // a display id
    TrayEdge m_lastDockedEdge = TrayEdge::right;
    bool m_isShown = false;
    bool m_reviewHolds = false;
    bool m_hiddenByUser = false;
    Size m_cardSize;
    double m_resizeGive = 0;
    bool m_keyDocking = false;
    Delay m_keyDockPoll; // polls the modifiers while key docking
    HotKeyCenter m_dockKeys;
    Delay m_summonKeysTask;
    bool m_hiddenBeforeReview = false;
    bool m_captureSinceDiscard = false;
    QSet<QUuid> m_staleThumbnails;
    QHash<QUuid, ThumbnailSource> m_thumbnailFailures;
    // Every job started and not yet over, by serial: a job whose capture
    // got a newer one meanwhile is over when its worker is done.
    QSet<quint64> m_thumbnailJobsRunning;
    int m_thumbnailsMade = 0;
    int m_thumbnailsMadeOnGuiThread = 0;
    std::shared_ptr<std::atomic<int>> m_thumbnailsTakenStored = std::make_shared<std::atomic<int>>(0);
    QString m_sharedThumbnailCache;
    // Every capture of the tray as last published: those that leave it take
    // their thumbnails out of the desktop's cache.
    QSet<QUuid> m_trayCaptures;
    // Beside each cached image: the side its job was asked for (a smaller
    // image is as large as its picture gets) and when a view last drew it.
    struct ThumbnailEntry
    {
        int askedSide = 0;
        quint64 lastDrawn = 0;
    };
    QHash<QUuid, ThumbnailEntry> m_thumbnailEntries;
    quint64 m_thumbnailTick = 0;
    ThumbnailDemand m_thumbnailDemand;
    // The running or waiting job of a capture.
    struct ThumbnailJob
    {
        std::shared_ptr<std::atomic<bool>> wanted;
        bool forView = false;
        quint64 serial = 0;
        QFuture<ThumbnailOutcome> future;
        int side = 0;
        std::optional<QImage> cached; // when it started
        ThumbnailSource source;
    };
    quint64 m_thumbnailJobSerial = 0;
    QHash<QUuid, ThumbnailJob> m_thumbnailJobsWanted;
    // A capture's stored picture as handed over by a refresh, until its job
    // takes it or decodedOriginalTime passes.
    std::optional<std::pair<QUuid, QImage>> m_decodedOriginal;
    Delay m_decodedOriginalDrop;
    std::optional<QUuid> m_editingBatchID;
    QString m_editingName;
    Delay m_pendingNameFold;
    std::optional<HeaderFold> m_panelFold;
    std::optional<HeaderFold> m_lastHeaderToggle;
    std::optional<Instant> m_previewLastShown;
    HotKeyCenter m_previewKeys;
    ExportTurns m_exportTurns;
    std::unique_ptr<TrayDragSource> m_dragSource;
    DragRunner m_dragRunner;
    QPointer<QWidget> m_dragPicture;
    // What a drop into the tray itself did with the drag under way, for the
    // drag's log line (the drag itself offers only a copy): "move of 2
    // captures", say. Empty otherwise.
    QString m_droppedInTray;
    // Last: their destructors wait for running jobs.
    QThreadPool m_exportPool; // one copy or save at a time: effectively one thread
    QThreadPool m_thumbnailPool;
};
