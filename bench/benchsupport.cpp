/*
 * Provides the benchmarks' common ground: test images and marks laid out by fixed rules, set-up
 * for offscreen and X11 runs, synthetic input, and the application as a child process with home
 * folders of its own. OverlayStack builds the capture overlay on an opened platform, and RoadStack
 * adds the model, the HUD and the road that receives the overlay's callbacks. OverlayDrawn then
 * tells when the overlay's panels have painted their backdrops. The Qt platform is chosen through
 * the environment, so runOffscreen and useXDisplay must set it before an application object is
 * made.
 */
#include "benchsupport.h"

#include "app/appmodel.h"
#include "capture/overlaycontroller.h"
#include "capture/overlaypanel.h"
#include "capture/overlayview.h"
#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"
#include "menubar/copiedmessage.h"
#include "menubar/hudpanel.h"
#include "platform/x11/x11platform.h"
#include "shell/captureroad.h"

#include <QColor>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QUuid>

#include <xcb/xtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace bench {

const QImage &capture()
{
    // Drawn on the first call and kept for the whole run, so callers may hold the reference. A
    // first call inside a timed part would add the drawing to the figure.
    static const QImage img = [] {
        QImage i(5120, 2880, QImage::Format_ARGB32_Premultiplied);
        i.fill(QColor(246, 246, 248));
        QPainter p(&i);
        p.fillRect(0, 0, 5120, 120, QColor(36, 38, 44));
        p.fillRect(0, 120, 700, 2760, QColor(228, 230, 235));
        QLinearGradient g(3800, 1800, 5120, 2880);
        g.setColorAt(0, Qt::darkCyan);
        g.setColorAt(1, Qt::darkMagenta);
        p.fillRect(3800, 1800, 1320, 1080, g);
        return i;
    }();
    return img;
}

