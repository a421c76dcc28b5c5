// The tray's first paint after it is asked to show: the thumbnails it shows
// are being made before its window maps, what is made by the paint is drawn
// in it, and what comes after repaints only the pictures that changed.
#include "../controller/exportfixture.h"

#include "app/animations.h"
#include "tray/panel/trayhostingview.h"
#include "tray/panel/traypanel.h"
#include "tray/views/capturecell.h"
#include "tray/views/trayscene.h"
#include "support/spinuntil.h"

#include <QPainter>
#include <QCoreApplication>
#include <QPaintEvent>
#include <QRegion>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace exportfixture;
using namespace std::chrono_literals;

namespace {

// Holds the tray's thumbnail jobs on their workers until opened; counts the
// jobs that made their picture. Shared with the jobs, which may outlive the
// test by a moment.
struct JobGate
{
    std::mutex mutex;
    std::condition_variable opened;
    bool held = false;
    int made = 0;

    void hold()
    {
        std::lock_guard lock(mutex);
        held = true;
    }
    void open()
    {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        opened.notify_all();
    }
    int madeCount()
    {
        std::lock_guard lock(mutex);
        return made;
    }
    std::optional<QImage> make(const ThumbnailInputs &in)
    {
        {
            std::unique_lock lock(mutex);
            opened.wait(lock, [this] { return !held; });
        }
        std::optional<QImage> image = makeThumbnail(in);
        std::lock_guard lock(mutex);
        ++made;
        return image;
    }
};

// What the tray's view paints: every paint's region, and what the first
// paint draws for the capture thumbnails (each element's own painter as the
// paint finds it, drawn alone).
class PaintWatch : public QObject
{
public:
    PaintWatch(TrayScene &view, QList<QUuid> captures) : m_view(view), m_captures(std::move(captures))
    {
        view.installEventFilter(this);
    }

    QList<QRegion> regions;
    std::optional<QList<QColor>> firstPaint; // the middle of each thumbnail

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched != &m_view || e->type() != QEvent::Paint)
            return false;
        regions.append(static_cast<QPaintEvent *>(e)->region());
        if (firstPaint)
            return false;
        QList<QColor> colours;
        for (const QUuid &id : std::as_const(m_captures)) {
            const TrayElement *thumb = m_view.element(thumbKey(id));
            if (!thumb || !thumb->paint) {
                colours.append(QColor());
                continue;
            }
            QImage alone(thumb->frame.size().toSize(), QImage::Format_ARGB32_Premultiplied);
            alone.fill(Qt::transparent);
            QPainter p(&alone);
            p.translate(-thumb->frame.topLeft());
            thumb->paint(p, TrayPaintState{thumb->frame});
            p.end();
            colours.append(alone.pixelColor(alone.rect().center()));
        }
        firstPaint = colours;
        return false;
    }

public:
    static QString thumbKey(const QUuid &id) { return CaptureCell::key(id) + QStringLiteral("/thumb"); }

private:
    TrayScene &m_view;
    QList<QUuid> m_captures;
};

// The view drawn whole as it stands.
QImage rendered(QWidget &view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, {}, {}, QWidget::RenderFlags());
    return image;
}

// Where two pictures of the same size differ.
QRegion differences(const QImage &a, const QImage &b)
{
    QRegion out;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                out += QRect(x, y, 1, 1);
    return out;
}

// Three captures of their own colours in the current batch of a tray at the
// right edge, not yet shown; their thumbnails made through the gate.
class FirstPaint : public ExportTest
{
protected:
    FirstPaint()
    {
        setAnimationsEnabled(false);
        for (const QColor &c : {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::yellow)})
            captures.append(file(1, CaptureDestination::batch(false), localTime(), c));
        tray().thumbnailMaker = [gate = gate](const ThumbnailInputs &in) { return gate->make(in); };
    }
    ~FirstPaint() override
    {
        gate->open();
        setAnimationsEnabled(true);
    }

    TrayPanel &panel() { return tray().panel(); }
    [[nodiscard]] TrayScene *view() { return panel().hosting().scene(); }
    // Waits, without the event loop, until every job has made its picture
    // and is done on its worker.
    void waitForJobsDone(int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while ((gate->madeCount() < count || tray().thumbnailsWaitingToLand() < count)
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(gate->madeCount(), count);
        ASSERT_EQ(tray().thumbnailsWaitingToLand(), count);
    }

    std::shared_ptr<JobGate> gate = std::make_shared<JobGate>();
    QList<QUuid> captures;
};

} // namespace

TEST_F(FirstPaint, TheThumbnailsInViewAreBeingMadeBeforeTheWindowMapsAndAreDrawnInItsFirstPaint)
{
    PaintWatch watch(*view(), captures);
    // Held until counted: a job done by the time the window is exposed (at
    // once here, off screen) is stored before it paints.
    gate->hold();
    tray().toggle(); // as the show-tray shortcut does
    // Asked for while the window manager answers the map, not after it.
    EXPECT_EQ(tray().thumbnailJobsRunning(), int(captures.size()));
    gate->open();
    waitForJobsDone(int(captures.size()));

    ASSERT_TRUE(testsupport::spinUntil([&] { return watch.firstPaint.has_value(); }));
    const QList<QColor> colours{Qt::red, Qt::blue, Qt::yellow};
    for (int i = 0; i < captures.size(); ++i)
        EXPECT_EQ(watch.firstPaint->value(i), colours[i]) << "thumbnail " << i << " is not in the first paint";
    EXPECT_EQ(watch.regions.size(), 1) << "painted again for what was ready at the first paint";
}

TEST_F(FirstPaint, AThumbnailThatComesAfterTheFirstPaintRepaintsOnlyWhereItsPictureChanged)
{
    gate->hold();
    PaintWatch watch(*view(), captures);
    tray().toggle();
    ASSERT_TRUE(testsupport::spinUntil([&] { return watch.firstPaint.has_value(); }));
    ASSERT_TRUE(tray().thumbnails().isEmpty());
    QCoreApplication::processEvents(); // what the first paint set going
    const QImage before = rendered(*view());
    watch.regions.clear();

    gate->open();
    ASSERT_TRUE(testsupport::spinUntil([&] { return tray().thumbnails().size() == captures.size(); }));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !watch.regions.isEmpty(); }));
    QCoreApplication::processEvents();

    QRegion painted;
    for (const QRegion &r : std::as_const(watch.regions))
        painted += r;
    QRegion pictures;
    for (const QUuid &id : std::as_const(captures)) {
        const std::optional<QRectF> f = view()->shownFrame(PaintWatch::thumbKey(id));
        ASSERT_TRUE(f);
        pictures += f->toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    EXPECT_TRUE(painted.subtracted(pictures).isEmpty()) << "a repaint reached beyond the pictures";
    // Everything that looks different now was painted again.
    const QImage after = rendered(*view());
    const QRegion changed = differences(before, after);
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_TRUE(changed.subtracted(painted).isEmpty()) << "a change was left unpainted";
}
