// The whole review window on the X display (bench/run starts one of 5120 ×
// 2880): the capture at scale 2 with a rectangle and a picture mark, the
// tool bar, the inspector (a mark selected), the navigation and the room the
// held tray keeps. Input goes through the X server (XTest) as a hand's does.
//
// - keystroke_zoom1, keystroke_zoom16: one key (a letter, then its
//   Backspace) in the middle of a text of 300 characters typed in place,
//   the view centred on the insertion point;
// - dragStep_rectangle, dragStep_picture: one pointer move of a mark dragged
//   at fit zoom;
// each timed as the GUI thread's CPU time from the input sent to the window
// drawn and flushed to the server (the server's round trip waited for), the
// wall time beside it as a counter.
// - open_scale1, open_scale2: in five fresh processes of this program at
//   QT_SCALE_FACTOR 1 and 2, after the application's launch warm-up (the
//   overlay's and the review's) has run its course, as it has before a
//   user's first double click: the first open, then four rounds of a warm
//   open (the capture reopened unchanged), a full-screen window made once
//   and shown again, a warm open with nothing decoded ahead, one with the
//   picture decoded ahead but not drawn (a capture the pointer rested on)
//   and a full-screen window freshly made; an open
//   from the review's open (what a double click on a thumbnail runs) to the
//   canvas drawn in the exposed window, a window from its show to its paint
//   there. The medians side by side as counters, with the two ratios the
//   open is held to (warm / shown again, first / warm).
// - atScaleTwo/…: the keystroke and drag-step benchmarks again in a fresh
//   process at a display scale of 2 (QT_SCALE_FACTOR), their medians.

#include "benchreview.h"

#include "capture/overlaycontroller.h"
#include "capture/screencapturer.h"
#include "platform/x11/x11platform.h"
#include "review/canvas/canvasview.h"
#include "review/canvas/labeltextview.h"
#include "review/editor/reviewcontroller.h"
#include "review/window/reviewhudwindow.h"
#include "shell/appdelegate.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPaintEvent>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using bench::pause;
using bench::threadCpuMs;
using bench::waitFor;
using bench::XInput;

constexpr xcb_keysym_t kKeyA = 0x61;
constexpr xcb_keysym_t kKeyBackspace = 0xff08;
constexpr xcb_keysym_t kKeyHome = 0xff50;
constexpr xcb_keysym_t kKeyRight = 0xff53;
constexpr xcb_keysym_t kKeyDown = 0xff54;

// Notes a paint of one widget and, with `afterExpose`, only once its window
// has been exposed.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *widget) : m_widget(widget) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    bool painted = false;
    bool exposed = false;
    bool needsExpose = false;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Expose) {
            auto *window = qobject_cast<QWindow *>(o);
            if (window && window->isExposed() && m_widget->window()->windowHandle() == window)
                exposed = true;
        }
        if (e->type() == QEvent::Paint && o == m_widget && (exposed || !needsExpose))
            painted = true;
        return false;
    }

private:
    QWidget *m_widget;
};

struct Timing
{
    double cpu = -1;
    double wall = -1;
};

// Sends the input and waits until `widget` has painted and what Qt flushed
// has reached the server.
template<typename F>
Timing timedUntilPainted(QWidget *widget, F send)
{
    PaintWatch watch(widget);
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuMs();
    send();
    if (!waitFor([&] { return watch.painted; }, 5000))
        return {};
    bench::syncQt();
    return {threadCpuMs() - cpu, wall.nsecsElapsed() / 1e6};
}

struct Window
{
    explicit Window(std::unique_ptr<X11Platform> platform)
        : stack(std::move(platform), dir.path() + QStringLiteral("/tobrinel"))
    {
        X11Platform &x11 = *stack.overlay.platform;
        tray = std::make_unique<bench::ScreenTray>(x11.displays());
        Annotations marks;
        rectangle = bench::markAt(9, MarkKind::rect);
        picture = bench::markAt(12, MarkKind::image);
        marks.marks = {rectangle, picture};
        id = bench::fileForReview(*stack.model, marks);
        review = std::make_unique<ReviewController>(*stack.model, *tray);
        review->setCapturer(stack.overlay.capturer.get());
    }
    ~Window()
    {
        if (review)
            review->closeAtOnce();
        review.reset();
    }

