/*
 * Checks the state the review controller holds: its initial values, which assignments send a
 * signal, what reaches the settings file, and what is derived from the tray. The tests set state
 * directly through setters and mostly skip loading a capture. Siblings, position, record and size
 * step are worked out from the open capture's id together with the snapshot last published on the
 * model. Persistence is checked by reading the settings file as JSON and by calling open() on the
 * fixture, after which its controller shows what that file holds.
 */
#include "review/reviewfixture.h"

#include "app/settingsstore.h"
#include "support/readfile.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace {

using Tool = ReviewController::Tool;
using Slot = ReviewToolMemory::Slot;
using testsupport::ReviewFixture;

using testsupport::readJsonObject;

// Returns void because gtest's fatal assertions require it. A failed open marks the test as failed
// and leaves this helper, but the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes are flushed when the local file object closes on return, so the file is complete
    // before the caller opens the fixture again.
    f.write(bytes);
}

// The fixed UTC time keeps the record independent of the machine's clock and time zone.
CaptureRecord controllerRecord(const QUuid &id, qint64 w = 400, qint64 h = 300, double scale = 1)
{
    return CaptureRecord::make(id, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC), CaptureMode::area, w, h,
                               scale, std::nullopt, CaptureStatus::new_);
}

// Each call draws a new id, so two marks made at the same point are still different marks. A test
// that needs the same mark twice has to keep the returned value.
Mark controllerStepMark(Point at)
{
    return Mark::make(QUuid::createUuid(), Mark::Kind::Step{at}, MarkColor::red, MarkWeight::medium);
}

// A tray of one batch A, B, C and one quick shot Q.
struct Tray
{
    QUuid a = QUuid::createUuid();
    QUuid b = QUuid::createUuid();
    QUuid c = QUuid::createUuid();
    QUuid q = QUuid::createUuid();

    // The capture ids belong to the struct, so repeated calls name the same captures, while the
    // batch gets a new id on each call.
    TraySnapshot snapshot() const
    {
        TraySnapshot s;
        Batch batch(QUuid::createUuid(), QStringLiteral("Launch"), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC),
                    true);
        batch.captureIDs = {a, b, c};
        s.index.batches = {batch};
        s.index.quickShots = {QuickShot{q, QDateTime::fromSecsSinceEpoch(1700000100, Qt::UTC)}};
        // The index only lists ids; the records live in a separate map, so each listed id needs an
        // entry there too.
        for (const QUuid &id : {a, b, c, q})
            s.captures.insert(id, controllerRecord(id));
        return s;
    }
};

} // namespace

TEST(ReviewController, StartsWithEveryInitialValue)
{
    ReviewFixture f;
    // The format is stored in lower case, as "hsl". The upper-case spelling is not recognised, so
    // the controller is expected to fall back to hex.
    writeFile(f.settingsPath(), R"({"reviewPickerFormat":"HSL"})");
    f.open();
    const ReviewController &c = *f.controller;
    EXPECT_EQ(c.tool(), Tool::arrow);
    EXPECT_EQ(c.toolBeforeCrop(), Tool::arrow);
    EXPECT_EQ(c.captureID(), std::nullopt);
    EXPECT_EQ(c.annotations(), Annotations{});
    EXPECT_TRUE(c.original().isNull());
    EXPECT_TRUE(c.rendered().isNull());
    EXPECT_TRUE(c.base().isNull());
    EXPECT_TRUE(c.histories().isEmpty());
    EXPECT_TRUE(c.hoverIsLight());
    EXPECT_EQ(c.fitZoom(), 1.0);
    // No zoom value means the view follows the fit zoom, which starts at 1.
    EXPECT_EQ(c.zoom(), std::nullopt);
    EXPECT_EQ(c.viewCentre(), std::nullopt);
    EXPECT_FALSE(c.showsCropSize());
    EXPECT_EQ(c.pickerFormat(), ColorFormat::hex);
    EXPECT_EQ(c.continuousEdit(), ContinuousEdit::none);
    EXPECT_EQ(c.feedback(), std::nullopt);
    EXPECT_FALSE(c.feedbackAction);
    EXPECT_EQ(c.inspectorHolds(), 0);
    EXPECT_FALSE(c.inspectorHide().isPending());
    EXPECT_TRUE(c.pendingColor().isEmpty());
    // Positions count from 1, so 0 says that no capture is open.
    EXPECT_EQ(c.position(), 0);
    EXPECT_EQ(c.currentRecord(), std::nullopt);
    EXPECT_EQ(c.sizeStep(), 0);
    // Without an open capture, history() gives an empty history and does not fail.
    EXPECT_EQ(c.history(), ReviewController::History{});
    // The hooks do nothing until the application sets them.
    c.showCopied(QImage(), 1);
    c.openSettings();
}

