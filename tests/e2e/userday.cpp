// A user's day with the application binary on a real X server (Xvfb with
// openbox, trayer and xcompmgr), next to another program's windows, driven
// only as a user drives it: keys, clicks, double clicks and drags through
// XTest. What is checked is what a user could see or keep: the files on
// disk and their bytes, the clipboard as another program reads it, the
// screen's pixels, the windows shown and the exit status.

#include "app/appmodel.h"
#include "model/capturerecord.h"
#include "model/json.h"
#include "model/mark.h"
#include "model/trayindex.h"
#include "review/editor/reviewcontroller.h"
#include "review/inspector/colourpicker.h"
#include "review/inspector/inspectorparts.h"
#include "review/inspector/paintrow.h"
#include "review/chrome/toolbarbuttons.h"
#include "review/window/reviewnavigation.h"
#include "shell/appdelegate.h"
#include "shell/makeplatform.h"
#include "platform/hotkeys.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "support/apptest.h"
#include "support/e2echildren.h"
#include "support/e2eprocess.h"
#include "support/pixels.h"
#include "support/readfile.h"
#include "support/tempdir.h"
#include "support/windowtree.h"
#include "support/xclient.h"
#include "support/xdotool.h"
#include "support/xsession.h"
#include "tray/views/traycardparts.h"
#include "tray/views/trayview.h"
#include "ui/themesegmented.h"
#include "windows/generalsettingsview.h"
#include "windows/namepatterneditor.h"
#include "windows/saveasview.h"
#include "windows/savefolderrow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QSet>
#include <QSocketNotifier>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <optional>

#include <unistd.h>

using testsupport::pollFor;
using testsupport::report;
using testsupport::WindowTree;
using testsupport::XSession;

namespace {

constexpr char kAppVariable[] = "TOBRINEL_USERDAY_APP";

// Shown to the user and taking the pointer: visible in a visible window,
// not faded out, not letting clicks through.
bool takesClicks(const QWidget *w)
{
    if (!w->isVisible() || !w->window()->isVisible())
        return false;
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        if (p->testAttribute(Qt::WA_TransparentForMouseEvents))
            return false;
        if (const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(p->graphicsEffect()))
            if (effect->isEnabled() && effect->opacity() < 1)
                return false;
        if (p->isWindow())
            break;
    }
    return true;
}

QRect globalRect(const QWidget *w, const QRectF &local)
{
    return QRect(w->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
}

// Where the drawn controls a step of these tests needs are on the screen
// now, by name: only those shown and taking clicks.
QMap<QByteArray, QRect> drawnControls()
{
    QMap<QByteArray, QRect> out;
    const auto add = [&](const QByteArray &key, const QWidget *w) {
        if (w && takesClicks(w))
            out.insert(key, globalRect(w, w->rect()));
    };
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QWidget *w : top->findChildren<QWidget *>()) {
            if (auto *header = qobject_cast<InspectorHeader *>(w))
                add("inspector/header", header);
            else if (auto *tool = dynamic_cast<ToolButton *>(w))
                add("tool/" + tool->tool().rawValue().toUtf8(), tool);
            else if (auto *row = dynamic_cast<PaintRow *>(w)) {
                add("paint/add", row->addButton());
                if (ColourPicker *picker = row->picker())
                    add("picker/hex", picker->hexField());
            } else if (auto *nav = qobject_cast<ReviewNavigation *>(w)) {
                add("review/previous", nav->previousButton());
                add("review/next", nav->nextButton());
            } else if (auto *general = qobject_cast<GeneralSettingsView *>(w)) {
                add("settings/folder", general->saveFolderRow()->menuButton());
                add("settings/pattern-text", general->patternEditor()->textField());
                ThemeSegmented *format = general->formatControl();
                if (takesClicks(format) && format->segmentRects().size() == 2)
                    out.insert("settings/jpeg", globalRect(format, format->segmentRects().at(1)));
            } else if (auto *saveAs = qobject_cast<SaveAsView *>(w)) {
                add("saveas/folder", saveAs->folderButton());
                ThemeSegmented *choice = saveAs->choiceControl();
                if (takesClicks(choice) && choice->segmentRects().size() == 2)
                    out.insert("saveas/continue", globalRect(choice, choice->segmentRects().at(1)));
            }
        }
    }
    return out;
}

QByteArray placesLine(const QMap<QByteArray, QRect> &places)
{
    QByteArray line = "PLACES";
    for (auto it = places.begin(); it != places.end(); ++it)
        line += '|' + it.key() + '=' + testsupport::rectText(it.value());
    return line;
}

} // namespace

// The child: the application as its binary runs it (the X11 services and
// the application delegate over the home folder its parent gives it), which
// also tells its parent where the drawn controls are. Each line "PLACES" on
// its input is answered with one line "PLACES|name=x y width height|..." of
// the controls shown that have stood still for three looks 50 ms apart, so
// that the parent clicks where they rest. Quitting from the menu reports
// "QUIT <exit code>".
TEST(UserDayApp, Run)
{
    if (qEnvironmentVariableIsEmpty(kAppVariable))
        GTEST_SKIP() << "runs only as the child of UserDay's tests";
    QApplication::setApplicationName(QStringLiteral("tobrinel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tobrinel Zuroz"));
    QApplication::setQuitOnLastWindowClosed(false);
    auto services = makePlatform();
    ASSERT_TRUE(services.ok()) << services.error().toStdString();
    AppDelegate delegate(AppDelegate::standardSetup(*services.value().platform, *services.value().hotKeys,
                                                    *services.value().processes));
    QEventLoop loop;
    QObject::connect(&delegate, &AppDelegate::terminateRequested, &loop, [&](int code) {
        report("QUIT " + QByteArray::number(code));
        loop.quit();
    });
    delegate.applicationDidFinishLaunching();

    // Each look notes how long every control has stood still; a request
    // ("PLACES" on the input) is answered at the next look.
    QMap<QByteArray, QRect> seen;
    QMap<QByteArray, int> still;
    int asked = 0;
    QTimer looker;
    QObject::connect(&looker, &QTimer::timeout, [&] {
        const QMap<QByteArray, QRect> now = drawnControls();
        QMap<QByteArray, QRect> settled;
        for (auto it = now.begin(); it != now.end(); ++it) {
            still[it.key()] = seen.value(it.key()) == it.value() ? still.value(it.key()) + 1 : 0;
            if (still.value(it.key()) >= 2)
                settled.insert(it.key(), it.value());
        }
        seen = now;
        for (; asked > 0; --asked)
            report(placesLine(settled));
    });
    looker.start(50);
    // Ends when the parent closes the input or the application quits.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            loop.quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            asked += pending.left(end) == "PLACES";
    });
    loop.exec();
}