    QTemporaryDir dir;
    bench::RoadStack stack;
    std::unique_ptr<bench::ScreenTray> tray;
    std::unique_ptr<ReviewController> review;
    bench::XInput input;
    QUuid id;
    Mark rectangle;
    Mark picture;

    [[nodiscard]] CanvasView *canvas() const { return qobject_cast<CanvasView *>(review->canvasView()); }

    // Opens the review and waits for its canvas drawn in the exposed window; ms.
    double open()
    {
        CanvasView *view = canvas();
        QElapsedTimer t;
        if (!view) {
            // Made by the first open: watch for it as it comes.
            t.start();
            review->open(id);
            if (!waitFor([&] { return canvas() && canvas()->paintsDone() > 0 && review->window()->windowHandle()
                                   && review->window()->windowHandle()->isExposed(); },
                         10000))
                return -1;
            bench::syncQt();
            return t.nsecsElapsed() / 1e6;
        }
        PaintWatch watch(view);
        watch.needsExpose = true;
        t.start();
        review->open(id);
        if (!waitFor([&] { return watch.painted; }, 10000))
            return -1;
        bench::syncQt();
        return t.nsecsElapsed() / 1e6;
    }

    void close()
    {
        review->close();
        waitFor([&] { return !review->isReviewOpen() && !review->window()->isVisible(); }, 5000);
        pause(50);
    }

    // Shows the review with the inspector over the selected rectangle, active.
    bool showForInput()
    {
        if (!review->isReviewOpen() && open() < 0)
            return false;
        review->setTool(ReviewTool::select);
        review->setSelectedMarkID(rectangle.id);
        review->setInspectorShown(true);
        review->setZoom(std::nullopt);
        review->window()->activateWindow();
        waitFor([&] { return review->window()->isActiveWindow(); }, 2000);
        pause(300);  // the inspector's fade-in ends
        return review->window()->isActiveWindow();
    }

    // Where a canvas pixel is on the X screen, in its pixels (at a display
    // scale Qt's global points are not the server's pixels).
    [[nodiscard]] QPoint onScreen(Point canvasPixel) const
    {
        const QPointF global = canvas()->mapToGlobal(canvas()->toView(canvasPixel).toQt());
        return (global * canvas()->devicePixelRatioF()).toPoint();
    }
};

// The review window the in-process benchmarks share, made when one first
// needs it. Those that time fresh processes of the program let it go first:
// its connection's automatic Composite redirection would otherwise cover the
// children's windows too, which no single running instance has.
std::unique_ptr<Window> g_window;

Window *shared()
{
    if (!g_window) {
        if (auto platform = bench::openX11("bench_reviewwindow"))
            g_window = std::make_unique<Window>(std::move(platform));
    }
    return g_window.get();
}

void releaseShared()
{
    g_window.reset();
}

// The medians of the runs' GUI-thread CPU times and wall times.
void report(benchmark::State &state, std::vector<double> &cpu, std::vector<double> &wall)
{
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    if (!cpu.empty())
        state.counters["cpu_median_ms"] = cpu[cpu.size() / 2];
    if (!wall.empty())
        state.counters["wall_median_ms"] = wall[wall.size() / 2];
}