double threadCpuMs()
{
    timespec t{};
    // Counts the calling thread's CPU time only: sleeping and the work of other threads are left
    // out. The start is arbitrary, so just the difference of two readings means something.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

const QImage &picture()
{
    static const QImage img = [] {
        // The same 300 by 200 as the rectangle markAt() gives an image mark.
        QImage i(300, 200, QImage::Format_ARGB32_Premultiplied);
        i.fill(QColor(255, 140, 40));
        return i;
    }();
    return img;
}

Mark markAt(int i, MarkKind::Case kind)
{
    // Eight cells to a row, 620 apart across and 540 down: i = 10 is column 2 of row 1, at (1340,
    // 690). The box of i = 39 ends at (4860, 2610), still inside capture().
    const double x = 100 + (i % 8) * 620;
    const double y = 150 + (i / 8) * 540;
    const Point a{x, y};
    const Point b{x + 420, y + 300};
    const Rect r(x, y, 420, 300);
    MarkKind k;
    switch (kind) {
    case MarkKind::arrow: k = MarkKind::Arrow{a, b}; break;
    case MarkKind::curvedArrow: k = MarkKind::CurvedArrow{a, {x + 50, y + 300}, b}; break;
    case MarkKind::rect: k = MarkKind::Rect{r}; break;
    case MarkKind::spotlight: k = MarkKind::Spotlight{r}; break;
    case MarkKind::ellipse: k = MarkKind::Ellipse{r}; break;
    case MarkKind::highlight: k = MarkKind::Highlight{Rect(x, y, 420, 40)}; break;
    case MarkKind::scribble: k = MarkKind::Scribble{Rect(x, y, 420, 40)}; break;
    case MarkKind::hide: k = MarkKind::Hide{r, HideStyle::redact}; break;
    case MarkKind::step: k = MarkKind::Step{a}; break;
    case MarkKind::text: k = MarkKind::Text{a, QStringLiteral("Look here")}; break;
    case MarkKind::image: k = MarkKind::Image{Rect(x, y, 300, 200), QStringLiteral("p.png"), false}; break;
    case MarkKind::line: k = MarkKind::Line{a, b}; break;
    case MarkKind::path: k = MarkKind::Path{{a, {x + 200, y + 50}, {x + 100, y + 250}, b}}; break;
    case MarkKind::callout: k = MarkKind::Callout{a, b, QStringLiteral("Note")}; break;
    case MarkKind::ruler: k = MarkKind::Ruler{a, b}; break;
    case MarkKind::swatch: k = MarkKind::Swatch{a, b, 0x3366CC}; break;
    case MarkKind::magnifier: k = MarkKind::Magnifier{a, 20, b, 120}; break;
    }
    Mark m = Mark::make(QUuid::createUuid(), k, MarkColor::red, MarkWeight::medium);
    // The two rules overlap on purpose-free arithmetic alone: i = 7 is both minimal and white, i =
    // 1 only minimal, i = 2 only white.
    if (i % 3 == 1)
        m.look = MarkLook::minimal;
    if (i % 5 == 2)
        m.color = MarkColor::white;
    return m;
}

Annotations fortyMarks(int only)
{
    QList<MarkKind::Case> kinds;
    for (int c = 0; c < MarkKind::caseCount; ++c) {
        // A negative `only` takes every kind but hide. Otherwise it must name a kind other than
        // hide, as the list needs an entry for the modulo below.
        if (c != MarkKind::hide && (only < 0 || c == only))
            kinds.push_back(MarkKind::Case(c));
    }
    QList<Mark> marks;
    for (int i = 0; i < 40; ++i)
        marks.push_back(markAt(i, kinds[i % kinds.size()]));
    return Annotations::make(marks);
}

Annotations marksInside3024()
{
    const Annotations forty = fortyMarks();
    Annotations a;
    for (int i = 0; i < forty.marks.size(); ++i) {
        // Keeps the first four columns of the first three rows, twelve marks, whose boxes end at
        // (2380, 1530) at the farthest. They are picked from the forty, so each keeps the kind and
        // look it has there.
        if (i % 8 < 4 && i / 8 < 3)
            a.marks.append(forty.marks.at(i));
    }
    return a;
}

namespace {
std::vector<std::function<void()>> &keptDrops()
{
    static std::vector<std::function<void()>> drops;
    return drops;
}
} // namespace

void keepUntilDropped(std::function<void()> drop)
{
    keptDrops().push_back(std::move(drop));
}

void dropKept()
{
    std::vector<std::function<void()>> &drops = keptDrops();
    // Runs the last one kept first. Each is taken off the list before it is called, so a drop may
    // itself keep another, which this loop then runs as well.
    while (!drops.empty()) {
        const std::function<void()> drop = std::move(drops.back());
        drops.pop_back();
        drop();
    }
}

int runOffscreen(int argc, char **argv, const std::function<void()> &prepare)
{
    // Qt reads this when the application object is constructed, so it has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets, for the benchmarks whose controllers make windows of their own.
    QApplication app(argc, argv);
    if (prepare)
        prepare();
    // Comes after QApplication, which has by then removed the options it knows from argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Kept objects go while the application object still exists; it is destroyed on return.
    dropKept();
    return 0;
}

bool useXDisplay(const char *program)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "%s: needs an X display (run it through bench/run)\n", program);
        return false;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

std::unique_ptr<X11Platform> openX11(const char *program)
{
    // At the display's scale, as the application opens it: the displays'
    // frames are then in Qt's points, and windows placed on them cover the
    // screen (at scale 1 a review window at QT_SCALE_FACTOR=2 would be
    // twice the screen's width and height).
    X11Platform::Options options;
    // Needs a QGuiApplication to exist. Without a screen the options keep their default scale.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        options.scale = screen->devicePixelRatio();
    auto opened = X11Platform::open(options);
    if (!opened.ok()) {
        std::fprintf(stderr, "%s: %s\n", program, qPrintable(opened.error()));
        return nullptr;
    }
    return std::move(opened.value());
}