namespace {

// The other program's windows, one colour each, and where they stand.
constexpr std::uint32_t kUserdayRed = 0xCC3333;
constexpr std::uint32_t kGreen = 0x33AA55;
constexpr std::uint32_t kUserdayBlue = 0x3366CC;
constexpr std::uint32_t kYellow = 0xDDBB22;
const QRect kRedWindow(100, 150, 300, 220);
const QRect kGreenWindow(450, 150, 300, 220);
const QRect kBlueWindow(800, 150, 300, 220);
const QRect kYellowWindow(100, 450, 300, 220);

// The area captured inside each window.
QRect areaIn(const QRect &window)
{
    return QRect(window.topLeft() + QPoint(30, 30), QSize(200, 140));
}

// The card's width at its default size.
constexpr int kCardWidth = 288;
// Where the review shows a small capture: right of its tool column and
// inspector, left of the tray's card.
const QRect kCanvasLook(300, 0, 1920 - 12 - kCardWidth - 24 - 300, 1080);

class UserDay : public testsupport::AppTest
{
protected:
    [[nodiscard]] XSession::Options sessionOptions() const override
    {
        XSession::Options o;
        o.compositor = true;
        return o;
    }

    void SetUp() override
    {
        AppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_saveFolder.isValid());
        m_client = std::make_unique<testsupport::TestClient>(m_session->displayName());
        ASSERT_TRUE(m_client->ok());
        const auto show = [&](const QRect &r, std::uint32_t rgb, const QByteArray &name) {
            const xcb_window_t w = m_client->showWindow(r, rgb, name.toLower(), name);
            EXPECT_EQ(m_client->position(w), r.topLeft()) << "the window manager did not place " << name.constData();
            return w;
        };
        show(kRedWindow, kUserdayRed, "Red");
        show(kGreenWindow, kGreen, "Green");
        show(kBlueWindow, kUserdayBlue, "Blue");
        m_other = show(kYellowWindow, kYellow, "Yellow");
        writeSettings(R"({"saveFolderPath": ")" + m_saveFolder.path().toUtf8() + R"("})");
    }

    void TearDown() override
    {
        AppTest::TearDown();
        if (m_child.state() != QProcess::NotRunning) {
            m_child.closeWriteChannel();
            EXPECT_TRUE(m_child.waitForFinished(30000)) << "the application did not end";
        }
        m_client.reset();
    }