TEST(ReviewController, PickerFormatWritesOnEveryAssignmentAndTellsOnce)
{
    ReviewFixture f;
    QSignalSpy changed(f.controller.get(), &ReviewController::pickerFormatChanged);
    f.controller->setPickerFormatValue(ColorFormat::hsl);
    EXPECT_EQ(readJsonObject(f.settingsPath()).value("reviewPickerFormat"), QJsonValue("hsl"));
    // With the file gone, its return proves that assigning an equal value writes again. The signal
    // is held back in that case, so its count stays at 1.
    QFile::remove(f.settingsPath());
    f.controller->setPickerFormatValue(ColorFormat::hsl);
    EXPECT_EQ(readJsonObject(f.settingsPath()).value("reviewPickerFormat"), QJsonValue("hsl"));
    EXPECT_EQ(changed.count(), 1);

    f.open();
    EXPECT_EQ(f.controller->pickerFormat(), ColorFormat::hsl);
}

TEST(ReviewController, ShowsCropSizeWritesOnEveryAssignment)
{
    ReviewFixture f;
    QSignalSpy changed(f.controller.get(), &ReviewController::showsCropSizeChanged);
    // False is already the initial value, so this assignment sends no signal but must still store
    // the setting. Only the change to true below is counted.
    f.controller->setShowsCropSize(false);
    EXPECT_EQ(readJsonObject(f.settingsPath()).value("reviewShowsCropSize"), QJsonValue(false));
    f.controller->setShowsCropSize(true);
    EXPECT_EQ(changed.count(), 1);
    f.open();
    EXPECT_TRUE(f.controller->showsCropSize());
}

TEST(ReviewController, FeedbackIsTheSameToastByItsIdAlone)
{
    ReviewFixture f;
    QSignalSpy changed(f.controller.get(), &ReviewController::feedbackChanged);
    const QUuid id = QUuid::createUuid();
    f.controller->setFeedback(ReviewController::Feedback{id, QStringLiteral("Copied"), std::nullopt});
    // Feedback values compare by id alone. The same id with another text sends no signal, yet the
    // new text is stored, so a setter that returned early on equality would lose it.
    f.controller->setFeedback(ReviewController::Feedback{id, QStringLiteral("Saved"), QStringLiteral("Undo")});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(f.controller->feedback()->text, QStringLiteral("Saved"));
    // The text is the same but the id is new, so this is another toast and tells again. Clearing
    // it makes the third signal.
    f.controller->setFeedback(ReviewController::Feedback{QUuid::createUuid(), QStringLiteral("Saved"), std::nullopt});
    f.controller->setFeedback(std::nullopt);
    EXPECT_EQ(changed.count(), 3);
}

