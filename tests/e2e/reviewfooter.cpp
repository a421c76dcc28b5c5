// The tray's footer copy and discard while a capture is open in the review,
// on a real X server (Xvfb with openbox): with only the open capture selected
// the review carries them out (its own "Copied", its discard opening the
// neighbour); with two selected the tray does (its toast, both copied, both
// discarded and the review closed). The application runs in a child process
// of this program, started as the binary starts it (the X11 services and the
// application delegate over a fresh home folder); it reports where the
// footer's drawn buttons and the captures' cells are on the screen, and this
// side clicks there with XTest, then reads the clipboard with xclip and the
// screen as another program would.

#include "app/appmodel.h"
#include "review/editor/reviewcontroller.h"
#include "shell/appdelegate.h"
#include "shell/makeplatform.h"
#include "platform/hotkeys.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "support/apptest.h"
#include "support/e2echildren.h"
#include "support/e2eprocess.h"
#include "support/tempdir.h"
#include "support/windowtree.h"
#include "support/xdotool.h"
#include "support/xsession.h"
#include "tray/controller/traycontroller.h"
#include "tray/panel/traypanel.h"
#include "tray/views/trayscene.h"
#include "ui/motion.h"
#include "windows/welcomewindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>

using testsupport::ChildProcess;
using testsupport::pollFor;
using testsupport::report;
using testsupport::WindowTree;
using testsupport::XSession;

namespace {

constexpr char kReviewfooterChild[] = "TOBRINEL_REVIEWFOOTER_CHILD";
constexpr std::uint32_t kReviewfooterRed = 0xFF0000;
constexpr std::uint32_t kReviewfooterBlue = 0x0000FF;

QByteArray reviewfooterPointText(const std::optional<QPoint> &p)
{
    return p ? testsupport::pointText(*p) : QByteArray("-");
}

// The scene of the tray's card: the one drawing the selection footer.
TrayScene *cardScene(TrayPanel &panel)
{
    for (TrayScene *scene : panel.findChildren<TrayScene *>())
        if (scene->isVisible() && scene->element(QStringLiteral("card/header")))
            return scene;
    return nullptr;
}

// Where an element of the card is on the screen, as drawn now.
std::optional<QPoint> onScreen(TrayScene *scene, const QString &key)
{
    if (!scene || !scene->element(key))
        return std::nullopt;
    const std::optional<QRectF> frame = scene->shownFrame(key);
    if (!frame)
        return std::nullopt;
    return scene->mapToGlobal(frame->center().toPoint());
}

} // namespace