    // Starts the application binary with another program's window holding
    // the keyboard.
    void startWithOtherWindowActive()
    {
        ASSERT_TRUE(testsupport::focusWindow(*m_session, QByteArray::number(m_other)));
        startAppAndWaitForIcon(m_app, quietForTheTest());
    }
    // The quiet period after the last capture, when the application gives
    // back what it keeps for the next one, kept out of the steps of the
    // scenarios that are not about it: how long a step takes on a loaded
    // machine must not decide what they meet.
    [[nodiscard]] static QProcessEnvironment quietForTheTest()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOBRINEL_QUIET_SECONDS"), QStringLiteral("86400"));
        return env;
    }

    // Starts the application in a child of this program that also reports
    // where drawn controls are (UserDayApp.Run), over this test's home, with
    // another program's window holding the keyboard; waits until its icon
    // is docked.
    void startAppChild()
    {
        ASSERT_TRUE(testsupport::focusWindow(*m_session, QByteArray::number(m_other)));
        QProcessEnvironment env = testsupport::childWithoutLeakChecks(*m_session, kAppVariable, "1");
        testsupport::insertAppHome(env, m_home);
        env.insert(quietForTheTest());
        // What the tray made of the pointer's presses, for a failure to show.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tobrinel.tray.input.debug=true;"
                                                                     "tobrinel.review.debug=true;"
                                                                     "qt.qpa.input.events.debug=true"));
        ASSERT_TRUE(m_child.startTestProgram(env, QStringLiteral("UserDayApp.Run")));
        ASSERT_TRUE(pollFor(60000, [&] { return iconDocked(m_child); }))
            << "no tray icon docked: " << m_child.output().toStdString();
    }

    // Where the child's drawn control `key` rests on the screen, once it is
    // shown; none when it did not come within `ms`. The child has handled
    // every input event sent before: what they changed is what it answers.
    std::optional<QRect> place(const QByteArray &key, int ms = 20000)
    {
        if (!caughtUp(m_child))
            return std::nullopt;
        QElapsedTimer clock;
        clock.start();
        QByteArray line;
        do {
            m_child.write("PLACES\n");
            if (!m_child.waitForLine("PLACES", &line, int(std::max<qint64>(1, ms - clock.elapsed()))))
                return std::nullopt;
            m_lastPlaces = line;
            const QMap<QByteArray, QRect> places = parsePlaces(line);
            if (places.contains(key))
                return places.value(key);
        } while (clock.elapsed() < ms);
        return std::nullopt;
    }
    // Clicks the middle of the child's drawn control `key`.
    void clickPlace(const QByteArray &key)
    {
        const std::optional<QRect> at = place(key);
        ASSERT_TRUE(at) << "no " << key.constData() << " shown; the last places shown: " << m_lastPlaces.constData();
        m_tree->click(at->center());
    }
    // Rests the pointer on the child's drawn control `key`.
    void hoverPlace(const QByteArray &key)
    {
        const std::optional<QRect> at = place(key);
        ASSERT_TRUE(at) << "no " << key.constData() << " shown; the last places shown: " << m_lastPlaces.constData();
        ASSERT_TRUE(moveTo(at->center()));
    }
    static QMap<QByteArray, QRect> parsePlaces(const QByteArray &line)
    {
        QMap<QByteArray, QRect> out;
        for (const QByteArray &part : line.split('|')) {
            const qsizetype eq = part.indexOf('=');
            const QList<int> n = testsupport::numbersIn(part.mid(eq + 1));
            if (eq > 0 && n.size() == 4)
                out.insert(part.left(eq), QRect(n[0], n[1], n[2], n[3]));
        }
        return out;
    }

    [[nodiscard]] QString folderOf(const QUuid &id) const
    {
        return trayFolder() + QStringLiteral("/captures/") + json::uuidText(id);
    }
    [[nodiscard]] std::optional<CaptureRecord> recordOf(const QUuid &id) const
    {
        auto record = json::decodeCaptureRecord(testsupport::readAll(folderOf(id) + QStringLiteral("/capture.json")));
        return record.ok() ? std::optional(*record) : std::nullopt;
    }
    [[nodiscard]] QList<QUuid> batchCaptures() const
    {
        const std::optional<TrayIndex> index = trayIndex();
        QList<QUuid> ids;
        if (index)
            for (const Batch &b : index->batches)
                ids += b.captureIDs;
        return ids;
    }
    [[nodiscard]] int quickShotCount() const
    {
        const std::optional<TrayIndex> index = trayIndex();
        return index ? int(index->quickShots.size()) : 0;
    }

    // The card docked at the right edge, once its window stands still.
    [[nodiscard]] std::optional<QRect> card() const { return settledSideCard(TrayEdge::right, kCardWidth, 10000); }
    // The centre of the thumbnail of `rgb` in the card, once it shows and
    // stands still for two looks in a row (a capture filed a moment ago may
    // still move the list).
    [[nodiscard]] std::optional<QPoint> thumbnailOf(const QRect &card, std::uint32_t rgb)
    {
        const std::optional<QRect> settled = testsupport::standingStill<QRect>(10000, [&] {
            const std::optional<QRect> box = testsupport::boxOf(m_tree->screen(card), rgb);
            return box && box->width() > 20 && box->height() > 10 ? box : std::nullopt;
        });
        return settled ? std::optional(card.topLeft() + settled->center()) : std::nullopt;
    }
    // The footer's buttons, drawn while captures are selected.
    [[nodiscard]] static QPoint footerButton(const QRect &card, TrayFooterButtons::Button b)
    {
        const int first = card.right() + 1 - 10 - int(TrayFooterButtons::width);
        const int step = int(TrayFooterButtons::button + TrayFooterButtons::spacing);
        return QPoint(first + int(b) * step + int(TrayFooterButtons::button) / 2,
                      card.bottom() + 1 - int(TrayView::footerHeight) / 2);
    }
    [[nodiscard]] static QRect footer(const QRect &card)
    {
        return QRect(card.left(), card.bottom() + 1 - int(TrayView::footerHeight), card.width(),
                     int(TrayView::footerHeight));
    }

    // Waits until the screen in `r` no longer shows `before`.
    [[nodiscard]] bool changes(const QRect &r, const QImage &before)
    {
        return pollFor(10000, [&] {
            const QImage now = m_tree->screen(r);
            return !now.isNull() && now != before;
        });
    }

    // The pixels of the "Replaces" tags' letters (warm orange) inside `frame`.
    [[nodiscard]] int replacesTags(const QRect &frame)
    {
        return testsupport::countNear(m_tree->screen(frame), 0xFFB45C, 24);
    }

    // The files of the save folder, by name, with their bytes.
    [[nodiscard]] QMap<QString, QByteArray> savedFiles() const
    {
        QMap<QString, QByteArray> out;
        const QDir dir(m_saveFolder.path());
        for (const QString &name : dir.entryList(QDir::Files))
            out.insert(name, testsupport::readAll(dir.filePath(name)));
        return out;
    }

    // The files the clipboard offers, from its URI list.
    [[nodiscard]] QList<QFileInfo> clipboardFiles() const
    {
        QByteArray list;
        QList<QFileInfo> out;
        if (!testsupport::readClipboard(*m_session, QStringLiteral("text/uri-list"), &list))
            return out;
        for (const QByteArray &line : list.split('\n'))
            if (!line.trimmed().isEmpty())
                out.append(QFileInfo(QUrl(QString::fromUtf8(line.trimmed())).toLocalFile()));
        return out;
    }

    // The one colour all of a picture's pixels have; none when they differ.
    [[nodiscard]] static std::optional<std::uint32_t> soleColour(const QImage &image)
    {
        if (image.isNull())
            return std::nullopt;
        const std::uint32_t first = testsupport::rgbOf(image.pixel(0, 0));
        return testsupport::countNear(image, first) == image.width() * image.height() ? std::optional(first)
                                                                                       : std::nullopt;
    }

    [[nodiscard]] QList<QByteArray> reviewWindows() const { return windowsNamed(QStringLiteral("^Review$")); }

    // The marks "capture.json" holds for `id`.
    [[nodiscard]] QList<Mark> marksOf(const QUuid &id) const
    {
        const std::optional<CaptureRecord> record = recordOf(id);
        return record && record->annotations ? record->annotations->marks : QList<Mark>{};
    }
    template<typename Kind>
    [[nodiscard]] static std::optional<Mark> only(const QList<Mark> &marks)
    {
        std::optional<Mark> found;
        for (const Mark &m : marks) {
            if (!m.kind.is<Kind>())
                continue;
            if (found)
                return std::nullopt;
            found = m;
        }
        return found;
    }

    // Where the capture of `rgb` stands on the screen left of the card, at
    // `size`: the box of its colour (the backdrop around it is dimmed).
    [[nodiscard]] std::optional<QRect> pictureOnScreen(std::uint32_t rgb, QSize size)
    {
        std::optional<QRect> box;
        pollFor(20000, [&] {
            box = testsupport::boxOf(m_tree->screen(kCanvasLook), rgb);
            return box && box->size() == size;
        });
        return box && box->size() == size ? std::optional(box->translated(kCanvasLook.topLeft())) : std::nullopt;
    }

    // Where marks show on the blue capture on the screen inside `r`: the
    // box around the pixels far from its blue and from the white of a
    // selection's handles; none while there are none.
    [[nodiscard]] std::optional<QRect> marksIn(const QRect &r)
    {
        const QImage image = m_tree->screen(r);
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!testsupport::near(image.pixel(x, y), kUserdayBlue, 60) && !testsupport::near(image.pixel(x, y), 0xFFFFFF, 60))
                    box = box.united(QRect(x, y, 1, 1));
        return box.isNull() ? std::nullopt : std::optional(box.translated(r.topLeft()));
    }
    // The text's letters on the screen, below the rectangle and left of the
    // arrow that reviewAndMark draws, once they show.
    [[nodiscard]] std::optional<QRect> textOnScreen(const QRect &picture)
    {
        std::optional<QRect> box;
        pollFor(10000, [&] { return (box = marksIn(QRect(picture.topLeft() + QPoint(20, 78), QSize(90, 40)))).has_value(); });
        return box;
    }

    // Presses at `from`, drags to `to` and lets go.
    void drag(QPoint from, QPoint to)
    {
        ASSERT_TRUE(testsupport::dragTo(*m_session, from, to));
        ASSERT_TRUE(testsupport::mouseUp(*m_session));
    }
    // The first part of b: the application in a child, the blue capture
    // filed and opened in review with a double click in the tray; a
    // rectangle, an arrow and a text "Hi" drawn, the text double-clicked
    // and typed on to "Hi you", then selected and its colour typed into
    // the picker (#00CC88). Answers the capture, with every step checked in
    // its "capture.json"; the picture's place on the screen in `picture`.
    QUuid reviewAndMark(QRect *picture = nullptr)
    {
        // Marks are red unless told otherwise: the blue capture shows them.
        startAppChild();
        if (HasFatalFailure())
            return {};
        captureArea(areaIn(kBlueWindow));
        if (HasFatalFailure())
            return {};
        EXPECT_TRUE(pollFor(30000, [&] { return batchCaptures().size() == 1; })) << "no capture filed";
        const QUuid id = batchCaptures().value(0);
        waitForTrayWithCapture();
        const std::optional<QRect> shown = card();
        const std::optional<QPoint> thumbnail = shown ? thumbnailOf(*shown, kUserdayBlue) : std::nullopt;
        if (HasFatalFailure() || !thumbnail) {
            ADD_FAILURE() << "the card shows no blue capture";
            return {};
        }

        EXPECT_TRUE(m_tree->doubleClick(*thumbnail)) << "the X server took no double click";
        if (!pollFor(20000, [&] { return reviewWindows().size() == 1; })) {
            ADD_FAILURE() << "the double click opened no review; the application's log:\n"
                          << m_child.errors().right(20000).constData();
            return {};
        }
        const std::optional<QRect> shownPicture = pictureOnScreen(kUserdayBlue, QSize(200, 140));
        if (!shownPicture) {
            ADD_FAILURE() << "the review does not show the capture at 200 x 140";
            return {};
        }
        if (picture)
            *picture = *shownPicture;
        const auto at = [&](int x, int y) { return shownPicture->topLeft() + QPoint(x, y); };

        // A rectangle, an arrow, a text.
        EXPECT_TRUE(keys(QStringLiteral("r")));
        drag(at(20, 20), at(100, 70));
        EXPECT_TRUE(pollFor(10000, [&] { return only<Mark::Kind::Rect>(marksOf(id)).has_value(); }))
            << "no rectangle in capture.json";
        EXPECT_TRUE(keys(QStringLiteral("a")));
        drag(at(120, 110), at(180, 40));
        EXPECT_TRUE(pollFor(10000, [&] { return only<Mark::Kind::Arrow>(marksOf(id)).has_value(); }))
            << "no arrow in capture.json";
        EXPECT_TRUE(keys(QStringLiteral("t")));
        m_tree->click(at(30, 100));
        EXPECT_TRUE(type(QStringLiteral("Hi")));
        EXPECT_TRUE(keys(QStringLiteral("Escape")));
        std::optional<Mark> text;
        if (!pollFor(10000, [&] {
                text = only<Mark::Kind::Text>(marksOf(id));
                return text && text->kind.get<Mark::Kind::Text>()->string == QStringLiteral("Hi");
            })) {
            ADD_FAILURE() << "no text \"Hi\" in capture.json";
            return id;
        }

        // A double click on the text types on at its end.
        const std::optional<QRect> letters = textOnScreen(*shownPicture);
        if (!letters) {
            ADD_FAILURE() << "the text does not show";
            return id;
        }
        EXPECT_TRUE(m_tree->doubleClick(letters->center())) << "the X server took no double click";
        EXPECT_TRUE(keys(QStringLiteral("End")));
        EXPECT_TRUE(type(QStringLiteral(" you")));
        EXPECT_TRUE(keys(QStringLiteral("Escape")));
        EXPECT_TRUE(pollFor(10000, [&] {
            text = only<Mark::Kind::Text>(marksOf(id));
            return text && text->kind.get<Mark::Kind::Text>()->string == QStringLiteral("Hi you");
        })) << "the text is not \"Hi you\": "
            << (text ? text->kind.get<Mark::Kind::Text>()->string.toStdString() : "none");

        // The text clicked to select it; the pointer resting on the text
        // tool's button shows the inspector, where its colour is typed into
        // the picker's hex field.
        m_tree->click(letters->center());
        hoverPlace("tool/text");
        if (HasFatalFailure())
            return id;
        clickPlace("paint/add");
        if (HasFatalFailure())
            return id;
        clickPlace("picker/hex");
        if (HasFatalFailure())
            return id;
        EXPECT_TRUE(keys(QStringLiteral("ctrl+a")));
        EXPECT_TRUE(type(QStringLiteral("00CC88")));
        EXPECT_TRUE(keys(QStringLiteral("Return")));
        EXPECT_TRUE(pollFor(10000, [&] {
            text = only<Mark::Kind::Text>(marksOf(id));
            return text && text->hex == 0x00CC88u;
        })) << "the text is not #00CC88: "
            << (text && text->hex ? QString::number(*text->hex, 16).toStdString() : "none");
        return id;
    }

    // Files the red and then the blue capture in one batch and shows the
    // tray's card; answers their ids in that order.
    QList<QUuid> fileRedAndBlue()
    {
        for (const QRect &window : {kRedWindow, kBlueWindow}) {
            const qsizetype before = batchCaptures().size();
            captureArea(areaIn(window));
            if (HasFatalFailure())
                return {};
            EXPECT_TRUE(pollFor(30000, [&] { return batchCaptures().size() == before + 1; })) << "no capture filed";
        }
        waitForTrayWithCapture();
        return batchCaptures();
    }

    bool type(const QString &text) const
    {
        return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text});
    }

    testsupport::TempDir m_saveFolder;
    testsupport::ChildProcess m_child;
    QByteArray m_lastPlaces;
    std::unique_ptr<testsupport::TestClient> m_client;
    xcb_window_t m_other = XCB_NONE;
};

