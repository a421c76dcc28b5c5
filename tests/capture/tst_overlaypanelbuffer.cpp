// The overlay panels' drawing buffers at the display scales people use. Qt
// keeps a buffer per window, lets it go at the quiet release and makes a new
// one at the next run; nothing of ours may write into one it has let go. Qt
// reads QT_SCALE_FACTOR once, at start, so each scale runs in a child process
// of this program; under the sanitizers a write into freed memory ends the
// child with a report.

#include "capture/overlaycontroller.h"
#include "capture/overlaylegendpainter.h"
#include "capture/overlaypanel.h"
#include "capture/overlayview.h"

#include "overlayfixture.h"
#include "support/coro.h"
#include "support/e2eprocess.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr char kScaleVariable[] = "TOBRINEL_PANEL_BUFFER_SCALE";

struct PanelScale
{
    const char *name;
    const char *factor;
};

class PanelBufferAtScale : public testing::TestWithParam<PanelScale>
{
};

// A window of another kind as large as the display, shown and painted in a
// colour of its own: on a system without the sanitizers it is what takes
// over memory that a panel's buffer held.
class PaintedWindow : public QWidget
{
public:
    explicit PaintedWindow(const QRect &geometry)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0x20, 0xa0, 0x40)); }
};

double childScale()
{
    return qEnvironmentVariable(kScaleVariable).toDouble();
}

class PanelBufferChild : public OverlayFixture
{
protected:
    PanelBufferChild() : OverlayFixture({{{0, 0, 1280, 800}, childScale() > 0 ? childScale() : 1, Qt::red}}) {}

    OverlayPanel &panel() { return *controller->panels().first(); }

    // A run shown, painted and cancelled; what Qt's buffer for the panel's
    // window held (its paint device is that buffer from a paint until the
    // next resize).
    QImage run()
    {
        controller->begin(CaptureMode::area, std::nullopt, std::nullopt, {});
        advance(1ms);
        EXPECT_TRUE(controller->panelsShown());
        // Every page of the buffer made before the first paint, also when
        // it was made anew after the release.
        EXPECT_TRUE(panel().bufferPrimed());
        QCoreApplication::processEvents();
        QPaintDevice *device = panel().backingStore()->paintDevice();
        const QImage shown = device->devType() == QInternal::Image ? static_cast<const QImage *>(device)->copy()
                                                                     : QImage();
        controller->cancel();
        QCoreApplication::processEvents();
        return shown;
    }
};

} // namespace

// Warmed up, a run, the quiet release, another window shown and painted in
// the memory given back, then a new run: it draws the frozen display in full,
// and nothing writes where it must not.
TEST_P(PanelBufferAtScale, ARunAfterTheReleaseDrawsInFullAndTouchesNothingFreed)
{
    testsupport::ChildProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(GetParam().factor));
    env.insert(QString::fromLatin1(kScaleVariable), QString::fromLatin1(GetParam().factor));
    ASSERT_TRUE(child.startTestProgram(env, QStringLiteral("PanelBufferChild.*")));
    ASSERT_TRUE(child.waitForFinished(300000)) << child.output().toStdString();
    const QByteArray output = child.output();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(child.linesSoFar("panel buffer checked at scale ").size(), 1) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Scales, PanelBufferAtScale,
                         testing::Values(PanelScale{"One", "1"}, PanelScale{"Two", "2"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PanelBufferChild, RunReleaseAnotherWindowRun)
{
    if (childScale() <= 0)
        GTEST_SKIP() << "runs as the child of PanelBufferAtScale";
    ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), childScale());

    testsupport::waitFor(controller->warmUp(1));
    advance(0ms); // the warm-up's own jobs
    ASSERT_EQ(panel().backingStore()->size(), panel().size());
    const QImage first = run();
    ASSERT_EQ(first.size(), panel().size() * childScale());
    // The frozen red display, dimmed.
    const QRgb corner = first.pixel(5, 5);
    EXPECT_GT(qRed(corner), qGreen(corner) + 0x40);
    EXPECT_GT(qRed(corner), qBlue(corner) + 0x40);
    ASSERT_GT(LegendPainter::cachedBytes(), 0) << "the legend's bar is kept between frames";

    advance(controller->quietPeriod());
    ASSERT_EQ(panel().backingStore()->size(), QSize(1, 1)) << "given back";
    EXPECT_EQ(LegendPainter::cachedBytes(), 0) << "the legend's bar pictures are given back too";
    {
        PaintedWindow other(panel().geometry());
        other.show();
        QCoreApplication::processEvents();
        other.repaint();
    }
    // Drawn in full into the new buffer, as before the release; then a warm
    // run the same.
    EXPECT_TRUE(run() == first);
    EXPECT_TRUE(run() == first);
    testsupport::report("panel buffer checked at scale " + qgetenv(kScaleVariable));
}
