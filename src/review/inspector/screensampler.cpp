/*
 * Lets the user pick one pixel's colour from still pictures of the displays. A coroutine freezes
 * the displays one after another, then covers each captured one with a window showing its picture.
 * Mouse and key events in these windows end in the session they share, which closes them all and
 * hands the caller the answer. The windows hold the session by shared pointer while the session
 * only watches them, so neither keeps the other alive in a cycle.
 */
#include "review/inspector/screensampler.h"

#include "platform/displays.h"
#include "platform/platform.h"
#include "platform/screengrabber.h"
#include "ui/theme.h"

#include <QCoroTask>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <memory>

namespace {

constexpr int loupeCells = 9;    // pixels across the loupe
constexpr int loupeCell = 10;    // points per pixel in the loupe

struct Session;

// One display's frozen picture, over everything and holding the keyboard.
class SampleWindow : public QWidget
{
public:
    SampleWindow(std::shared_ptr<Session> session, const QImage &image, const Rect &frame)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                                 | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
        , m_session(std::move(session))
        , m_image(image)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, moves arrive only while a button is held and the loupe would not
        // follow the pointer.
        setMouseTracking(true);
        setCursor(Qt::CrossCursor);
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(QRectF(frame.origin.x, frame.origin.y, frame.width(), frame.height()).toRect());
    }

    // The pixel under a point of this window, in device pixels of the picture.
    [[nodiscard]] QPoint pixelAt(QPointF at) const
    {
        // The scale comes from the two sizes, not from a device pixel ratio. A 3840-pixel picture
        // in a 1920-point window gives 2, so x = 100.6 falls on pixel 201; x = 1920 would give
        // 3840 and is clamped to 3839.
        const qreal sx = width() > 0 ? qreal(m_image.width()) / width() : 1;
        const qreal sy = height() > 0 ? qreal(m_image.height()) / height() : 1;
        return {std::clamp(int(std::floor(at.x() * sx)), 0, std::max(0, m_image.width() - 1)),
                std::clamp(int(std::floor(at.y() * sy)), 0, std::max(0, m_image.height() - 1))};
    }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *e) override
    {
        m_pointer = e->position();
        update();
    }
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    std::shared_ptr<Session> m_session;
    QImage m_image;
    // Empty until the pointer first moves over this window; no loupe is drawn before that.
    std::optional<QPointF> m_pointer;
};

// The windows of one pick and its one answer.
struct Session
{
    std::function<void(std::optional<quint32>)> done;
    QList<QPointer<SampleWindow>> windows;

    void finish(std::optional<quint32> value)
    {
        // Taken out first, so a repeated or nested call finds no callback and the caller is
        // answered at most once.
        auto answer = std::exchange(done, {});
        for (const QPointer<SampleWindow> &w : std::as_const(windows))
            if (w)
                w->close();
        windows.clear();
        if (answer)
            answer(value);
    }
};

void SampleWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(QRectF(rect()), m_image);
    if (!m_pointer)
        return;
    // The loupe: the pixels around the pointer, enlarged, the middle one framed.
    const QPoint centre = pixelAt(*m_pointer);
    // Near an edge this reaches outside the picture; QImage::copy fills that part with zero
    // pixels, so the pointer's pixel stays in the middle cell.
    const QRect source(centre.x() - loupeCells / 2, centre.y() - loupeCells / 2, loupeCells, loupeCells);
    const qreal extent = loupeCells * loupeCell;
    QRectF loupe(m_pointer->x() + 16, m_pointer->y() + 16, extent, extent);
    // The 90-point loupe flips to the pointer's other side when it would leave the window: at x =
    // 1900 of 1920 it would end at 2006, so it spans 1794 to 1884 instead.
    if (loupe.right() > width())
        loupe.moveRight(m_pointer->x() - 16);
    if (loupe.bottom() > height())
        loupe.moveBottom(m_pointer->y() - 16);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath round;
    round.addEllipse(loupe);
    p.save();
    p.setClipPath(round);
    p.fillRect(loupe, Qt::black);
    p.drawImage(loupe, m_image.copy(source));
    p.restore();
    p.setPen(QPen(Theme::foreground(), 2));
    p.drawEllipse(loupe);
    p.setPen(QPen(Theme::foreground(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(loupe.center() - QPointF(loupeCell / 2.0, loupeCell / 2.0), QSizeF(loupeCell, loupeCell)));
}

void SampleWindow::mousePressEvent(QMouseEvent *e)
{
    // A reference of its own keeps the session alive through finish, whatever closing the windows
    // releases.
    const std::shared_ptr<Session> session = m_session;
    if (e->button() == Qt::LeftButton) {
        const QPoint pixel = pixelAt(e->position());
        // QRgb carries alpha in its top byte; the mask leaves 0xRRGGBB.
        session->finish(m_image.pixel(pixel) & 0xFFFFFF);
    } else if (e->button() == Qt::RightButton) {
        session->finish(std::nullopt);
    }
}

void SampleWindow::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        const std::shared_ptr<Session> session = m_session;
        session->finish(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(e);
}

// The session is taken by value because the coroutine outlives its caller's frame. The platform is
// a plain reference and has to live until the last grab is done.
QCoro::Task<void> freezeAndShow(Platform &platform, QPointer<QWidget> owner, std::shared_ptr<Session> session)
{
    const QList<PlatformDisplay> displays = platform.displays().displays();
    QList<std::pair<QImage, Rect>> frozen;
    for (const PlatformDisplay &display : displays) {
        // All displays are frozen before any window is shown, so no picture can contain a sample
        // window. A display whose grab fails just gets no window.
        GrabResult grab = co_await platform.screenGrabber().freezeDisplay(display.id);
        if (grab.ok())
            frozen.append({*grab, display.frame});
    }
    // The owner may have been destroyed while the grabs were awaited. The caller is still
    // answered, with no colour.
    if (!owner || frozen.isEmpty()) {
        session->finish(std::nullopt);
        co_return;
    }
    for (const auto &[image, frame] : std::as_const(frozen)) {
        auto *window = new SampleWindow(session, image, frame);
        session->windows.append(window);
        window->show();
    }
    // The keyboard goes to the window under the pointer's display, else the first.
    SampleWindow *first = session->windows.first();
    first->activateWindow();
    first->raise();
    first->setFocus(Qt::OtherFocusReason);
    // The windows bypass the window manager, which therefore may not give them focus; the grab
    // brings Esc here regardless.
    first->grabKeyboard();
}

} // namespace

namespace ScreenSampler {

void pick(Platform &platform, QWidget *owner, std::function<void(std::optional<quint32>)> done)
{
    auto session = std::make_shared<Session>();
    session->done = std::move(done);
    // QCoro starts a task at once and lets it run on after the returned object is dropped. With no
    // displays, the callback runs before pick returns.
    freezeAndShow(platform, QPointer<QWidget>(owner), session);
}

} // namespace ScreenSampler