void keystroke(benchmark::State &state, double zoom)
{
    Window *shown = shared();
    if (!shown || !shown->showForInput()) {
        state.SkipWithError("the review did not become active");
        return;
    }
    Window &w = *shown;
    CanvasView *canvas = w.canvas();
    QString text;
    for (int line = 0; line < 6; ++line)
        text += QStringLiteral("Line %1 of a note typed in place, with some words.").arg(line).left(49)
                + (line < 5 ? QStringLiteral("\n") : QStringLiteral("."));
    const Point at{1900, 1300};
    canvas->beginTyping(Mark::make(QUuid::createUuid(), Mark::Kind::Text{at, text}, MarkColor::red, MarkWeight::medium));
    // The insertion point in the middle of the fourth line ("Line 3 of a
    // note typed i|n place"), and the view centred on it: at zoom 16 the
    // editor's box then covers the window's width, and what a key changes
    // shows without the view following the caret.
    w.input.key(XInput::control, true);
    w.input.key(kKeyHome, true);
    w.input.key(kKeyHome, false);
    w.input.key(XInput::control, false);
    for (int i = 0; i < 3; ++i) {
        w.input.key(kKeyDown, true);
        w.input.key(kKeyDown, false);
    }
    for (int i = 0; i < 24; ++i) {
        w.input.key(kKeyRight, true);
        w.input.key(kKeyRight, false);
    }
    w.input.sync();
    pause(100);
    w.review->setZoom(zoom);
    pause(100);
    if (LabelTextView *editor = canvas->textView()) {
        const QWidget *caret = editor->caret();
        const QPoint centre = caret->mapTo(canvas, caret->rect().center());
        w.review->setViewCentre(canvas->toCanvas(Point::fromQt(QPointF(centre))));
    }
    pause(200);
    std::vector<double> cpu, wall;
    bool letter = false;
    for (auto _ : state) {
        letter = !letter;
        const xcb_keysym_t key = letter ? kKeyA : kKeyBackspace;
        const Timing t = timedUntilPainted(canvas, [&] {
            w.input.key(key, true);
            w.input.sync();
        });
        w.input.key(key, false);
        w.input.sync();
        if (t.cpu < 0) {
            state.SkipWithError("the keystroke was not drawn");
            break;
        }
        state.SetIterationTime(t.cpu / 1e3);
        cpu.push_back(t.cpu);
        wall.push_back(t.wall);
        pause(5);
    }
    report(state, cpu, wall);
    if (LabelTextView *editor = canvas->textView()) {
        state.counters["text_chars"] = double(editor->text().size());
        state.counters["insertion_point"] = double(editor->model().cursor());
        const QWidget *caret = editor->caret();
        state.counters["caret_on_screen"] =
            canvas->rect().contains(QRect(caret->mapTo(canvas, QPoint(0, 0)), caret->size())) ? 1 : 0;
    }
    canvas->finishTextEditing();
    w.review->setZoom(std::nullopt);
    pause(100);
}

void dragStep(benchmark::State &state, Window &w, const Mark &mark, Point grab)
{
    if (!w.showForInput()) {
        state.SkipWithError("the review did not become active");
        return;
    }
    w.review->setSelectedMarkID(mark.id);
    pause(100);
    const QPoint start = w.onScreen(grab);
    w.input.moveTo(start.x(), start.y());
    w.input.sync();
    pause(50);
    w.input.button(true);
    w.input.sync();
    pause(50);
    // The first steps lift the mark out of the drawn image: not timed.
    for (int i = 1; i <= 3; ++i) {
        w.input.moveTo(start.x() + 4 * i, start.y() + 2 * i);
        w.input.sync();
        pause(30);
    }
    std::vector<double> cpu, wall;
    int step = 0;
    bool dragged = true;
    for (auto _ : state) {
        ++step;
        const int dx = 12 + (step % 20) * 6;
        const int dy = 6 + (step % 10) * 4;
        const Timing t = timedUntilPainted(w.canvas(), [&] {
            w.input.moveTo(start.x() + dx, start.y() + dy);
            w.input.sync();
        });
        if (t.cpu < 0) {
            state.SkipWithError("the drag step was not drawn");
            break;
        }
        state.SetIterationTime(t.cpu / 1e3);
        cpu.push_back(t.cpu);
        wall.push_back(t.wall);
        // Each step must have moved the mark itself.
        const CanvasState &s = w.canvas()->state();
        dragged = dragged && s.drag && s.draft && s.draft->id == mark.id;
        pause(5);
    }
    report(state, cpu, wall);
    state.counters["dragged_the_mark"] = dragged ? 1 : 0;
    // Put back where it was: the release stores the move, undone after.
    w.input.moveTo(start.x(), start.y());
    w.input.sync();
    pause(30);
    w.input.button(false);
    w.input.sync();
    pause(100);
}

void dragStep_rectangle(benchmark::State &state)
{
    Window *w = shared();
    if (!w) {
        state.SkipWithError("no review window");
        return;
    }
    const Rect r = *w->rectangle.rect();
    dragStep(state, *w, w->rectangle, {r.minX() + r.width() / 4, r.minY()});  // on its top edge
}