OverlayStack::OverlayStack(std::unique_ptr<X11Platform> p)
    : platform(std::move(p))
    , cache(std::make_unique<ShareableContentCache>(*platform))
    , capturer(std::make_unique<ScreenCapturer>(*platform, *cache))
    , controller(std::make_unique<OverlayController>(*platform, *capturer))
{
}

OverlayStack::~OverlayStack() = default;

RoadStack::RoadStack(std::unique_ptr<X11Platform> platform, const QString &trayFolder)
    : overlay(std::move(platform))
{
    // The parameter was moved from above and is null now, so the platform is reached through the
    // overlay.
    X11Platform &x11 = *overlay.platform;
    model = std::make_unique<AppModel>(x11, SettingsStore::inMemory(), trayFolder);
    QCoro::waitFor(model->load());
    hud = std::make_unique<HUDPanel>(x11.clock());
    road = std::make_unique<CaptureRoad>(x11, *model, *overlay.controller, *hud);
    // The callbacks hold a plain pointer, so they must not be called once the road is gone.
    CaptureRoad *r = road.get();
    overlay.controller->onConfirm = [r](const OverlayResult &result) { r->captureConfirmed(result); };
    overlay.controller->onCancel = [r] { r->captureCancelled(); };
}

RoadStack::~RoadStack()
{
    // The road refers to the model, the HUD and the controller and therefore goes before them. The
    // platform they were all built on stays until the overlay member is destroyed.
    road.reset();
    hud.reset();
    model.reset();
    overlay.controller.reset();
}

void pause(int ms)
{
    // A condition that never holds makes the wait last its full time.
    waitFor([] { return false; }, ms);
}

XInput::XInput() : m_c(xcb_connect(nullptr, nullptr)), m_symbols(xcb_key_symbols_alloc(m_c)) {}

XInput::~XInput()
{
    xcb_key_symbols_free(m_symbols);
    xcb_disconnect(m_c);
}

void XInput::key(xcb_keysym_t sym, bool down)
{
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, sym);
    // A symbol that no key carries is skipped without notice. Only the key's code is sent, so a
    // symbol that needs Shift needs it pressed by the caller.
    if (codes && codes[0] != XCB_NO_SYMBOL)
        xcb_test_fake_input(m_c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, codes[0], XCB_CURRENT_TIME, XCB_NONE, 0,
                            0, 0);
    std::free(codes);
    xcb_flush(m_c);
}

void XInput::moveTo(int x, int y)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    // Detail 0 makes the position absolute, in the root's pixels.
    xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, std::int16_t(x), std::int16_t(y), 0);
    xcb_flush(m_c);
}

void XInput::button(bool down)
{
    xcb_test_fake_input(m_c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                        0);
    xcb_flush(m_c);
}