// a. Three area captures and a quick shot; the tray shown; two captures
// Ctrl+clicked; copied (the clipboard holds both), saved (their files),
// saved again (nothing replaced), and saved as under a typed name, then
// again under the same name with "Continue numbering".
TEST_F(UserDay, CapturesFromTheTrayAreCopiedSavedAndSavedAs)
{
    startWithOtherWindowActive();
    ASSERT_FALSE(HasFatalFailure());
    for (const QRect &window : {kRedWindow, kGreenWindow, kBlueWindow}) {
        const qsizetype before = batchCaptures().size();
        captureArea(areaIn(window));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(pollFor(30000, [&] { return batchCaptures().size() == before + 1; })) << "no capture filed";
    }
    // The quick shot: Super held at the release.
    captureArea(areaIn(kYellowWindow), QStringLiteral("super"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pollFor(30000, [&] { return quickShotCount() == 1; })) << "no quick shot filed";
    EXPECT_EQ(batchCaptures().size(), 3) << "the quick shot went into a batch";

    // Brought up by the first capture; the quick shot leaves it as it is.
    waitForTrayWithCapture();
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<QRect> shown = card();
    ASSERT_TRUE(shown) << "no card docked at the right edge";
    const std::optional<QPoint> red = thumbnailOf(*shown, kUserdayRed);
    const std::optional<QPoint> blue = thumbnailOf(*shown, kUserdayBlue);
    ASSERT_TRUE(red && blue) << "the card shows no red or no blue capture";

    // Ctrl and a click on each: both selected, and the footer comes.
    const QImage noFooter = m_tree->screen(footer(*shown));
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")}));
    m_tree->click(*red);
    m_tree->click(*blue);
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")}));
    ASSERT_TRUE(changes(footer(*shown), noFooter)) << "no footer came with the selection";

    // Copy: the clipboard offers the two captures' files.
    m_tree->click(footerButton(*shown, TrayFooterButtons::Button::copy));
    QList<QFileInfo> copied;
    EXPECT_TRUE(pollFor(20000, [&] {
        copied = clipboardFiles();
        return copied.size() == 2;
    })) << copied.size() << " files on the clipboard";
    QSet<std::uint32_t> colours;
    for (const QFileInfo &file : copied) {
        const QImage image(file.filePath());
        EXPECT_EQ(image.size(), QSize(200, 140)) << file.fileName().toStdString();
        if (const std::optional<std::uint32_t> c = soleColour(image))
            colours.insert(*c);
    }
    EXPECT_EQ(colours, (QSet<std::uint32_t>{kUserdayRed, kUserdayBlue})) << "the copied files are not the red and the blue capture";

    // Save: their two files in the save folder.
    m_tree->click(footerButton(*shown, TrayFooterButtons::Button::save));
    QMap<QString, QByteArray> first;
    ASSERT_TRUE(pollFor(20000, [&] {
        first = savedFiles();
        return first.size() == 2;
    })) << first.size() << " files saved";
    colours.clear();
    for (auto it = first.begin(); it != first.end(); ++it) {
        EXPECT_TRUE(it.key().endsWith(QStringLiteral(".png"))) << it.key().toStdString();
        if (const std::optional<std::uint32_t> c = soleColour(QImage::fromData(it.value(), "PNG")))
            colours.insert(*c);
    }
    EXPECT_EQ(colours, (QSet<std::uint32_t>{kUserdayRed, kUserdayBlue})) << "the saved files are not the red and the blue capture";

    // Save again: two new files; the first two are as they were.
    m_tree->click(footerButton(*shown, TrayFooterButtons::Button::save));
    QMap<QString, QByteArray> second;
    EXPECT_TRUE(pollFor(20000, [&] {
        second = savedFiles();
        return second.size() == 4;
    })) << second.size() << " files after saving again";
    for (auto it = first.begin(); it != first.end(); ++it)
        EXPECT_EQ(second.value(it.key()), it.value()) << it.key().toStdString() << " was replaced";

    // Save as, with the keyboard on the tray (a click on the card gave it):
    // a typed name, then Return.
    const auto saveAs = [&](bool continueNumbering) {
        ASSERT_TRUE(keys(QStringLiteral("shift+ctrl+s")));
        QList<QByteArray> found;
        ASSERT_TRUE(pollFor(20000, [&] {
            found = windowsNamed(QStringLiteral("^Save as$"));
            return !found.isEmpty();
        })) << "no save-as window";
        const QByteArray window = found.first();
        ASSERT_TRUE(testsupport::waitForFocus(*m_session, window, 10000)) << "the save-as window has no keyboard";
        ASSERT_TRUE(keys(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"),
                             QStringLiteral("trip")}));
        if (continueNumbering) {
            // The files listed are tagged "Replaces"; the conflict choice,
            // by the keyboard (past the folder button and the file list to
            // it, then its second segment), plans new names, and the tags go.
            const std::optional<QRect> frame = windowFrame(window);
            ASSERT_TRUE(frame);
            EXPECT_TRUE(pollFor(10000, [&] { return replacesTags(*frame) > 0; }))
                << "the files that would be replaced are not tagged";
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(keys(QStringLiteral("Tab")));
            ASSERT_TRUE(keys(QStringLiteral("Right")));
            EXPECT_TRUE(pollFor(10000, [&] { return replacesTags(*frame) == 0; }))
                << "files are still tagged \"Replaces\" with \"Continue numbering\"";
        }
        ASSERT_TRUE(keys(QStringLiteral("Return")));
        ASSERT_TRUE(pollFor(20000, [&] { return windowsNamed(QStringLiteral("^Save as$")).isEmpty(); }))
            << "the save-as window stayed open";
    };
    saveAs(false);
    ASSERT_FALSE(HasFatalFailure());
    QMap<QString, QByteArray> third;
    EXPECT_TRUE(pollFor(20000, [&] {
        third = savedFiles();
        return third.size() == 6;
    })) << third.size() << " files after the save as";
    for (auto it = second.begin(); it != second.end(); ++it)
        EXPECT_EQ(third.value(it.key()), it.value()) << it.key().toStdString() << " was replaced";
    QStringList trips;
    for (const QString &name : third.keys())
        if (name.startsWith(QStringLiteral("trip")))
            trips << name;
    EXPECT_EQ(trips, (QStringList{QStringLiteral("trip-01.png"), QStringLiteral("trip-02.png")}))
        << trips.join(QStringLiteral(", ")).toStdString();

    // The same name again: the names exist, and "Continue numbering" goes on
    // after them.
    saveAs(true);
    ASSERT_FALSE(HasFatalFailure());
    QMap<QString, QByteArray> fourth;
    EXPECT_TRUE(pollFor(20000, [&] {
        fourth = savedFiles();
        return fourth.size() == 8;
    })) << fourth.size() << " files after the second save as";
    for (auto it = third.begin(); it != third.end(); ++it)
        EXPECT_EQ(fourth.value(it.key()), it.value()) << it.key().toStdString() << " was replaced";
    for (const QString &name : {QStringLiteral("trip-03.png"), QStringLiteral("trip-04.png")})
        EXPECT_TRUE(fourth.contains(name)) << name.toStdString() << " was not written";
    // In tray order, as the first save as: the same colours under the next numbers.
    EXPECT_EQ(soleColour(QImage::fromData(fourth.value(QStringLiteral("trip-03.png")))),
              soleColour(QImage::fromData(third.value(QStringLiteral("trip-01.png")))));
    EXPECT_EQ(soleColour(QImage::fromData(fourth.value(QStringLiteral("trip-04.png")))),
              soleColour(QImage::fromData(third.value(QStringLiteral("trip-02.png")))));
}

