/*
 * Surrounds the measured application with an X11 desktop and reads back what the X server and
 * /proc tell about it. Desktop runs the helper programs as child processes and shows a plain
 * window on its own xcb connection, while TrayWindow looks the application's window up by title on
 * another one. trayDrawnAfter polls that window's pixel digests and gives its answer on the
 * caller's timer, such as the one pressShowTray returns. Requests to the server are buffered, so
 * the code flushes or waits for a reply where later steps count on them.
 */
#include "benchdesktop.h"

#include "benchsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace bench {

namespace {

// Where a window stands on the screen, in the root's pixels; empty when the
// server cannot say.
QRect rectOnRoot(xcb_connection_t *c, xcb_window_t root, xcb_window_t window)
{
    // Geometry gives a position relative to the parent, which may be a window manager's frame, so
    // the origin is translated to the root and only the size is taken from here. A failed request
    // yields a null reply.
    auto *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    auto *t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
    QRect r;
    if (g && t)
        r = QRect(t->dst_x, t->dst_y, g->width, g->height);
    std::free(g);
    std::free(t);
    return r;
}

} // namespace

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5. The empty case comes first
    // because the index size / 2 - 1 would wrap round.
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

LaunchOptions takeLaunchOptions(int &argc, char **argv)
{
    LaunchOptions options;
    // Arguments that are kept move down over those taken, starting after the program's name: "prog
    // --quiet=5 --x" becomes "prog --x" with argc 2.
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--launches=", 11) == 0)
            options.launches = std::max(1, std::atoi(argv[i] + 11));
        else if (std::strncmp(argv[i], "--quiet=", 8) == 0)
            options.quietSeconds = std::clamp(std::atoi(argv[i] + 8), 1, 3600);
        else
            argv[out++] = argv[i];
    }
    argc = out;
    return options;
}

double statusMB(qint64 pid, const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line "VmRSS:   20480 kB" is cut to "20480" and gives 20. The colon belongs to the match,
    // so a key cannot match a longer name that begins with it.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

Desktop::Desktop(bool compositor)
    : m_c(xcb_connect(nullptr, nullptr)), m_s(xcb_setup_roots_iterator(xcb_get_setup(m_c)).data)
{
    start(m_windowManager, "openbox", {});
    // Without openbox the process never runs, and the ten seconds are not spent.
    if (m_windowManager.state() != QProcess::NotRunning)
        waitFor([&] { return hasWindowManager(); }, 10000);
    start(m_trayHost, "trayer", {QStringLiteral("--edge"), QStringLiteral("bottom")});
    if (compositor)
        useCompositor("xcompmgr");
    // Off the screen's centre, where benchmarks look for the overlay's dimming.
    m_window = xcb_generate_id(m_c);
    const std::uint32_t values[] = {0x3366CC};
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, m_s->root, 200, 200, 900, 600, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, m_s->root_visual, XCB_CW_BACK_PIXEL, values);
    // WM_CLASS holds two strings, each with its terminating nul: 14 bytes here. sizeof counts 15
    // with the literal's own nul, hence the minus one.
    const char wmClass[] = "editor\0Editor\0";
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof wmClass - 1, wmClass);
    // Placed where it asks, as a user placed it (USPosition, USSize): left
    // to itself, openbox puts it wherever the windows already there leave room.
    std::uint32_t hints[18]{};
    hints[0] = 1 | 2;
    hints[1] = 200;
    hints[2] = 200;
    hints[3] = 900;
    hints[4] = 600;
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        18, hints);
    // The properties are set before this request because a window manager reads them when it takes
    // the window over.
    xcb_map_window(m_c, m_window);
    xcb_flush(m_c);
    // The server refuses the focus to a window that is not viewable yet, so the mapping gets time
    // before use().
    pause(300);
    use();
}

Desktop::~Desktop()
{
    stopCompositor();
    xcb_destroy_window(m_c, m_window);
    xcb_disconnect(m_c);
    for (QProcess *p : {&m_trayHost, &m_windowManager}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(3000))
            p->kill();
        // Collects a process that had to be killed; one that has already ended makes this return
        // at once.
        p->waitForFinished(3000);
    }
}

void Desktop::use()
{
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = m_window;
    e.type = atom("_NET_ACTIVE_WINDOW");
    e.data.data32[0] = 2; // from a pager or a user's action
    e.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the root with these masks, the message reaches the window manager, which is the
    // client that selects them there.
    xcb_send_event(m_c, false, m_s->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&e));
    if (!hasWindowManager())
        xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
    // The reply comes only after the server has handled the requests before it, and asking for it
    // also flushes them. The window manager may still be acting on the message.
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

QRect Desktop::windowFrame()
{
    return rectOnRoot(m_c, m_s->root, m_window);
}

bool Desktop::useCompositor(const char *program, const QStringList &arguments)
{
    stopCompositor();
    if (!program)
        return true;
    start(m_compositor, program, arguments);
    if (m_compositor.state() == QProcess::NotRunning)
        return false;
    const xcb_atom_t cm = atom("_NET_WM_CM_S0");
    // A started program takes the selection some time later, so its owner is polled.
    const bool owned = waitFor(
        [&] {
            auto *r = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, cm), nullptr);
            const bool has = r && r->owner != XCB_NONE;
            std::free(r);
            return has;
        },
        10000);
    pause(500); // its first full drawing
    return owned;
}

