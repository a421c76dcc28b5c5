// The review's canvas on a real X server (Xvfb with openbox), driven as a
// user drives it with XTest: a word typed in place, ended with Escape,
// double-clicked and typed on, its size clicked in the inspector meanwhile
// and typed on again is one text mark holding every letter at that size; and
// a path arrow of four clicked points ended by a double click is one path of
// four points. On X11 the second press of a double click reaches a widget
// only as the double click, which is what this checks end to end.
//
// The application runs in a child process of this program, started as the
// binary starts it (the X11 services and the application delegate over a
// fresh home folder); it reports where the picture, the marks, the tool bar's
// text button and the inspector's sizes are on the screen and what the
// canvas holds, and this side moves, clicks and types there with xdotool and
// reads "capture.json" as it is written.

#include "app/appmodel.h"
#include "export/imageencoder.h"
#include "model/capturerecord.h"
#include "model/json.h"
#include "review/canvas/canvasview.h"
#include "review/canvas/labeltextview.h"
#include "review/chrome/reviewtoolbar.h"
#include "review/chrome/toolbarbuttons.h"
#include "review/editor/reviewcontroller.h"
#include "review/inspector/inspectorpanel.h"
#include "review/inspector/inspectorparts.h"
#include "review/inspector/reviewinspector.h"
#include "review/inspector/segmentedrow.h"
#include "review/window/reviewhostingview.h"
#include "review/window/reviewhudwindow.h"
#include "review/window/reviewview.h"
#include "shell/appdelegate.h"
#include "shell/makeplatform.h"
#include "platform/hotkeys.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "store/traystore.h"
#include "support/apptest.h"
#include "support/coro.h"
#include "support/e2echildren.h"
#include "support/e2eprocess.h"
#include "support/tempdir.h"
#include "support/xdotool.h"
#include "support/windowtree.h"
#include "support/xsession.h"
#include "tray/controller/traycontroller.h"
#include "ui/motion.h"
#include "windows/welcomewindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QTest>
#include <QTimer>

#include <functional>

using testsupport::ChildProcess;
using testsupport::pollFor;
using testsupport::report;

