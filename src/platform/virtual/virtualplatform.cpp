/*
 * Implements the in-memory desktop the tests run on. The displays keep one picture per display,
 * already fitted to its pixel size; the screen grabber reads those pictures and waits on the
 * virtual clock when a freeze has a delay. The workspace answers from values a test has set and
 * records what it was asked, though its login item can go through a real entry file. The
 * platform's constructor builds the services in an order that lets later ones refer to earlier
 * ones.
 */
#include "platform/virtual/virtualplatform.h"

#include "platform/loginitem.h"

#include <QPainter>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>

// ---- displays

QList<PlatformDisplay> VirtualDisplays::displays() const
{
    QList<PlatformDisplay> list = m_displays;
    // Moves the main display to the front and leaves the others in their order: A, B (main), C
    // becomes B, A, C.
    std::stable_partition(list.begin(), list.end(), [](const PlatformDisplay &d) { return d.isMain; });
    return list;
}

void VirtualDisplays::setDisplays(const QList<PlatformDisplay> &displays)
{
    QHash<std::uint32_t, QImage> kept;
    for (const PlatformDisplay &d : displays) {
        if (m_contents.contains(d.id))
            kept.insert(d.id, m_contents.value(d.id));
    }
    // Must come before setList, which reads the old pictures from here; those of displays that are
    // gone are dropped with the old table.
    m_contents = kept;
    setList(displays);
}

namespace {

QSize pixelSize(const PlatformDisplay &d)
{
    // Rounds to the nearest pixel, halves upward: 1707 × 1067 at scale 1.5 is 2560.5 × 1600.5, so
    // 2561 × 1601.
    return {int(std::lround(d.frame.width() * d.scale)),
            int(std::lround(d.frame.height() * d.scale))};
}

// Device pixels of the display's size; none at all means black.
QImage fitted(const PlatformDisplay &d, const QImage &contents)
{
    const QSize size = pixelSize(d);
    QImage image;
    if (contents.isNull()) {
        image = QImage(size, QImage::Format_RGB32);
        image.fill(Qt::black);
    } else {
        image = contents.convertToFormat(QImage::Format_RGB32);
        // Both sizes are in device pixels, whatever ratio the picture carries. A picture of other
        // proportions is stretched, not cropped.
        if (image.size() != size)
            image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    image.setDevicePixelRatio(d.scale);
    return image;
}

} // namespace

void VirtualDisplays::addDisplay(const PlatformDisplay &display, const QImage &contents)
{
    QList<PlatformDisplay> list = m_displays;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const PlatformDisplay &d) { return d.id == display.id; });
    // Replacing in place keeps the display's position in the list.
    if (it != list.end())
        *it = display;
    else
        list.append(display);
    if (!contents.isNull())
        m_contents.insert(display.id, contents);
    setList(list);
}

void VirtualDisplays::removeDisplay(std::uint32_t id)
{
    QList<PlatformDisplay> list = m_displays;
    list.removeIf([id](const PlatformDisplay &d) { return d.id == id; });
    m_contents.remove(id);
    setList(list);
}

void VirtualDisplays::setContents(std::uint32_t id, const QImage &contents)
{
    // A picture for an unknown id is dropped. No change is announced, since the list itself stays
    // as it was.
    if (const auto d = display(id))
        m_contents.insert(id, fitted(*d, contents));
}

QImage VirtualDisplays::contents(std::uint32_t id) const
{
    return m_contents.value(id);
}

void VirtualDisplays::setList(QList<PlatformDisplay> list)
{
    // Runs even when the list turns out equal, because the stored pictures must match their
    // display's size and scale; an id without a picture gets a black one here.
    for (const PlatformDisplay &d : list)
        m_contents.insert(d.id, fitted(d, m_contents.value(d.id)));
    if (list == m_displays)
        return;
    // Stored before the signal, so that handlers asking for displays() get the new list.
    m_displays = std::move(list);
    Q_EMIT displaysChanged();
}

// ---- screen grabs

VirtualScreenGrabber::VirtualScreenGrabber(VirtualClock &clock, VirtualDisplays &displays)
    : m_clock(clock)
    , m_displays(displays)
{
}

void VirtualScreenGrabber::setFreezeDelay(std::uint32_t displayId, Duration delay)
{
    m_freezeDelays.insert(displayId, delay);
}

void VirtualScreenGrabber::setFreezeFailure(std::uint32_t displayId,
                                            std::optional<GrabFailure> failure)
{
    if (failure)
        m_freezeFailures.insert(displayId, *failure);
    else
        m_freezeFailures.remove(displayId);
}