// b. A double click on a capture in the tray opens the review. A
// rectangle, an arrow and a typed text drawn; the text double-clicked and
// typed on; its colour picked by typing a hex value into the picker; a
// click on the inspector's header leaves the review open; one undo; then
// Ctrl+Return. "capture.json", the clipboard's PNG and the tray's thumbnail
// hold the marks where they were drawn.
TEST_F(UserDay, AReviewedCaptureKeepsItsMarksInItsFileOnTheClipboardAndInTheTray)
{
    QRect picture;
    const QUuid id = reviewAndMark(&picture);
    ASSERT_FALSE(HasFatalFailure());
    std::optional<Mark> text = only<Mark::Kind::Text>(marksOf(id));
    ASSERT_TRUE(text);

    // A click on the inspector's header (shown again from the text tool's
    // button), then one undo: the review, still open, takes the colour back
    // and keeps the marks. (A review closed by the click would still fade
    // out for a moment; the undo reaching it shows that it stayed.)
    hoverPlace("tool/text");
    ASSERT_FALSE(HasFatalFailure());
    clickPlace("inspector/header");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(keys(QStringLiteral("ctrl+z")));
    EXPECT_TRUE(pollFor(10000, [&] {
        text = only<Mark::Kind::Text>(marksOf(id));
        return text && text->hex != 0x00CC88u;
    })) << "the undo left the text's colour";
    EXPECT_EQ(reviewWindows().size(), 1) << "a click on the inspector's header closed the review";
    const QList<Mark> kept = marksOf(id);
    EXPECT_TRUE(only<Mark::Kind::Rect>(kept) && only<Mark::Kind::Arrow>(kept) && only<Mark::Kind::Text>(kept))
        << kept.size() << " marks after the undo";
    EXPECT_EQ(kept.size(), 3);
    const std::optional<QRect> letters = textOnScreen(picture);
    ASSERT_TRUE(letters) << "the text does not show";
    const QRect textInPicture = letters->translated(-picture.topLeft());

    // Ctrl+Return copies the marked capture and closes the review.
    ASSERT_TRUE(keys(QStringLiteral("ctrl+Return")));
    EXPECT_TRUE(pollFor(10000, [&] { return reviewWindows().isEmpty(); })) << "Ctrl+Return left the review open";
    QImage copied;
    EXPECT_TRUE(pollFor(20000, [&] {
        QByteArray png;
        if (!testsupport::readClipboard(*m_session, QStringLiteral("image/png"), &png))
            return false;
        copied = QImage::fromData(png, "PNG");
        return copied.size() == QSize(200, 140);
    })) << "the clipboard holds no 200 x 140 PNG";
    // Somewhere near each mark's drawn place the picture is no longer red;
    // far from them it still is.
    const auto marked = [](const QImage &image, const QRect &around) {
        const QImage part = image.copy(around);
        return !part.isNull() && testsupport::countNotNear(part, kUserdayBlue, 40) > 0;
    };
    EXPECT_TRUE(marked(copied, QRect(55, 17, 10, 6))) << "no rectangle's top edge on the clipboard";
    EXPECT_TRUE(marked(copied, QRect(146, 71, 8, 8))) << "no arrow on the clipboard";
    EXPECT_TRUE(marked(copied, textInPicture)) << "no text on the clipboard";
    EXPECT_FALSE(marked(copied, QRect(185, 120, 10, 10))) << "marks where none was drawn";

    // The tray's thumbnail shows them too.
    const std::optional<QRect> cardNow = card();
    ASSERT_TRUE(cardNow);
    EXPECT_TRUE(pollFor(20000, [&] {
        const std::optional<QRect> box = testsupport::boxOf(m_tree->screen(*cardNow), kUserdayBlue);
        if (!box || box->width() < 100)
            return false;
        const QImage thumb = m_tree->screen(box->translated(cardNow->topLeft()));
        const double scale = thumb.width() / 200.0;
        const auto scaled = [&](const QRect &r) {
            return QRect(int(r.x() * scale), int(r.y() * scale), std::max(1, int(r.width() * scale)),
                         std::max(1, int(r.height() * scale)));
        };
        return marked(thumb, scaled(QRect(55, 17, 10, 6))) && marked(thumb, scaled(QRect(146, 71, 8, 8)))
               && !marked(thumb, scaled(QRect(185, 120, 10, 10)));
    })) << "the tray's thumbnail does not show the marks";
}