namespace {

constexpr char kReviewcanvasChild[] = "TOBRINEL_REVIEWCANVAS_CHILD";

QByteArray reviewcanvasPointText(const std::optional<QPoint> &p)
{
    return p ? testsupport::pointText(*p) : QByteArray("-");
}

// Files a 480 × 320 capture of one mid grey in the current batch.
QUuid fileGreyCapture(AppModel &model)
{
    QImage image(480, 320, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    const CaptureRecord record = CaptureRecord::make(QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
                                                     CaptureMode::area, 480, 320, 1, QStringLiteral("Editor"),
                                                     CaptureStatus::new_);
    const auto filed = testsupport::waitFor(model.store().add(*ImageEncoder::encode(image, ImageFormat::png, 1, 0.9),
                                                              record, CaptureDestination::batch(false), 1800, false));
    if (!filed.ok())
        return {};
    model.publish(*filed);
    return record.id;
}

} // namespace

// The child: the application as the binary runs it, with one capture filed
// and opened in the review from the tray. Whenever anything the parent looks
// at changes it reports one line:
// "STATE|review=<0/1>|id=<the capture>|tool=<raw value>|editing=<0/1>|typed=<the editor's text, or ->|
// weight=<the typed mark's weight, or ->|marks=<count>|pathPoints=<count>|image=<x y w h>|scale=<view scale × 1000>|
// text=<x y of the first text mark, or ->|textTool=<x y>|inspector=<0/1>|sizeL=<x y of the "L" size, or ->".
TEST(ReviewCanvasOnXChild, Run)
{
    if (qEnvironmentVariableIsEmpty(kReviewcanvasChild))
        GTEST_SKIP() << "runs only as the child of ReviewCanvasOnX";
    auto services = makePlatform();
    ASSERT_TRUE(services.ok()) << services.error().toStdString();
    AppDelegate delegate(AppDelegate::standardSetup(*services.value().platform, *services.value().hotKeys,
                                                    *services.value().processes));
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.state() == AppDelegate::State::running; }, 60000));
    // Changes are applied at once, so the places reported are where things stay.
    Motion::setReduceMotionQuery([] { return true; });
    if (WelcomeWindow *welcome = delegate.welcomeWindow())
        welcome->close();
    AppModel &model = *delegate.model();
    TrayController &tray = *delegate.tray();
    ReviewController &review = *delegate.review();
    const QUuid id = fileGreyCapture(model);
    ASSERT_FALSE(id.isNull());
    tray.openReview(id);

    QByteArray last;
    const auto watch = [&] {
        auto *canvas = qobject_cast<CanvasView *>(review.canvasView());
        ReviewView *view = nullptr;
        if (ReviewHUDWindow *window = review.hudWindow())
            if (auto *hosting = window->findChild<ReviewHostingView *>())
                view = hosting->view();
        if (!canvas || !view)
            return;
        const auto global = [&](Point canvasPixel) { return canvas->mapToGlobal(canvas->toView(canvasPixel).toQt()).toPoint(); };
        const Rect image = canvas->imageRect();
        const QPoint imageTopLeft = canvas->mapToGlobal(QPointF(image.minX(), image.minY())).toPoint();
        std::optional<QPoint> text;
        int pathMarks = 0;
        for (const Mark &m : review.annotations().marks) {
            if (m.kind.is<Mark::Kind::Text>() && !text)
                text = global(review.markFrame(m).center());
            pathMarks += m.kind.is<Mark::Kind::Path>();
        }
        std::optional<QPoint> textTool;
        for (ToolButton *button : view->toolBar()->toolButtons())
            if (button->tool() == ReviewTool::text && button->isVisible())
                textTool = button->mapToGlobal(button->rect().center());
        std::optional<QPoint> sizeL;
        const bool inspector = view->inspectorShown() == 1 && view->inspector()->isVisible();
        if (inspector) {
            if (InspectorRow *row = view->inspector()->panel()->rowNamed(QStringLiteral("Size"))) {
                // SegmentedRow has no meta-object of its own: findChild would take any widget.
                for (QWidget *child : row->findChildren<QWidget *>()) {
                    auto *sizes = dynamic_cast<SegmentedRow *>(child);
                    if (sizes && sizes->isVisible() && sizes->count() == 3)
                        sizeL = sizes->segment(2)->mapToGlobal(sizes->segment(2)->rect().center());
                }
            }
        }
        const LabelTextView *editor = canvas->textView();
        const std::optional<Mark> &typing = canvas->state().typing;
        QByteArray line = "STATE|review=" + QByteArray::number(int(review.isReviewOpen()))
                          + "|id=" + id.toString(QUuid::WithoutBraces).toUtf8()
                          + "|tool=" + review.tool().rawValue().toUtf8()
                          + "|editing=" + QByteArray::number(int(review.isEditingText()))
                          + "|typed=" + (editor ? editor->text().toUtf8() : QByteArray("-"))
                          + "|weight=" + (typing ? QByteArray::number(typing->weight.index()) : QByteArray("-"))
                          + "|marks=" + QByteArray::number(review.annotations().marks.size())
                          + "|paths=" + QByteArray::number(pathMarks)
                          + "|pathPoints=" + QByteArray::number(canvas->state().pathPoints ? canvas->state().pathPoints->size() : 0)
                          + "|image=" + testsupport::pointText(imageTopLeft) + ' '
                          + QByteArray::number(qRound(image.width())) + ' ' + QByteArray::number(qRound(image.height()))
                          + "|scale=" + QByteArray::number(qRound(canvas->viewScale() * 1000))
                          + "|text=" + reviewcanvasPointText(text)
                          + "|textTool=" + reviewcanvasPointText(textTool)
                          + "|inspector=" + QByteArray::number(int(inspector))
                          + "|sizeL=" + reviewcanvasPointText(sizeL);
        if (line != last)
            report(line);
        last = line;
    };
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, watch);
    watcher.start(50);
    testsupport::serveUntilInputCloses();
}