void dragStep_picture(benchmark::State &state)
{
    Window *w = shared();
    if (!w) {
        state.SkipWithError("no review window");
        return;
    }
    const Rect r = *w->picture.rect();
    dragStep(state, *w, w->picture, {r.midX(), r.midY()});
}

void keystroke_zoom1(benchmark::State &state)
{
    keystroke(state, 1);
}

void keystroke_zoom16(benchmark::State &state)
{
    keystroke(state, 16);
}

// The same benchmark in a fresh process of this program at a display scale
// of 2 (Qt reads QT_SCALE_FACTOR once, at start): its medians.
void atScaleTwo(benchmark::State &state, const char *name)
{
    if (qApp->devicePixelRatio() != 1) {
        state.SkipWithError("this run is at a display scale already");
        return;
    }
    releaseShared();
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--benchmark_filter=^%1/").arg(QLatin1String(name)),
                     QStringLiteral("--benchmark_format=json")});
        if (!waitFor([&] { return child.state() == QProcess::NotRunning; }, 180000)) {
            child.kill();
            child.waitForFinished();
            state.SkipWithError("the run at scale 2 did not finish");
            return;
        }
        const QJsonArray runs =
            QJsonDocument::fromJson(child.readAllStandardOutput()).object().value(QStringLiteral("benchmarks")).toArray();
        const QJsonObject run = runs.isEmpty() ? QJsonObject() : runs.first().toObject();
        if (run.contains(QStringLiteral("error_message")) || !run.contains(QStringLiteral("cpu_median_ms"))) {
            const std::string why = run.value(QStringLiteral("error_message")).toString().toStdString();
            state.SkipWithError(why.empty() ? "the run at scale 2 reported nothing" : why.c_str());
            return;
        }
        state.SetIterationTime(run.value(QStringLiteral("cpu_median_ms")).toDouble() / 1e3);
        for (const char *counter :
             {"cpu_median_ms", "wall_median_ms", "caret_on_screen", "dragged_the_mark"}) {
            if (run.contains(QLatin1String(counter)))
                state.counters[counter] = run.value(QLatin1String(counter)).toDouble();
        }
    }
}

// A full-screen window made once and shown again for each sample: what an
// open cannot beat, as the X server maps, exposes and takes the window's
// pixels for each showing.
class ShownAgain
{
public:
    ShownAgain()
    {
        m_widget.setWindowFlags(Qt::FramelessWindowHint);
        m_widget.setGeometry(QGuiApplication::primaryScreen()->geometry());
        m_widget.setAutoFillBackground(true);
    }

    // Shows it and waits for it drawn in the exposed window; ms.
    double show()
    {
        PaintWatch watch(&m_widget);
        watch.needsExpose = true;
        QElapsedTimer t;
        t.start();
        m_widget.show();
        if (!waitFor([&] { return watch.painted; }, 10000))
            return -1;
        bench::syncQt();
        return t.nsecsElapsed() / 1e6;
    }
    void hide()
    {
        m_widget.hide();
        bench::syncQt();
        pause(50);
    }

private:
    QWidget m_widget;
};

// A bare full-screen window made, shown and painted once; ms.
double freshBareWindow()
{
    ShownAgain fresh;
    const double ms = fresh.show();
    fresh.hide();
    return ms;
}