// c. The picker open on one capture's mark with a colour typed in it, then
// the next capture and back: each capture's "capture.json" holds what was
// drawn on it.
TEST_F(UserDay, StepsBetweenCapturesWithThePickerOpenLoseNoMark)
{
    startAppChild();
    ASSERT_FALSE(HasFatalFailure());
    const QList<QUuid> ids = fileRedAndBlue();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(ids.size(), 2);
    const QUuid red = ids[0], blue = ids[1];
    const std::optional<QRect> shown = card();
    ASSERT_TRUE(shown) << "no card docked at the right edge";
    // Both shown, so that the list no longer grows.
    ASSERT_TRUE(thumbnailOf(*shown, kUserdayBlue)) << "the card shows no blue capture";
    const std::optional<QPoint> thumbnail = thumbnailOf(*shown, kUserdayRed);
    ASSERT_TRUE(thumbnail) << "the card shows no red capture";
    const QImage before = m_tree->screen(QRect(QPoint(0, 0), sessionOptions().screen));
    ASSERT_TRUE(m_tree->doubleClick(*thumbnail)) << "the X server took no double click";
    if (!pollFor(20000, [&] { return reviewWindows().size() == 1; })) {
        before.save(QDir::tempPath() + QStringLiteral("/userday-steps-before-")
                    + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".png"));
        FAIL() << reviewWindows().size() << " review windows; the double click at " << thumbnail->x() << "," << thumbnail->y() << " in the card at "
               << shown->x() << "," << shown->y() << " " << shown->width() << "x" << shown->height()
               << " opened no review" << keepScreen(QStringLiteral("userday-steps-after"))
               << "\nthe application's log:\n" << m_child.errors().right(20000).constData();
    }

    // A rectangle on each: the red one, then the blue one after "next".
    std::optional<QRect> picture = pictureOnScreen(kUserdayRed, QSize(200, 140));
    ASSERT_TRUE(picture) << "the review does not show the red capture";
    ASSERT_TRUE(keys(QStringLiteral("r")));
    drag(picture->topLeft() + QPoint(20, 20), picture->topLeft() + QPoint(100, 70));
    ASSERT_TRUE(pollFor(10000, [&] { return only<Mark::Kind::Rect>(marksOf(red)).has_value(); }))
        << "no rectangle on the red capture";
    const Mark redRect = *only<Mark::Kind::Rect>(marksOf(red));
    clickPlace("review/next");
    ASSERT_FALSE(HasFatalFailure());
    picture = pictureOnScreen(kUserdayBlue, QSize(200, 140));
    ASSERT_TRUE(picture) << "\"next\" did not show the blue capture";
    ASSERT_TRUE(keys(QStringLiteral("r")));
    drag(picture->topLeft() + QPoint(110, 60), picture->topLeft() + QPoint(180, 120));
    ASSERT_TRUE(pollFor(10000, [&] { return only<Mark::Kind::Rect>(marksOf(blue)).has_value(); }))
        << "no rectangle on the blue capture";
    const Mark blueRect = *only<Mark::Kind::Rect>(marksOf(blue));

    // Back on the red one, its rectangle selected and a colour typed into
    // the picker: the rectangle on the screen follows it.
    clickPlace("review/previous");
    ASSERT_FALSE(HasFatalFailure());
    picture = pictureOnScreen(kUserdayRed, QSize(200, 140));
    ASSERT_TRUE(picture) << "\"previous\" did not show the red capture";
    ASSERT_TRUE(keys(QStringLiteral("v")));
    m_tree->click(picture->topLeft() + QPoint(60, 20));
    hoverPlace("tool/rect");
    ASSERT_FALSE(HasFatalFailure());
    clickPlace("paint/add");
    ASSERT_FALSE(HasFatalFailure());
    clickPlace("picker/hex");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(keys(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(type(QStringLiteral("00CC88")));
    const QRect topEdge(picture->left() + 40, picture->top() + 17, 40, 6);
    EXPECT_TRUE(pollFor(10000, [&] { return testsupport::countNear(m_tree->screen(topEdge), 0x00CC88, 24) > 20; }))
        << "the rectangle does not show the typed colour";

    // With the picker open: next, and back.
    clickPlace("review/next");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pictureOnScreen(kUserdayBlue, QSize(200, 140))) << "\"next\" did not show the blue capture";
    clickPlace("review/previous");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pictureOnScreen(kUserdayRed, QSize(200, 140))) << "\"previous\" did not show the red capture";
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(caughtUp(m_child)) << "the application did not answer";

    // Each file holds its own rectangle where it was drawn.
    const std::optional<Mark> redNow = only<Mark::Kind::Rect>(marksOf(red));
    const std::optional<Mark> blueNow = only<Mark::Kind::Rect>(marksOf(blue));
    ASSERT_TRUE(redNow) << marksOf(red).size() << " marks on the red capture";
    ASSERT_TRUE(blueNow) << marksOf(blue).size() << " marks on the blue capture";
    EXPECT_EQ(redNow->rect(), redRect.rect());
    EXPECT_EQ(blueNow->rect(), blueRect.rect());
    EXPECT_EQ(blueNow->hex, blueRect.hex) << "the blue capture's rectangle took another colour";
    EXPECT_EQ(blueNow->color, blueRect.color) << "the blue capture's rectangle took another colour";
    EXPECT_EQ(marksOf(red).size(), 1);
    EXPECT_EQ(marksOf(blue).size(), 1);
}

