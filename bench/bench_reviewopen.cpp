// From the mouse release that confirms a full-screen area with Ctrl held to
// the review window mapped with the capture drawn: the overlay's
// confirmation, the capture filed, the review reading "original.png" and
// drawing it, the backdrop's grab (no compositor on Xvfb), the mapping and
// the first paint. Needs an X display (bench/run starts one of 5120 × 2880).
//
// The clock starts when the application receives the release and stops once
// the canvas has painted in the mapped (exposed) window and the server has
// had what Qt flushed. Besides the whole, each run reports the shares of the
// stretches between: the road up to the review's open, the open up to the
// window's show (reading "original.png", drawing the marks, the backdrop's
// grab), the show up to the exposure (the mapping) and the first paint; and,
// measured after the run on the same file, the review's read alone and
// against a plain QImageReader read.

#include "benchreview.h"

#include "app/appmodel.h"
#include "capture/overlaycontroller.h"
#include "capture/screencapturer.h"
#include "export/imagereading.h"
#include "menubar/copiedmessage.h"
#include "menubar/hudpanel.h"
#include "platform/displays.h"
#include "platform/x11/x11platform.h"
#include "review/canvas/canvasview.h"
#include "review/editor/reviewcontroller.h"
#include "review/editor/traylink.h"
#include "review/window/reviewhudwindow.h"
#include "shell/captureroad.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QWindow>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench::pause;
using bench::waitFor;
using bench::xdotool;

// Milliseconds since the release, at the first release, the review window's
// show, its window's exposure and the canvas's first paint after that.
class Stages : public QObject
{
public:
    explicit Stages(const ReviewController &review) : m_review(review) {}
    QElapsedTimer clock;
    double release = -1, openStart = -1, shown = -1, exposed = -1;
    bool painted = false;

    [[nodiscard]] double now() const { return clock.nsecsElapsed() / 1e6; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonRelease:
            if (release < 0) {
                clock.start();
                release = 0;
            }
            break;
        case QEvent::Show:
            if (release >= 0 && shown < 0 && qobject_cast<ReviewHUDWindow *>(o))
                shown = now();
            break;
        case QEvent::Expose:
            if (shown >= 0 && exposed < 0) {
                auto *window = qobject_cast<QWindow *>(o);
                if (window && window->isExposed() && m_review.window() && window == m_review.window()->windowHandle())
                    exposed = now();
            }
            break;
        case QEvent::Paint:
            // Handled once the filter returns: `painted` is read on the next turn.
            if (exposed >= 0 && qobject_cast<CanvasView *>(o))
                painted = true;
            break;
        default:
            break;
        }
        return false;
    }

private:
    const ReviewController &m_review;
};

struct Setup : bench::RoadStack
{
    using RoadStack::RoadStack;
    std::unique_ptr<bench::ScreenTray> tray;
    std::unique_ptr<ReviewController> review;
    Stages *stages = nullptr;
    std::map<std::string, std::vector<double>> shares;
};
Setup *g = nullptr;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The review's read of the filed original and a plain read, alternated;
// the median of five of each.
std::pair<double, double> reads(const QString &path)
{
    std::vector<double> review, plain;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(ImageReading::read(path));
        review.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        QImageReader reader(path);
        benchmark::DoNotOptimize(reader.read());
        plain.push_back(t.nsecsElapsed() / 1e6);
    }
    return {median(review), median(plain)};
}

void releaseToReviewDrawn(benchmark::State &state)
{
    Setup &s = *g;
    for (auto _ : state) {
        s.road->startCapture(CaptureMode::area);
        if (const QString failed = bench::dragAcrossScreen(*s.overlay.controller); !failed.isEmpty()) {
            state.SkipWithError(qPrintable(failed));
            return;
        }
        if (!xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")})) {
            state.SkipWithError("xdotool failed");
            return;
        }
        pause(100); // the overlay knows Ctrl is down

        Stages stages(*s.review);
        s.stages = &stages;
        qApp->installEventFilter(&stages);
        bench::ButtonRelease up;
        double drawn = -1;
        const bool ok = up.waitUntil([&] {
            if (!stages.painted)
                return false;
            bench::syncQt();
            drawn = stages.now();
            return true;
        });
        qApp->removeEventFilter(&stages);
        s.stages = nullptr;
        up.finish();
        (void)xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")});
        const QUuid id = s.review->captureID().value_or(QUuid());
        if (!ok || stages.openStart < 0 || id.isNull()) {
            state.SkipWithError("the review did not open with the capture drawn");
            return;
        }
        state.SetIterationTime(drawn / 1e3);
        const auto [reviewRead, plainRead] = reads(s.model->store().imageURL(id));
        const std::map<std::string, double> part = {
            {"road_to_open", stages.openStart},
            {"open_to_show", stages.shown - stages.openStart},
            {"mapping", stages.exposed - stages.shown},
            {"first_paint", drawn - stages.exposed},
            {"read", reviewRead},
        };
        for (const auto &[name, ms] : part) {
            state.counters[name + "_ms"] = ms;
            s.shares[name].push_back(ms / drawn);
        }
        state.counters["read_per_plain_read"] = reviewRead / plainRead;
        s.shares["read_per_plain_read"].push_back(reviewRead / plainRead);

        // Closed and the capture gone before the next run; not timed.
        s.review->close();
        waitFor([&] { return !s.review->isReviewOpen() && !s.review->window()->isVisible(); }, 5000);
        QCoro::waitFor(s.model->deleteCaptures({id}));
        pause(100);
    }
}

} // namespace

BENCHMARK(releaseToReviewDrawn)->Apply(bench::thirtyTimedRuns);

int main(int argc, char **argv)
{
    if (!bench::useXDisplay("bench_reviewopen"))
        return 1;
    QApplication app(argc, argv);
    auto platform = bench::openX11("bench_reviewopen");
    if (!platform)
        return 1;
    QTemporaryDir dir;
    Setup setup(std::move(platform), dir.path() + QStringLiteral("/tobrinel"));
    X11Platform &x11 = *setup.overlay.platform;
    setup.tray = std::make_unique<bench::ScreenTray>(x11.displays());
    setup.review = std::make_unique<ReviewController>(*setup.model, *setup.tray);
    setup.review->setCapturer(setup.overlay.capturer.get());
    CaptureRoad &road = *setup.road;
    ReviewController &review = *setup.review;
    road.hooks().openReview = [&review](QUuid capture, const CaptureHandover &handover) {
        Stages *stages = g ? g->stages : nullptr;
        if (stages)
            stages->openStart = stages->now();
        review.open(capture, handover);
    };
    road.hooks().isReviewOpen = [&review] { return review.isReviewOpen(); };
    g = &setup;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto &[name, v] : setup.shares) {
        std::vector<double> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        const bool ratio = name == "read_per_plain_read";
        const double k = ratio ? 1 : 100;
        std::printf("%s%s: median %.2f%s, min %.2f, max %.2f\n", ratio ? "" : "share of ", name.c_str(),
                    k * sorted[sorted.size() / 2], ratio ? " x" : " %", k * sorted.front(), k * sorted.back());
    }
    g = nullptr;
    return 0;
}