QCoro::Task<GrabResult> VirtualScreenGrabber::freezeDisplay(std::uint32_t displayId)
{
    ++m_freezeCounts[displayId];
    // What the screen shows when the freeze starts, as a real grab would.
    const QImage image = m_displays.contents(displayId);
    // Failure and delay are read before the wait, like the picture: changing them during a freeze
    // affects only later ones.
    const std::optional<GrabFailure> failure = m_freezeFailures.contains(displayId)
        ? std::optional(m_freezeFailures.value(displayId))
        : std::nullopt;
    const Duration delay = m_freezeDelays.value(displayId, Duration::zero());
    if (delay > Duration::zero()) {
        // When the platform goes first, its clock resumes this with false.
        const bool ran = co_await m_clock.delay(delay);
        // Uses nothing of `this`, which may be gone by now.
        if (!ran)
            co_return Failure(GrabFailure{GrabError::Failed, QStringLiteral("clock stopped")});
    }
    // The clock still runs, so the platform (and `this`) does too.
    if (!m_displays.display(displayId))
        co_return Failure(GrabFailure{GrabError::DisplayNotFound, {}});
    // Comes after the display check, so a display removed during the wait gives DisplayNotFound
    // even when another failure was set for it.
    if (failure)
        co_return Failure(*failure);
    co_return image;
}

QCoro::Task<GrabResult> VirtualScreenGrabber::grabArea(Rect global, double scale)
{
    ++m_grabCount;
    if (m_grabFailure)
        co_return Failure(*m_grabFailure);
    const Rect area = global.standardized();
    // Widens the area to whole device pixels. At scale 2, x from 10.25 to 15.75 is 20.5 to 31.5,
    // which becomes 20 to 32: 12 pixels.
    const double x0 = std::floor(area.minX() * scale);
    const double y0 = std::floor(area.minY() * scale);
    const double x1 = std::ceil(area.maxX() * scale);
    const double y1 = std::ceil(area.maxY() * scale);
    // Written as !(scale > 0) so that a NaN scale is refused as well as zero and negative ones.
    // The check precedes the conversions to int below.
    if (area.isNull() || !area.isFinite() || !(scale > 0) || x1 - x0 < 1 || y1 - y0 < 1)
        co_return Failure(GrabFailure{GrabError::EmptyArea, {}});

    QImage out(int(x1 - x0), int(y1 - y0), QImage::Format_RGB32);
    out.fill(Qt::black);
    {
        QPainter p(&out);
        // The widened area back in logical units, so that edge pixels are filled whole: pixels 20
        // to 32 at scale 2 are 10 to 16 here.
        const Rect pixelArea(x0 / scale, y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale);
        for (const PlatformDisplay &d : m_displays.displays()) {
            const Rect part = pixelArea.intersected(d.frame);
            if (part.isEmpty())
                continue;
            const QRectF target((part.minX() - pixelArea.minX()) * scale,
                                (part.minY() - pixelArea.minY()) * scale, part.width() * scale,
                                part.height() * scale);
            // The target is in pixels of the result, the source in pixels of this display, so
            // displays of different scales can share one image. For a display at x 1920 with scale
            // 2, a part starting at 1930 is read from pixel 20.
            const QRectF source((part.minX() - d.frame.minX()) * d.scale,
                                (part.minY() - d.frame.minY()) * d.scale, part.width() * d.scale,
                                part.height() * d.scale);
            QImage contents = m_displays.contents(d.id);
            // Makes the picture's coordinates plain device pixels, as `source` has them; the
            // stored picture keeps its own ratio.
            contents.setDevicePixelRatio(1);
            p.drawImage(target, contents, source);
        }
    }
    // Set only after painting, since a painter scales its coordinates by the ratio of the image it
    // draws on. The block above has ended the painter by then.
    out.setDevicePixelRatio(scale);
    co_return out;
}

// ---- input, permission, workspace

void VirtualInputState::movePointer(Point global)
{
    m_pointer = global;
    m_moves.append(global);
}

void VirtualPermission::requestScreenRecording()
{
    ++m_requests;
    if (m_grantsOnRequest)
        m_granted = true;
}

bool VirtualWorkspace::openUrl(const QUrl &url)
{
    m_opened.append(url);
    return m_opens;
}

void VirtualWorkspace::revealInFileManager(const QStringList &paths, std::function<void(bool shown)> done)
{
    m_revealed.append(paths);
    done(m_opens);
}

bool VirtualWorkspace::isLoginItemEnabled() const
{
    // A status set by the test wins over both the entry file and the flag in memory.
    if (m_loginStatus)
        return *m_loginStatus;
    return m_loginEntryPath.isEmpty() ? m_loginRegistered : LoginItem::isEnabled(m_loginEntryPath);
}