namespace {

// A 1024 × 768 session with openbox (no compositor, no tray host) and the
// application in a child over a home folder of its own, its review open.
class ReviewCanvasOnX : public testsupport::SmallSessionTest
{
protected:
    ReviewCanvasOnX() : SmallSessionTest(kReviewcanvasChild) {}

    void SetUp() override
    {
        SmallSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QProcessEnvironment env = testsupport::childWithoutLeakChecks(*session, kReviewcanvasChild, "1");
        testsupport::insertAppHome(env, home);
        ASSERT_TRUE(child.startTestProgram(env, QStringLiteral("ReviewCanvasOnXChild.Run")));
        ASSERT_TRUE(waitForState([](const State &s) {
            return s.value("review") == "1" && s.value("textTool") != "-" && s.value("scale").toInt() > 0;
        })) << child.output().constData();
        // The keys go to the review's window.
        QList<QByteArray> windows;
        ASSERT_TRUE(pollFor(20000, [&] {
            windows = testsupport::visibleWindowsNamed(*session, QStringLiteral("^Review$"));
            return windows.size() == 1;
        })) << windows.size() << " review windows";
        ASSERT_TRUE(testsupport::focusWindow(*session, windows.front()));
    }

    void TearDown() override
    {
        if (child.state() != QProcess::NotRunning)
            child.closeWriteChannel();
    }

    using State = testsupport::ChildState;

    // The child's next reports until one holds `done`; the last one is kept.
    bool waitForState(const std::function<bool(const State &)> &done, int ms = 30000)
    {
        return testsupport::waitForChildState(child, state, done, ms);
    }

    [[nodiscard]] QPoint point(const QByteArray &key) const { return testsupport::statePoint(state, key); }
    // The picture's rectangle on the screen.
    [[nodiscard]] QRect image() const
    {
        const QList<QByteArray> r = state.value("image").split(' ');
        return r.size() == 4 ? QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()) : QRect();
    }

    bool xdotool(const QStringList &args) const { return testsupport::xdotool(*session, args); }
    bool moveTo(QPoint p) const
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    }
    bool click(QPoint p) const { return moveTo(p) && xdotool({QStringLiteral("click"), QStringLiteral("1")}); }
    // Two clicks within the double-click interval, however busy the server.
    bool doubleClick(QPoint p) const { return testsupport::WindowTree(session->displayName()).doubleClick(p); }
    bool type(const QString &text) const
    {
        return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text});
    }
    bool key(const QString &name) const { return testsupport::pressKeys(*session, name); }

    // The open capture's marks as "capture.json" holds them now.
    [[nodiscard]] QList<Mark> storedMarks() const
    {
        QFile f(home.file(QStringLiteral("data/tobrinel/captures/") + json::uuidText(QUuid(state.value("id")))
                          + QStringLiteral("/capture.json")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const auto record = json::decodeCaptureRecord(f.readAll());
        return record && record->annotations ? record->annotations->marks : QList<Mark>{};
    }

    testsupport::TempDir home;
    ChildProcess child;
    State state;
};

QString ownString(const Mark &m)
{
    const auto *t = m.kind.get<Mark::Kind::Text>();
    return t ? t->string : QString();
}

} // namespace