// d. Save-as open, then in the settings the file-name pattern, the format
// (JPEG) and the save folder changed; Save: every file written is a JPEG
// with a ".jpg" name in the folder the window shows, and no file that was
// there before has changed.
TEST_F(UserDay, SettingsChangedUnderAnOpenSaveAsChangeWhatItWritesAndReplaceNothing)
{
    // Both folders hold files of the names save-as plans first; the second
    // one is remembered with "Continue numbering".
    testsupport::TempDir other;
    ASSERT_TRUE(other.isValid());
    const QMap<QString, QByteArray> before{
        {m_saveFolder.file(QStringLiteral("tobrinel-01.png")), "the first folder's own tobrinel-01.png"},
        {other.file(QStringLiteral("tobrinel-01.png")), "the second folder's own tobrinel-01.png"},
        {other.file(QStringLiteral("tobrinel-01.jpg")), "the second folder's own tobrinel-01.jpg"},
    };
    for (auto it = before.begin(); it != before.end(); ++it) {
        QFile f(it.key());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(it.value()), it.value().size());
    }
    writeSettings(R"({"saveFolderPath": ")" + m_saveFolder.path().toUtf8() + R"(", "saveAsChoices": {")"
                  + other.path().toUtf8() + R"(": "continueNumbering"}})");
    startAppChild();
    ASSERT_FALSE(HasFatalFailure());
    const QList<QUuid> ids = fileRedAndBlue();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(ids.size(), 2);
    const std::optional<QRect> shown = card();
    ASSERT_TRUE(shown) << "no card docked at the right edge";
    const std::optional<QPoint> red = thumbnailOf(*shown, kUserdayRed);
    const std::optional<QPoint> blue = thumbnailOf(*shown, kUserdayBlue);
    ASSERT_TRUE(red && blue) << "the card shows no red or no blue capture";

    // Both selected, then save as.
    m_tree->click(*red);
    ASSERT_TRUE(pollFor(10000, [&] { return m_tree->inputFocus() == trayWindow().toUInt(); }))
        << "a click on a capture left the keyboard elsewhere";
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")}));
    m_tree->click(*blue);
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")}));
    ASSERT_TRUE(keys(QStringLiteral("shift+ctrl+s")));
    QList<QByteArray> found;
    ASSERT_TRUE(pollFor(20000, [&] {
        found = windowsNamed(QStringLiteral("^Save as$"));
        return !found.isEmpty();
    })) << "no save-as window";
    const QByteArray saveAs = found.first();
    ASSERT_TRUE(place("saveas/folder")) << "the save-as window shows no folder";

    // The settings, from the tray icon's menu: a text in the file-name
    // pattern, JPEG, and the other folder through "Other…".
    chooseFromTrayIconMenu(m_child, 2);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pollFor(20000, [&] { return !windowsNamed(QStringLiteral("^Settings$")).isEmpty(); }))
        << "no settings window";
    clickPlace("settings/pattern-text");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(type(QStringLiteral("Q3")));
    ASSERT_TRUE(keys(QStringLiteral("Return")));
    clickPlace("settings/jpeg");
    ASSERT_FALSE(HasFatalFailure());
    clickPlace("settings/folder");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pollFor(10000, [&] { return !m_tree->overrideRedirectWindows().isEmpty(); })) << "no folder menu";
    ASSERT_TRUE(keys(QStringLiteral("Up")));
    ASSERT_TRUE(keys(QStringLiteral("Return")));
    ASSERT_TRUE(pollFor(20000, [&] { return !windowsNamed(QStringLiteral("^Find Directory$")).isEmpty(); }))
        << "no folder chooser";
    ASSERT_TRUE(type(other.path()));
    ASSERT_TRUE(keys(QStringLiteral("Return")));
    ASSERT_TRUE(pollFor(20000, [&] { return windowsNamed(QStringLiteral("^Find Directory$")).isEmpty(); }))
        << "the folder chooser stayed open";

    // Back in the save-as window: Save.
    ASSERT_TRUE(testsupport::focusWindow(*m_session, saveAs)) << "the save-as window did not take the keyboard";
    ASSERT_TRUE(keys(QStringLiteral("Return")));
    ASSERT_TRUE(pollFor(20000, [&] { return windowsNamed(QStringLiteral("^Save as$")).isEmpty(); }))
        << "the save-as window stayed open";

    // Two new files, both in the second folder, JPEG with ".jpg" names.
    QStringList written;
    EXPECT_TRUE(pollFor(20000, [&] {
        written.clear();
        for (const testsupport::TempDir *dir : {&m_saveFolder, &other})
            for (const QString &name : QDir(dir->path()).entryList(QDir::Files))
                if (!before.contains(dir->file(name)))
                    written << dir->file(name);
        return written.size() == 2;
    })) << written.join(QStringLiteral(", ")).toStdString();
    for (const QString &path : written) {
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(other.path()).absoluteFilePath()) << path.toStdString();
        EXPECT_TRUE(path.endsWith(QStringLiteral(".jpg"))) << path.toStdString();
        EXPECT_TRUE(testsupport::readAll(path).startsWith(QByteArray("\xff\xd8\xff", 3))) << path.toStdString()
                                                                                         << " is not a JPEG";
    }
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_TRUE(testsupport::readAll(it.key()) == it.value()) << it.key().toStdString() << " changed";
}