// The child: the application as the binary runs it, with two captures filed
// in one batch (A red, then B blue) and A opened in the review from the tray.
// Whenever anything the parent looks at changes it reports one line:
// "STATE|review=<0/1>|shows=<A/B/->|selected=<A, B, both in the tray's order, or ->|copy=<x y>|
// discard=<x y>|cellB=<x y>|trayLeft=<x>|feedback=<the review's>|toast=<the tray's>".
TEST(ReviewFooterOnXChild, Run)
{
    if (qEnvironmentVariableIsEmpty(kReviewfooterChild))
        GTEST_SKIP() << "runs only as the child of ReviewFooterOnX";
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
    const QUuid a = testsupport::fileCapture(model, Qt::red, CaptureDestination::batch(false));
    const QUuid b = testsupport::fileCapture(model, Qt::blue, CaptureDestination::batch(false));
    ASSERT_FALSE(a.isNull() || b.isNull());
    tray.openReview(a);

    const auto name = [&](const std::optional<QUuid> &id) -> QByteArray {
        if (id == a)
            return "A";
        if (id == b)
            return "B";
        return "-";
    };
    QByteArray last;
    const auto watch = [&] {
        TrayScene *scene = cardScene(tray.panel());
        QByteArray selected;
        for (const QUuid &id : tray.selectedInOrder())
            selected += name(id);
        QByteArray line = "STATE|review=" + QByteArray::number(int(review.isReviewOpen()))
                          + "|shows=" + name(review.isReviewOpen() ? review.captureID() : std::nullopt)
                          + "|selected=" + (selected.isEmpty() ? QByteArray("-") : selected)
                          + "|copy=" + reviewfooterPointText(onScreen(scene, QStringLiteral("card/footer/buttons/copy")))
                          + "|discard=" + reviewfooterPointText(onScreen(scene, QStringLiteral("card/footer/buttons/discard")))
                          + "|cellB=" + reviewfooterPointText(onScreen(scene, QStringLiteral("cell/") + b.toString(QUuid::WithoutBraces)))
                          + "|trayLeft=" + QByteArray::number(tray.panel().geometry().left())
                          + "|feedback=" + (review.feedback() ? review.feedback()->text.toUtf8() : QByteArray("-"))
                          + "|toast=" + (tray.feedback() ? tray.feedback()->text.toUtf8() : QByteArray("-"));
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
// application in a child over a home folder of its own.
class ReviewFooterOnX : public testsupport::SmallSessionTest
{
protected:
    ReviewFooterOnX() : SmallSessionTest(kReviewfooterChild) {}

    void SetUp() override
    {
        SmallSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        tree = std::make_unique<WindowTree>(session->displayName());
        ASSERT_TRUE(tree->ok());
        QProcessEnvironment env = testsupport::childWithoutLeakChecks(*session, kReviewfooterChild, "1");
        testsupport::insertAppHome(env, home);
        ASSERT_TRUE(child.startTestProgram(env, QStringLiteral("ReviewFooterOnXChild.Run")));
        // A shows in the review, selected alone in the tray, with the footer drawn.
        ASSERT_TRUE(waitForState([](const State &s) {
            return s.value("review") == "1" && s.value("shows") == "A" && s.value("selected") == "A"
                   && s.value("copy") != "-" && s.value("cellB") != "-";
        })) << child.output().constData();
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

    [[nodiscard]] QByteArray clipboardBytes(const char *target) const
    {
        QByteArray out;
        testsupport::readClipboard(*session, QString::fromLatin1(target), &out);
        return out;
    }

    // The copied files, from the clipboard's URI list.
    [[nodiscard]] QList<QFileInfo> copiedFiles() const
    {
        QList<QFileInfo> out;
        for (const QByteArray &line : clipboardBytes("text/uri-list").split('\n'))
            if (!line.trimmed().isEmpty())
                out.append(QFileInfo(QUrl(QString::fromUtf8(line.trimmed())).toLocalFile()));
        return out;
    }

    // Pixels of exactly one colour in the screen left of the tray.
    [[nodiscard]] int pixelsLeftOfTray(std::uint32_t rgb)
    {
        const QImage shown = tree->screen(QRect(0, 0, state.value("trayLeft").toInt(), 768));
        int n = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                n += (shown.pixel(x, y) & 0xFFFFFF) == rgb;
        return n;
    }

    [[nodiscard]] QList<QByteArray> reviewWindows() const
    {
        return testsupport::visibleWindowsNamed(*session, QStringLiteral("^Review$"));
    }

    testsupport::TempDir home;
    std::unique_ptr<WindowTree> tree;
    ChildProcess child;
    State state;
};

} // namespace

TEST_F(ReviewFooterOnX, WithTheOpenCaptureAloneSelectedTheReviewCopiesAndDiscardsIt)
{
    // Copy: the review's own "Copied", and the clipboard serves A's pixels.
    tree->click(point("copy"));
    ASSERT_TRUE(waitForState([](const State &s) { return s.value("feedback") == "Copied"; }))
        << "the review said nothing: " << child.output().constData();
    QImage copied;
    EXPECT_TRUE(pollFor(20000, [&] {
        copied = QImage::fromData(clipboardBytes("image/png"), "PNG");
        return copied.size() == QSize(64, 48);
    })) << "the clipboard holds no 64 x 48 PNG";
    int notRed = 0;
    for (int y = 0; y < copied.height(); ++y)
        for (int x = 0; x < copied.width(); ++x)
            notRed += (copied.pixel(x, y) & 0xFFFFFF) != kReviewfooterRed;
    EXPECT_EQ(notRed, 0) << "the clipboard's pixels are not A's";

    // Discard: the review opens the neighbour B and offers to undo; the screen
    // shows B and no longer A.
    tree->click(point("discard"));
    ASSERT_TRUE(waitForState([](const State &s) {
        return s.value("review") == "1" && s.value("shows") == "B" && s.value("feedback").startsWith("Discarded.");
    })) << "the review did not discard A: " << child.output().constData();
    EXPECT_EQ(state.value("feedback"), "Discarded. Now 1 of 1.");
    int blue = 0, red = 0;
    EXPECT_TRUE(pollFor(20000, [&] {
        blue = pixelsLeftOfTray(kReviewfooterBlue);
        red = pixelsLeftOfTray(kReviewfooterRed);
        return blue >= 64 * 48 * 9 / 10 && red == 0;
    })) << blue << " blue and " << red << " red pixels in the review";
    EXPECT_EQ(reviewWindows().size(), 1);
}

TEST_F(ReviewFooterOnX, WithTwoSelectedTheTrayCopiesAndDiscardsThemAndTheReviewCloses)
{
    // Ctrl and a click on B's cell adds it to the selection; A stays open.
    ASSERT_TRUE(testsupport::xdotool(*session, {QStringLiteral("keydown"), QStringLiteral("ctrl")}));
    tree->click(point("cellB"));
    ASSERT_TRUE(testsupport::xdotool(*session, {QStringLiteral("keyup"), QStringLiteral("ctrl")}));
    const auto bothSelected = [](const State &s) {
        const QByteArray selected = s.value("selected");
        return selected.size() == 2 && selected.contains('A') && selected.contains('B');
    };
    ASSERT_TRUE(waitForState([&](const State &s) { return bothSelected(s) && s.value("copy") != "-"; }))
        << "B was not added to the selection: " << child.output().constData();
    EXPECT_EQ(state.value("shows"), "A");

    // Copy: the tray's toast, not the review's; both files on the clipboard.
    tree->click(point("copy"));
    ASSERT_TRUE(waitForState([](const State &s) { return s.value("toast") == "2 captures copied"; }))
        << "the tray did not copy both: " << child.output().constData();
    EXPECT_EQ(state.value("feedback"), "-") << "the review took the copy of two";
    QList<QFileInfo> files;
    EXPECT_TRUE(pollFor(20000, [&] {
        files = copiedFiles();
        return files.size() == 2;
    })) << files.size() << " files on the clipboard";
    QSet<std::uint32_t> colours;
    for (const QFileInfo &file : files)
        colours.insert(QImage(file.filePath()).pixel(5, 5) & 0xFFFFFF);
    EXPECT_EQ(colours, (QSet<std::uint32_t>{kReviewfooterRed, kReviewfooterBlue})) << "the files are not A's and B's";

    // Discard: the tray discards both; nothing is left to show, so the
    // review closes.
    tree->click(point("discard"));
    ASSERT_TRUE(waitForState([](const State &s) { return s.value("review") == "0"; }))
        << "the review stayed open: " << child.output().constData();
    EXPECT_EQ(state.value("toast"), "2 captures discarded");
    EXPECT_TRUE(pollFor(10000, [&] { return reviewWindows().isEmpty(); })) << "the review's window is still shown";
}