void Desktop::stopCompositor()
{
    // With none running this returns before the pause, so useCompositor() and the destructor can
    // call it freely.
    if (m_compositor.state() == QProcess::NotRunning)
        return;
    m_compositor.terminate();
    if (!m_compositor.waitForFinished(3000))
        m_compositor.kill();
    m_compositor.waitForFinished(3000);
    pause(300);
}

void Desktop::start(QProcess &p, const char *program, const QStringList &args)
{
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
    // A missing program leaves the process in NotRunning, which the callers check instead of a
    // return value.
    if (path.isEmpty())
        return;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(path, args);
    p.waitForStarted(5000);
}

xcb_atom_t Desktop::atom(const char *name)
{
    auto *r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
}

bool Desktop::hasWindowManager()
{
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    auto *r = xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, m_s->root, check, XCB_ATOM_WINDOW, 0, 1),
                                     nullptr);
    // Four bytes are one window id. A property that is absent or of another type comes back with
    // no value.
    const bool found = r && xcb_get_property_value_length(r) == 4;
    std::free(r);
    return found;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

TrayWindow::TrayWindow(QByteArray title)
    : m_title(std::move(title))
    , m_c(xcb_connect(nullptr, nullptr))
    , m_s(xcb_setup_roots_iterator(xcb_get_setup(m_c)).data)
{
}

TrayWindow::~TrayWindow()
{
    xcb_disconnect(m_c);
}

bool TrayWindow::mapped()
{
    // The id is looked up until it is found and then kept; the map state is asked for anew on each
    // call. Depth 2 covers the root's children and their children.
    if (m_window == XCB_NONE)
        m_window = find(m_s->root, 2);
    if (m_window == XCB_NONE)
        return false;
    auto *a = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, m_window), nullptr);
    // Viewable means that the ancestors are mapped too, so a window inside an unmapped frame does
    // not count.
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return viewable;
}

QRect TrayWindow::frame()
{
    if (!mapped())
        return {};
    return rectOnRoot(m_c, m_s->root, m_window);
}

std::optional<std::size_t> TrayWindow::pixels()
{
    const QRect r = frame();
    if (r.isEmpty())
        return std::nullopt;
    auto *image = xcb_get_image_reply(m_c,
                                      xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, 0, 0,
                                                    std::uint16_t(r.width()), std::uint16_t(r.height()), ~0u),
                                      nullptr);
    // The window can go away between frame() and this request, which then has no image.
    if (!image)
        return std::nullopt;
    const std::size_t digest =
        qHashBits(xcb_get_image_data(image), std::size_t(xcb_get_image_data_length(image)));
    std::free(image);
    return digest;
}

xcb_window_t TrayWindow::find(xcb_window_t parent, int depth)
{
    auto *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, parent), nullptr);
    if (!tree)
        return XCB_NONE;
    xcb_window_t found = XCB_NONE;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    // All children on this level are compared before the next loop goes deeper, so a match nearer
    // the root wins.
    for (int i = 0; i < count && found == XCB_NONE; ++i) {
        auto *name = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 64), nullptr);
        if (name && QByteArray(static_cast<const char *>(xcb_get_property_value(name)),
                               xcb_get_property_value_length(name))
                        == m_title)
            found = children[i];
        std::free(name);
    }
    for (int i = 0; i < count && found == XCB_NONE && depth > 1; ++i)
        found = find(children[i], depth - 1);
    // The children array lies inside this reply, so it is freed only after both loops.
    std::free(tree);
    return found;
}

QElapsedTimer pressShowTray(XInput &input)
{
    constexpr xcb_keysym_t alt = 0xffe9, t = 0x74;
    for (const xcb_keysym_t k : {XInput::control, alt, XInput::shift})
        input.key(k, true);
    // The modifiers have reached the server before the timer starts, so their sending is not
    // measured.
    input.sync();
    QElapsedTimer sent;
    sent.start();
    input.key(t, true);
    for (const xcb_keysym_t k : {t, XInput::shift, alt, XInput::control})
        input.key(k, false);
    input.sync();
    return sent;
}

bool thumbnailsIdle(const AppProcess &app)
{
    return app.log().count("thumbnails being made") == app.log().count("thumbnails made:");
}

std::optional<double> trayDrawnAfter(const AppProcess &app, TrayWindow &tray, const QElapsedTimer &since, int stillMs)
{
    // With stillMs at 200, a last change at 140 ms and the same digest at 345 ms, the result is
    // 140: the still period is not part of it. A window that stops being viewable counts as a
    // change too and starts the period again.
    std::optional<std::size_t> last;
    double lastChange = 0;
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < 300000) {
        const std::optional<std::size_t> now = tray.pixels();
        const double at = double(since.nsecsElapsed()) / 1e6;
        if (now != last) {
            last = now;
            lastChange = at;
        } else if (now && at - lastChange >= stillMs && thumbnailsIdle(app)) {
            return lastChange;
        }
        // The application's log grows through events handled here; without them thumbnailsIdle()
        // would go on comparing old counts.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return std::nullopt;
}

} // namespace bench