TEST(ReviewController, HistoriesAndInPlaceChangesAlwaysTell)
{
    ReviewFixture f;
    ReviewController &c = *f.controller;
    QSignalSpy histories(&c, &ReviewController::historiesChanged);
    // Assigning back the value already held still tells, unlike the setters that compare first.
    c.setHistories(c.histories());
    EXPECT_EQ(histories.count(), 1);
    c.setHistory(ReviewController::History{{Annotations{}}, {}});
    EXPECT_EQ(histories.count(), 1) << "no open capture: nothing is written";
    EXPECT_TRUE(c.histories().isEmpty());
    const QUuid id = QUuid::createUuid();
    // A history is filed under the open capture's id, so from here setHistory() takes effect. Two
    // equal calls both tell, which brings the count from 1 to 3.
    c.setCaptureID(id);
    const ReviewController::History h{{Annotations{}}, {}};
    c.setHistory(h);
    c.setHistory(h);
    EXPECT_EQ(histories.count(), 3);
    EXPECT_EQ(c.history(), h);
    // Another id has no history yet, so an empty one is returned; the first capture's entry is not
    // carried over.
    c.setCaptureID(QUuid::createUuid());
    EXPECT_EQ(c.history(), ReviewController::History{});

    QSignalSpy pending(&c, &ReviewController::pendingColorChanged);
    const MarkPaint blue{MarkColor::blue, std::nullopt};
    c.putPendingColor(Slot::arrow, blue);
    c.putPendingColor(Slot::arrow, blue);
    // The two equal puts account for both signals; assigning the whole map back unchanged adds
    // none.
    c.setPendingColors(c.pendingColor());
    EXPECT_EQ(pending.count(), 2);
    c.removePendingColor(Slot::arrow);
    EXPECT_EQ(pending.count(), 3);
    EXPECT_TRUE(c.pendingColor().isEmpty());
}

TEST(ReviewController, ImagesAreComparedByIdentity)
{
    ReviewFixture f;
    ReviewController &c = *f.controller;
    QSignalSpy original(&c, &ReviewController::originalChanged);
    QSignalSpy layers(&c, &ReviewController::layerImagesChanged);
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    c.setOriginal(image);
    // Passing the same QImage shares its data, so it counts as the same image. Comparing with
    // QImage's own operator would look at pixels and would also treat the copy below as unchanged.
    c.setOriginal(image);
    EXPECT_EQ(original.count(), 1);
    c.setOriginal(image.copy()); // equal pixels, another image
    EXPECT_EQ(original.count(), 2);

    c.setLayerImages({{QStringLiteral("layer-1.png"), image}});
    c.setLayerImages({{QStringLiteral("layer-1.png"), image}});
    EXPECT_EQ(layers.count(), 1);
    c.setLayerImages({{QStringLiteral("layer-1.png"), image.copy()}});
    // This is the image already held, so only the file name differs, and that alone counts as a
    // change. With the first assignment and the copied image it makes three signals.
    c.setLayerImages({{QStringLiteral("layer-2.png"), c.layerImages().begin().value()}});
    EXPECT_EQ(layers.count(), 3);
}

TEST(ReviewController, ValuesTellOnlyOfARealChange)
{
    ReviewFixture f;
    ReviewController &c = *f.controller;
    QSignalSpy annotations(&c, &ReviewController::annotationsChanged);
    QSignalSpy zoom(&c, &ReviewController::zoomChanged);
    QSignalSpy tool(&c, &ReviewController::toolChanged);
    QSignalSpy selected(&c, &ReviewController::selectedMarkIDChanged);
    const Mark m = controllerStepMark({1, 1});
    c.setAnnotations(Annotations::make({m}));
    // The value is built anew but around the same mark, id included, so it equals the one held and
    // sends nothing.
    c.setAnnotations(Annotations::make({m}));
    // Zoom starts empty and the tool starts as arrow, so assigning those values first must not be
    // counted.
    c.setZoom(std::nullopt);
    c.setZoom(2.0);
    c.setZoom(2.0);
    c.setToolValue(Tool::arrow);
    c.setToolValue(Tool::crop);
    c.setSelectedMarkID(m.id);
    c.setSelectedMarkID(QUuid(m.id));
    EXPECT_EQ(annotations.count(), 1);
    EXPECT_EQ(zoom.count(), 1);
    EXPECT_EQ(tool.count(), 1);
    EXPECT_EQ(selected.count(), 1);
}