Result<void, QString> VirtualWorkspace::registerLoginItem(const QString &executable)
{
    // Recorded before the refusal is looked at, so refused calls appear in loginItemCalls() too.
    m_loginCalls.append(LoginItemCall{true, executable});
    if (m_loginRefusal)
        return Failure(*m_loginRefusal);
    if (!m_loginEntryPath.isEmpty())
        return LoginItem::enable(m_loginEntryPath, executable);
    m_loginRegistered = true;
    return {};
}

Result<void, QString> VirtualWorkspace::unregisterLoginItem()
{
    m_loginCalls.append(LoginItemCall{false, {}});
    if (m_loginRefusal)
        return Failure(*m_loginRefusal);
    if (!m_loginEntryPath.isEmpty())
        return LoginItem::disable(m_loginEntryPath);
    m_loginRegistered = false;
    return {};
}

std::optional<std::int64_t> VirtualWorkspace::freeDiskSpace(const QString &path) const
{
    m_freeQueries.append(path);
    return m_free;
}

// ---- the platform

VirtualPlatform::VirtualPlatform()
{
    // Kept as locals of their own types first, because the members are pointers to the base
    // classes and the grabber needs the virtual ones. Moving the pointers afterwards leaves the
    // objects where they are, so the grabber's references stay good.
    auto clock = std::make_unique<VirtualClock>();
    auto displays = std::make_unique<VirtualDisplays>();
    m_screenGrabber = std::make_unique<VirtualScreenGrabber>(*clock, *displays);
    m_clock = std::move(clock);
    m_displays = std::move(displays);
    m_windowList = std::make_unique<VirtualWindowList>();
    m_input = std::make_unique<VirtualInputState>();
    m_permission = std::make_unique<VirtualPermission>();
    m_workspace = std::make_unique<VirtualWorkspace>();
    // Needs m_windowList filled already, since virtualWindowList() dereferences it.
    m_windowCapture = std::make_unique<VirtualWindowCapture>(virtualWindowList());
    m_windowFrames = std::make_unique<VirtualWindowFrames>(*m_displays);
}

VirtualPlatform::~VirtualPlatform() = default;

// The cast here and in the accessors below holds because the constructor puts exactly these types
// into the members; a service of another type there would break it without an error.
VirtualWindowFrames &VirtualPlatform::virtualWindowFrames() const
{
    return static_cast<VirtualWindowFrames &>(windowFrames());
}

VirtualClock &VirtualPlatform::virtualClock() const
{
    return static_cast<VirtualClock &>(clock());
}

VirtualDisplays &VirtualPlatform::virtualDisplays() const
{
    return static_cast<VirtualDisplays &>(displays());
}

VirtualScreenGrabber &VirtualPlatform::virtualScreenGrabber() const
{
    return static_cast<VirtualScreenGrabber &>(screenGrabber());
}

VirtualWindowList &VirtualPlatform::virtualWindowList() const
{
    return static_cast<VirtualWindowList &>(windowList());
}

VirtualInputState &VirtualPlatform::virtualInput() const
{
    return static_cast<VirtualInputState &>(input());
}

VirtualPermission &VirtualPlatform::virtualPermission() const
{
    return static_cast<VirtualPermission &>(permission());
}

VirtualWorkspace &VirtualPlatform::virtualWorkspace() const
{
    return static_cast<VirtualWorkspace &>(workspace());
}

VirtualWindowCapture &VirtualPlatform::virtualWindowCapture() const
{
    return static_cast<VirtualWindowCapture &>(windowCapture());
}

void VirtualWorkspace::setActiveWindow(std::optional<ActiveWindow> w)
{
    // Compared before the assignment and announced after it: handlers read the new window, and
    // setting the same one again stays silent.
    const bool changed = w != m_active;
    m_active = w;
    if (changed)
        emit activeWindowChanged();
}

void VirtualWorkspace::setExistingWindows(const QSet<std::uint32_t> &numbers)
{
    m_existing.clear();
    // No process on record means that activateWindow accepts the number with any process.
    for (const std::uint32_t number : numbers)
        m_existing.insert(number, std::nullopt);
}

bool VirtualWorkspace::activateWindow(const ActiveWindow &window)
{
    const auto it = m_existing.constFind(window.number);
    // Refuses a window that is gone, or whose recorded process is not the one asked for, as when
    // its number has passed to another program. A refusal records nothing and leaves the active
    // window alone.
    if (it == m_existing.constEnd() || (*it && !sameProcess(window.pid, **it)))
        return false;
    m_activations.append(window.number);
    // Takes the recorded process when there is one, otherwise the caller's.
    setActiveWindow(ActiveWindow{window.number, it->value_or(window.pid)});
    return true;
}