TEST_F(ReviewCanvasOnX, ATextRetypedAndResizedInTheInspectorKeepsEveryLetterAndTheSize)
{
    // The text tool, a click on the picture and a word: Escape adds it.
    ASSERT_TRUE(key(QStringLiteral("t")));
    ASSERT_TRUE(waitForState([](const State &s) { return s.value("tool") == "text"; })) << child.output().constData();
    const QRect picture = image();
    ASSERT_FALSE(picture.isEmpty());
    ASSERT_TRUE(click(QPoint(picture.left() + picture.width() / 4, picture.center().y())));
    ASSERT_TRUE(waitForState([](const State &s) { return s.value("editing") == "1"; })) << child.output().constData();
    ASSERT_TRUE(type(QStringLiteral("Hello")));
    ASSERT_TRUE(waitForState([](const State &s) { return s.value("typed") == "Hello"; })) << child.output().constData();
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(waitForState([](const State &s) {
        return s.value("editing") == "0" && s.value("marks") == "1" && s.value("text") != "-";
    })) << child.output().constData();
    EXPECT_TRUE(pollFor(20000, [&] {
        const QList<Mark> marks = storedMarks();
        return marks.size() == 1 && ownString(marks.front()) == QStringLiteral("Hello");
    })) << "\"capture.json\" does not hold the word";

    // A double click on the word opens it again, the insertion point at its end.
    ASSERT_TRUE(doubleClick(point("text")));
    ASSERT_TRUE(waitForState([](const State &s) { return s.value("editing") == "1" && s.value("typed") == "Hello"; }))
        << "the double click did not open the text: " << child.output().constData();
    ASSERT_TRUE(type(QStringLiteral(" there")));
    ASSERT_TRUE(waitForState([](const State &s) { return s.value("typed") == "Hello there"; }))
        << child.output().constData();

    // The pointer on the tool bar's text button shows the inspector; a click
    // on its large size resizes the text being typed.
    ASSERT_TRUE(moveTo(point("textTool")));
    ASSERT_TRUE(waitForState([](const State &s) { return s.value("inspector") == "1" && s.value("sizeL") != "-"; }))
        << "no inspector with sizes: " << child.output().constData();
    ASSERT_TRUE(click(point("sizeL")));
    ASSERT_TRUE(waitForState([](const State &s) { return s.value("weight") == "2"; }))
        << "the text being typed did not take the size: " << child.output().constData();
    EXPECT_EQ(state.value("editing"), "1") << "the click ended the edit";

    // The keyboard is still the text's.
    ASSERT_TRUE(type(QStringLiteral("!")));
    ASSERT_TRUE(waitForState([](const State &s) { return s.value("typed") == "Hello there!"; }))
        << "the text lost the keyboard to the inspector: " << child.output().constData();
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(waitForState([](const State &s) { return s.value("editing") == "0"; })) << child.output().constData();
    EXPECT_EQ(state.value("review"), "1");

    QList<Mark> marks;
    EXPECT_TRUE(pollFor(20000, [&] {
        marks = storedMarks();
        return marks.size() == 1 && ownString(marks.front()) == QStringLiteral("Hello there!")
            && marks.front().weight == MarkWeight::large;
    })) << marks.size() << " marks stored, the first \"" << (marks.isEmpty() ? QString() : ownString(marks.front())).toStdString()
        << "\"";
}

TEST_F(ReviewCanvasOnX, APathOfFourClickedPointsEndsWithADoubleClick)
{
    ASSERT_TRUE(key(QStringLiteral("p")));
    ASSERT_TRUE(waitForState([](const State &s) { return s.value("tool") == "path"; })) << child.output().constData();
    const QRect picture = image();
    const double scale = state.value("scale").toDouble() / 1000;
    ASSERT_FALSE(picture.isEmpty());
    const QList<QPoint> clicked{picture.topLeft() + QPoint(40, 40), picture.topLeft() + QPoint(200, 60),
                                picture.topLeft() + QPoint(120, 200), picture.topLeft() + QPoint(300, 220)};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(click(clicked[i]));
        ASSERT_TRUE(waitForState([&](const State &s) { return s.value("pathPoints").toInt() == i + 1; }))
            << "point " << i + 1 << " was not taken: " << child.output().constData();
    }
    ASSERT_TRUE(doubleClick(clicked[3]));
    ASSERT_TRUE(waitForState([](const State &s) { return s.value("paths") == "1" && s.value("pathPoints") == "0"; }))
        << "the double click did not end the path: " << child.output().constData();

    QList<Mark> marks;
    ASSERT_TRUE(pollFor(20000, [&] {
        marks = storedMarks();
        return marks.size() == 1;
    })) << marks.size() << " marks stored";
    const auto *path = marks.front().kind.get<Mark::Kind::Path>();
    ASSERT_NE(path, nullptr) << "the mark is no path";
    ASSERT_EQ(path->points.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QPointF expected = QPointF(clicked[i] - picture.topLeft()) / scale;
        EXPECT_NEAR(path->points[i].x, expected.x(), 1.5) << "point " << i;
        EXPECT_NEAR(path->points[i].y, expected.y(), 1.5) << "point " << i;
    }
}