TEST(ReviewController, SiblingsAndPositionFollowTheTrayAndItsPendingDiscards)
{
    ReviewFixture f;
    const Tray tray;
    f.model->publish(tray.snapshot());
    // The second capture is waiting to be discarded, though the published snapshot still lists it.
    f.link.pending = {tray.b};
    ReviewController &c = *f.controller;

    EXPECT_EQ(c.siblings(), ReviewRules::Siblings{});
    EXPECT_EQ(c.position(), 0);
    c.setCaptureID(tray.a);
    // A pending discard drops out of the list when another capture is open, which leaves the first
    // and third.
    EXPECT_EQ(c.siblings().ids, (QList<QUuid>{tray.a, tray.c}));
    EXPECT_EQ(c.siblings().title, QStringLiteral("Launch"));
    EXPECT_EQ(c.position(), 1);
    c.setCaptureID(tray.b);
    // While the pending capture is itself open it stays in its own list; otherwise it would have
    // no position among its siblings.
    EXPECT_EQ(c.siblings().ids, (QList<QUuid>{tray.a, tray.b, tray.c}));
    EXPECT_EQ(c.position(), 2);
    c.setCaptureID(tray.q);
    EXPECT_EQ(c.siblings().ids, QList<QUuid>{tray.q});
    EXPECT_EQ(c.siblings().title, QStringLiteral("Quick shots"));
}

TEST(ReviewController, BatchAnnotationsPutTheEditorsMarksInPlaceOfTheStoredOnes)
{
    ReviewFixture f;
    const Tray tray;
    TraySnapshot snapshot = tray.snapshot();
    snapshot.captures[tray.a].annotations = Annotations::make({controllerStepMark({1, 1})});
    snapshot.captures[tray.q].annotations = Annotations::make({controllerStepMark({2, 2})});
    f.model->publish(snapshot);
    ReviewController &c = *f.controller;
    const Annotations editing = Annotations::make({controllerStepMark({3, 3}), controllerStepMark({4, 4})});
    // The editor's value is set before any capture id. Setting the id does not replace it, so the
    // same two marks stand for whichever capture is open below.
    c.setAnnotations(editing);

    c.setCaptureID(tray.q);
    auto batch = c.batchAnnotations();
    EXPECT_EQ(batch.ids, QList<QUuid>{tray.q});
    EXPECT_EQ(batch.annotations.size(), 1);
    // The stored single mark gives way to the two being edited.
    EXPECT_EQ(batch.annotations.value(tray.q), editing);

    c.setCaptureID(tray.b);
    batch = c.batchAnnotations();
    EXPECT_EQ(batch.ids, (QList<QUuid>{tray.a, tray.b, tray.c}));
    EXPECT_EQ(batch.annotations.value(tray.a), *snapshot.captures[tray.a].annotations);
    // The open capture has no stored annotations, yet it gets an entry from the editor. The third
    // capture has neither and is left out of the map, though its id stays in the list.
    EXPECT_EQ(batch.annotations.value(tray.b), editing);
    EXPECT_FALSE(batch.annotations.contains(tray.c));
}

TEST(ReviewController, SizeStepAndRecordFollowTheSnapshot)
{
    ReviewFixture f;
    const QUuid id = QUuid::createUuid();
    TraySnapshot snapshot;
    snapshot.index.quickShots = {QuickShot{id, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)}};
    snapshot.captures.insert(id, controllerRecord(id, 3600, 2400, 1));
    f.model->publish(snapshot);
    f.controller->setCaptureID(id);
    // With 3600 by 2400, the step is 1 at scale 1 and 0 at scale 2, so it depends on the scale as
    // well as on the width and height. It must also follow each newly published snapshot while the
    // open id stays the same.
    EXPECT_EQ(f.controller->sizeStep(), 1);
    snapshot.captures[id].scale = 2;
    f.model->publish(snapshot);
    EXPECT_EQ(f.controller->sizeStep(), 0);
    snapshot.captures[id].scale = 1;
    f.model->publish(snapshot);
    EXPECT_EQ(f.controller->currentRecord(), snapshot.captures[id]);

    f.model->publish(TraySnapshot{});
    EXPECT_EQ(f.controller->currentRecord(), std::nullopt);
    EXPECT_EQ(f.controller->sizeStep(), 0);
    // The open capture is no longer in the tray, but its marks are still in the editor, so it
    // remains the one entry.
    EXPECT_EQ(f.controller->batchAnnotations().annotations.keys(), QList<QUuid>{id});
}