// The child's part of the open benchmarks, in a fresh process at the scale
// its environment sets: the application's launch warm-up waited out, then
// the first open, then rounds of a warm open, the already made window shown
// again, a warm open with nothing decoded ahead and a freshly made window,
// each printed as "<what> <ms>".
int runOpens(Window &w, int rounds)
{
    const auto display = w.stack.overlay.platform->displays().mainDisplay();
    if (!display)
        return 1;
    bool overlayWarm = false;
    QObject::connect(w.stack.overlay.controller.get(), &OverlayController::warmUpFinished,
                     [&overlayWarm] { overlayWarm = true; });
    AppDelegate::warmUp(*w.stack.overlay.controller, w.review.get(), display->id);
    if (!waitFor([&] { return overlayWarm && !w.review->isWarmingUp(); }, 20000)) {
        std::fprintf(stderr, "bench_reviewwindow: the warm-up did not finish\n");
        return 1;
    }
    pause(300);
    const auto print = [](const char *what, double ms) {
        std::printf("%s %.3f\n", what, ms);
        std::fflush(stdout);
    };
    print("first", w.open());
    w.close();
    ShownAgain again;
    (void)again.show(); // made and shown once
    again.hide();
    for (int i = 0; i < rounds; ++i) {
        print("warm", w.open());
        w.close();
        print("again", again.show());
        again.hide();
        // As an open nothing guessed: the picture is read then.
        w.review->releaseDecodedAhead();
        print("unguessed", w.open());
        w.close();
        // As an open of a capture the pointer rested on: decoded ahead, but
        // drawn at the open.
        w.review->releaseDecodedAhead();
        w.review->expectOpen(w.id);
        if (!waitFor([&] { return !w.review->decodedAhead().peek(w.id).isNull(); }, 10000))
            return 1;
        print("hovered", w.open());
        w.close();
        print("fresh", freshBareWindow());
    }
    return 0;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Launches this program afresh five times at `scale` (QT_SCALE_FACTOR), each
// timing its first open and four rounds of the rest; the medians side by
// side, and the two ratios the open is held to.
void opens(benchmark::State &state, int scale)
{
    std::map<QString, std::vector<double>> times;
    releaseShared();
    // The screen drawn whole once, as a desktop's background is before any
    // program starts: a fresh Xvfb's first drawing over all of it pays for
    // the server's own pages, which no launch on a desktop in use meets.
    (void)freshBareWindow();
    for (auto _ : state) {
        for (int launch = 0; launch < 5; ++launch) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--opens"), QStringLiteral("4")});
            if (!waitFor([&] { return child.state() == QProcess::NotRunning; }, 600000)) {
                child.kill();
                child.waitForFinished();
                state.SkipWithError("a launch did not finish");
                return;
            }
            const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            for (const QString &line : lines) {
                const QStringList parts = line.split(u' ');
                bool ok = false;
                const double ms = parts.value(1).toDouble(&ok);
                if (parts.size() != 2 || !ok || ms < 0) {
                    state.SkipWithError("a launch did not report its opens");
                    return;
                }
                times[parts[0]].push_back(ms);
            }
        }
        const double warm = median(times[QStringLiteral("warm")]);
        if (warm < 0) {
            state.SkipWithError("no warm open was timed");
            return;
        }
        state.SetIterationTime(warm / 1e3);
    }
    const double first = median(times[QStringLiteral("first")]);
    const double warm = median(times[QStringLiteral("warm")]);
    const double again = median(times[QStringLiteral("again")]);
    state.counters["first_ms"] = first;
    state.counters["warm_ms"] = warm;
    state.counters["unguessed_ms"] = median(times[QStringLiteral("unguessed")]);
    state.counters["hovered_ms"] = median(times[QStringLiteral("hovered")]);
    state.counters["shown_again_ms"] = again;
    state.counters["fresh_window_ms"] = median(times[QStringLiteral("fresh")]);
    state.counters["warm_over_shown_again"] = warm / again;
    state.counters["first_over_warm"] = first / warm;
}

void open_scale1(benchmark::State &state)
{
    opens(state, 1);
}

void open_scale2(benchmark::State &state)
{
    opens(state, 2);
}

} // namespace

BENCHMARK(keystroke_zoom1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(keystroke_zoom16)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(dragStep_rectangle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(dragStep_picture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK_CAPTURE(atScaleTwo, keystroke_zoom1, "keystroke_zoom1")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(atScaleTwo, keystroke_zoom16, "keystroke_zoom16")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(atScaleTwo, dragStep_rectangle, "dragStep_rectangle")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(atScaleTwo, dragStep_picture, "dragStep_picture")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(open_scale1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(open_scale2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    if (!bench::useXDisplay("bench_reviewwindow"))
        return 1;
    const bool opensOnly = argc > 2 && std::strcmp(argv[1], "--opens") == 0;
    QApplication app(argc, argv);
    static_cast<void>(bench::capture());
    static_cast<void>(bench::picture());
    if (opensOnly) {
        auto platform = bench::openX11("bench_reviewwindow");
        if (!platform)
            return 1;
        auto window = std::make_unique<Window>(std::move(platform));
        const int result = runOpens(*window, std::max(1, std::atoi(argv[2])));
        window.reset();
        return result;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    releaseShared();
    return 0;
}