// e. Idle past the quiet period with the tray shown and another program's
// window active; then the show-tray shortcut twice, a click on a capture,
// the review opened with a double click and a rectangle drawn in it, the
// review closed, and Quit: the tray is drawn after each step, and the
// application ends with 0.
TEST_F(UserDay, AfterTheQuietPeriodTheTrayStaysDrawnAndQuitEndsCleanly)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("TOBRINEL_QUIET_SECONDS"), QStringLiteral("3"));
    ASSERT_TRUE(testsupport::focusWindow(*m_session, QByteArray::number(m_other)));
    startApp(m_app, QProcess::SeparateChannels, env);
    ASSERT_FALSE(HasFatalFailure());
    QByteArray log;
    const auto readLog = [&] {
        m_app.waitForReadyRead(0);
        log += m_app.readAllStandardError();
        m_app.readAllStandardOutput();
        return log;
    };
    ASSERT_TRUE(pollFor(60000, [&] { return iconDocked(m_app); })) << "no tray icon docked: " << readLog().constData();
    const QUuid id = [&] {
        captureArea(areaIn(kBlueWindow));
        EXPECT_TRUE(pollFor(30000, [&] { return batchCaptures().size() == 1; })) << "no capture filed";
        return batchCaptures().value(0);
    }();
    ASSERT_FALSE(HasFatalFailure());
    waitForTrayWithCapture();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(testsupport::focusWindow(*m_session, QByteArray::number(m_other)));

    // The tray is drawn: its card shows the capture's thumbnail.
    const auto drawn = [&](const char *after) {
        const bool shows = pollFor(20000, [&] {
            const std::optional<QRect> now = sideCard(TrayEdge::right, kCardWidth);
            const std::optional<QRect> box = now ? testsupport::boxOf(m_tree->screen(*now), kUserdayBlue) : std::nullopt;
            return (box && box->width() > 100 && box->height() > 50) || m_app.state() != QProcess::Running;
        });
        const bool running = m_app.state() == QProcess::Running;
        EXPECT_TRUE(running) << "the application ended after " << after << ":\n" << readLog().right(4000).constData();
        EXPECT_TRUE(shows && running) << "the tray is blank after " << after
                                      << (shows ? std::string() : keepScreen(QStringLiteral("userday-blank")));
        return shows && running;
    };
    ASSERT_TRUE(drawn("the capture"));
    const bool released = pollFor(60000, [&] {
        return readLog().contains("kept memory released") || m_app.state() != QProcess::Running;
    });
    ASSERT_TRUE(released && m_app.state() == QProcess::Running) << "the quiet period did not end with the "
                                                                  "application running:\n"
                                                               << readLog().right(4000).constData();
    ASSERT_TRUE(drawn("the quiet period"));

    ASSERT_TRUE(keys(QStringLiteral("ctrl+alt+shift+t")));
    ASSERT_TRUE(pollFor(30000, [&] { return trayWindow().isEmpty(); })) << "the shortcut did not hide the tray";
    ASSERT_TRUE(keys(QStringLiteral("ctrl+alt+shift+t")));
    ASSERT_TRUE(pollFor(30000, [&] { return !trayWindow().isEmpty(); })) << "the shortcut did not show the tray";
    ASSERT_TRUE(drawn("the show-tray shortcut twice"));

    const std::optional<QRect> shown = card();
    ASSERT_TRUE(shown);
    const std::optional<QPoint> thumbnail = thumbnailOf(*shown, kUserdayBlue);
    ASSERT_TRUE(thumbnail);
    m_tree->click(*thumbnail);
    EXPECT_TRUE(caughtUp(m_app)) << "the application did not answer";
    ASSERT_TRUE(drawn("a click on the capture"));

    ASSERT_TRUE(m_tree->doubleClick(*thumbnail)) << "the X server took no double click";
    QList<QByteArray> reviews;
    ASSERT_TRUE(pollFor(20000, [&] {
        reviews = reviewWindows();
        return reviews.size() == 1 || m_app.state() != QProcess::Running;
    }));
    ASSERT_TRUE(drawn("the double click"));
    ASSERT_EQ(reviews.size(), 1) << "the double click opened no review";

    // An edit draws the thumbnail again: it shows the rectangle.
    const std::optional<QRect> picture = pictureOnScreen(kUserdayBlue, QSize(200, 140));
    ASSERT_TRUE(picture) << "the review does not show the capture at 200 x 140";
    ASSERT_TRUE(keys(QStringLiteral("r")));
    drag(picture->topLeft() + QPoint(20, 20), picture->topLeft() + QPoint(100, 70));
    ASSERT_TRUE(pollFor(10000, [&] { return only<Mark::Kind::Rect>(marksOf(id)).has_value(); }))
        << "no rectangle in capture.json";
    ASSERT_TRUE(drawn("an edit in the review"));
    EXPECT_TRUE(pollFor(20000, [&] {
        const std::optional<QRect> box = testsupport::boxOf(m_tree->screen(*shown), kUserdayBlue);
        if (!box || box->width() < 100)
            return false;
        const QImage thumb = m_tree->screen(box->translated(shown->topLeft()));
        const double scale = thumb.width() / 200.0;
        const QImage edge = thumb.copy(QRect(int(55 * scale), int(17 * scale), int(10 * scale), int(6 * scale)));
        return testsupport::countNotNear(edge, kUserdayBlue, 40) > 0;
    })) << "the tray's thumbnail does not show the rectangle";

    // Escape closes the review, which covers the tray icon (a first one
    // may only clear the selection); then Quit.
    ASSERT_TRUE(keys(QStringLiteral("Escape")));
    ASSERT_TRUE(caughtUp(m_app)) << "the application did not answer";
    if (!reviewWindows().isEmpty()) {
        ASSERT_TRUE(keys(QStringLiteral("Escape")));
    }
    ASSERT_TRUE(pollFor(20000, [&] { return reviewWindows().isEmpty() || m_app.state() != QProcess::Running; }))
        << "Escape left the review open";
    ASSERT_TRUE(drawn("the review closed"));
    chooseFromTrayIconMenu(m_app, 1);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(m_app.waitForFinished(30000)) << "Quit did not end the application";
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << "the application crashed on Quit:\n"
                                                        << readLog().right(4000).constData();
    EXPECT_EQ(m_app.exitCode(), 0) << readLog().right(4000).constData();
}

// f. Killed in the middle of the edits of b, while typing on in the text,
// and launched again (the application binary): every capture and every
// finished edit is there, in the files and in the tray.
TEST_F(UserDay, AKillInTheMiddleOfEditsLosesNoCaptureAndNoFinishedEdit)
{
    QRect picture;
    const QUuid id = reviewAndMark(&picture);
    ASSERT_FALSE(HasFatalFailure());
    const QList<Mark> finished = marksOf(id);
    ASSERT_EQ(finished.size(), 3) << "the edits of b did not all reach capture.json";

    // Typing on in the text, not yet ended, when the process is killed.
    const std::optional<QRect> letters = textOnScreen(picture);
    ASSERT_TRUE(letters) << "the text does not show";
    ASSERT_TRUE(m_tree->doubleClick(letters->center())) << "the X server took no double click";
    ASSERT_TRUE(keys(QStringLiteral("End")));
    ASSERT_TRUE(type(QStringLiteral(" yo")));
    ASSERT_TRUE(caughtUp(m_child));
    m_child.kill();
    ASSERT_TRUE(m_child.waitForFinished(10000));

    // Launched again: the capture, its picture and the finished edits.
    startAppAndWaitForIcon(m_app, quietForTheTest());
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(batchCaptures(), QList<QUuid>{id});
    const QImage original(folderOf(id) + QStringLiteral("/original.png"));
    EXPECT_EQ(original.size(), QSize(200, 140));
    EXPECT_EQ(soleColour(original), std::optional(kUserdayBlue)) << "the original picture changed";
    EXPECT_EQ(marksOf(id), finished) << "capture.json does not hold the finished edits";

    // And the tray shows the capture with its marks.
    showTrayByShortcut();
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<QRect> again = card();
    ASSERT_TRUE(again);
    EXPECT_TRUE(pollFor(20000, [&] {
        const std::optional<QRect> box = testsupport::boxOf(m_tree->screen(*again), kUserdayBlue);
        if (!box || box->width() < 100)
            return false;
        const QImage thumb = m_tree->screen(box->translated(again->topLeft()));
        const double scale = thumb.width() / 200.0;
        const QImage edge = thumb.copy(QRect(int(55 * scale), int(17 * scale), int(10 * scale), int(6 * scale)));
        return testsupport::countNotNear(edge, kUserdayBlue, 40) > 0;
    })) << "the tray's thumbnail does not show the rectangle";
}

} // namespace