TEST(ReviewController, BarToolsReadTheSetting)
{
    ReviewFixture f;
    EXPECT_EQ(f.controller->barTools().size(), 15);
    // The duplicate and the unknown name are dropped, and the result comes in the bar's own order:
    // select goes before crop although the setting lists crop first.
    f.model->settings().setReviewToolBar(QStringList{"crop", "select", "arrow", "crop", "bogus"});
    EXPECT_EQ(f.controller->barTools(), (QList<Tool>{Tool::select, Tool::crop, Tool::arrow}));
}

TEST(ReviewController, RememberedToolsKeepEntriesNoToolUses)
{
    ReviewFixture f;
    writeFile(f.settingsPath(), R"({"reviewTools":{"entries":{
        "scribble":{"light":"blue","dark":"mint","weight":2,"dotted":true},
        "bogusKey":{"light":"pink","dark":"sky","weight":0,"zoom":5}}}})");
    f.open();
    // Read after open(), so the comparison below covers what rememberTools() does to these entries
    // and not what opening may do.
    const QJsonObject before = readJsonObject(f.settingsPath()).value("reviewTools").toObject().value("entries").toObject();

    ReviewToolMemory memory = f.controller->toolMemory();
    ReviewToolMemory::Entry arrow = memory.entry(Slot::arrow);
    arrow.light = MarkColor::violet;
    // The entry was copied out, so the change reaches the memory only when it is put back.
    memory.setEntry(Slot::arrow, arrow);
    f.controller->rememberTools(memory);

    const QJsonObject entries = readJsonObject(f.settingsPath()).value("reviewTools").toObject().value("entries").toObject();
    // Whole JSON objects are compared, so fields inside an unused entry, such as "zoom" in the
    // second one, have to survive the rewrite too.
    EXPECT_EQ(entries.value("scribble"), before.value("scribble"));
    EXPECT_EQ(entries.value("bogusKey"), before.value("bogusKey"));
    EXPECT_EQ(entries.value("arrow").toObject().value("light"), QJsonValue("violet"));
    f.open();
    EXPECT_EQ(f.controller->toolMemory().entry(Slot::arrow).light, MarkColor::violet);
}

TEST(ReviewController, AMemoryThatCannotBeStoredIsRefusedAndThePreviousOneKept)
{
    ReviewFixture f;
    ReviewToolMemory good = f.controller->toolMemory();
    ReviewToolMemory::Entry arrow = good.entry(Slot::arrow);
    arrow.light = MarkColor::blue;
    good.setEntry(Slot::arrow, arrow);
    f.controller->rememberTools(good);
    // Taken after a good memory was saved, so there is a real previous value for the refusal to
    // preserve.
    const QJsonValue stored = readJsonObject(f.settingsPath()).value("reviewTools");
    ASSERT_TRUE(stored.isObject());

    QSignalSpy changed(&f.model->settings(), &AppSettings::reviewToolsChanged);
    ReviewToolMemory bad = good;
    // JSON has no way to write NaN, so a memory holding it could not be read back as it was. The
    // whole memory is refused, not just this field.
    arrow.lineWidth = std::numeric_limits<double>::quiet_NaN();
    bad.setEntry(Slot::arrow, arrow);
    f.controller->rememberTools(bad);

    EXPECT_EQ(readJsonObject(f.settingsPath()).value("reviewTools"), stored);
    EXPECT_EQ(changed.count(), 0);
    // The file, the signal and the value in memory must agree: a refusal that kept the bad value
    // in memory would last until the next start and then vanish.
    EXPECT_EQ(f.controller->toolMemory(), good);
    EXPECT_EQ(f.controller->toolMemory().entry(Slot::arrow).lineWidth, std::nullopt);
}