void XInput::wheel(bool down, int notches)
{
    // X reports the wheel as buttons, 4 for up and 5 for down, with a press and a release for each
    // notch: three notches are six events.
    const std::uint8_t button = down ? 5 : 4;
    for (int i = 0; i < notches; ++i) {
        xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    xcb_flush(m_c);
}

void XInput::sync()
{
    // The server handles a connection's requests in order, so the reply shows that the input sent
    // before has been processed, not that the application has reacted to it.
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

void syncQt()
{
    // The interface is null when Qt does not run on X11, and nothing happens then. Otherwise the
    // round trip is on Qt's own connection, behind the drawing Qt has sent there.
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t *c = x11 ? x11->connection() : nullptr)
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

OverlayDrawn::OverlayDrawn(OverlayController &controller) : m_controller(controller)
{
    // Watches the panels that exist now, so it must be made after the controller has them.
    for (OverlayPanel *p : controller.panels())
        m_connections.append(QObject::connect(p->view(), &OverlayView::painted, [this, p] {
            // A paint before the panels are shown or without a backdrop does not count. Each panel
            // is entered once, since isDrawn() compares numbers only.
            if (m_controller.panelsShown() && !p->backdrop().isNull() && !m_painted.contains(p))
                m_painted.append(p);
        }));
}

OverlayDrawn::~OverlayDrawn()
{
    // The handlers capture this object, and the views may outlive it.
    for (const auto &c : m_connections)
        QObject::disconnect(c);
}

bool OverlayDrawn::isDrawn() const
{
    // Without the first test, no panels at all would count as drawn.
    return !m_controller.panels().isEmpty() && m_painted.size() == m_controller.panels().size();
}

bool OverlayDrawn::wait(int ms)
{
    if (!waitFor([this] { return isDrawn(); }, ms))
        return false;
    // Painting has only sent the requests; this waits until the server has worked through them.
    syncQt();
    return true;
}

bool xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return waitFor([&] { return p.state() == QProcess::NotRunning; }, 5000) && p.exitCode() == 0;
}

QString dragAcrossScreen(OverlayController &controller)
{
    const bool shown = waitFor(
        [&] {
            if (!controller.panelsShown())
                return false;
            for (OverlayPanel *p : controller.panels())
                if (!p->isVisible() || p->backdrop().isNull())
                    return false;
            return true;
        },
        5000);
    pause(200); // mapped and painted
    if (!shown)
        return QStringLiteral("the overlay did not show");
    // The button stays down at the end, for a ButtonRelease to let go. (5119, 2879) is the last
    // pixel of a 5120 by 2880 screen. An empty string means success.
    if (!xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("mousedown"),
                  QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("2000"), QStringLiteral("1000"),
                  QStringLiteral("mousemove"), QStringLiteral("5119"), QStringLiteral("2879")}))
        return QStringLiteral("xdotool failed");
    pause(100); // the drag reaches the overlay
    return {};
}

void thirtyTimedRuns(benchmark::internal::Benchmark *b)
{
    // The time is the one each benchmark reports itself. With one iteration per repetition, min
    // and max are those of single runs, not of averages.
    b->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(30)
        ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });
}

ButtonRelease::ButtonRelease()
{
    // Only starts the program, so the caller can already watch for the effect of the release while
    // it happens.
    m_xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
}

ButtonRelease::~ButtonRelease()
{
    finish();
}

void ButtonRelease::finish()
{
    waitFor([&] { return m_xdotool.state() == QProcess::NotRunning; }, 5000);
}

AppProcess::AppProcess(QString path) : m_path(std::move(path))
{
    // The runtime folder must be the user's alone, as Qt checks.
    for (const QString &name : {QStringLiteral("data"), QStringLiteral("config"), QStringLiteral("cache"),
                                QStringLiteral("runtime")}) {
        const QString dir = m_home.filePath(name);
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

AppProcess::~AppProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

QString AppProcess::dataHome() const
{
    return m_home.filePath(QStringLiteral("data"));
}

QString AppProcess::configHome() const
{
    return m_home.filePath(QStringLiteral("config"));
}

bool AppProcess::start(const QProcessEnvironment &extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Goes in before the lines below, so the caller's variables cannot replace the platform or the
    // private folders.
    env.insert(extra);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
    m_process.setProcessEnvironment(env);
    // Standard error joins standard output, so both end up in the one log.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_log.clear();
    // Removes the handler of an earlier start, so that a restarted process has one and not two.
    QObject::disconnect(&m_process, &QProcess::readyRead, nullptr, nullptr);
    QObject::connect(&m_process, &QProcess::readyRead, [this] { m_log += m_process.readAll(); });
    m_process.start(m_path, {});
    return m_process.waitForStarted(5000);
}

bool AppProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    // True means that it ended within the time allowed, or was not running at all; false that it
    // had to be killed.
    m_process.terminate();
    if (m_process.waitForFinished(20000))
        return true;
    m_process.kill();
    m_process.waitForFinished(5000);
    return false;
}

bool AppProcess::waitForLog(const char *text, int ms)
{
    // Looks through the whole log since the last start, so a text written before the call matches
    // too.
    return waitFor([&] { return m_log.contains(text); }, ms);
}

} // namespace bench
