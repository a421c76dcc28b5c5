#include "platform/x11/framefollower.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// An X display that takes connections and closes them at once, before any
// setup reply: a connection that opens and then fails. Listens at
// /tmp/.X11-unix/X<number> for the first free number from 4700.
class RefusingDisplay
{
public:
    RefusingDisplay()
    {
        ::mkdir("/tmp/.X11-unix", 01777);
        for (int n = 4700; n < 4800 && m_listening < 0; ++n) {
            const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(n);
            struct stat st {};
            if (::lstat(path.constData(), &st) == 0)
                continue;
            const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
            if (::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(s, 8) == 0) {
                m_listening = s;
                m_path = path;
                m_name = ":" + QByteArray::number(n);
            } else {
                ::close(s);
            }
        }
        if (m_listening >= 0)
            m_thread = std::thread([this] { serve(); });
    }
    ~RefusingDisplay()
    {
        m_quit = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listening >= 0) {
            ::close(m_listening);
            ::unlink(m_path.constData());
        }
    }

    [[nodiscard]] const QByteArray &name() const { return m_name; }
    [[nodiscard]] int accepted() const { return m_accepted; }

private:
    void serve()
    {
        while (!m_quit) {
            pollfd p{m_listening, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int c = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                ++m_accepted;
                ::close(c);
            }
        }
    }

    int m_listening = -1;
    QByteArray m_path;
    QByteArray m_name;
    std::thread m_thread;
    std::atomic<bool> m_quit = false;
    std::atomic<int> m_accepted = 0;
};

} // namespace

// Each window shown tries the follower's connection again when the last try
// failed; a failed try keeps nothing open, whether no display answered or
// one answered and then closed the connection.
TEST(FrameFollower, AFailedConnectionTriedAgainAtEachWindowKeepsNothingOpen)
{
    RefusingDisplay refusing;
    ASSERT_FALSE(refusing.name().isEmpty()) << "no free display number to listen at";
    for (const QByteArray &display : {QByteArray("not a display"), QByteArray(":4799"), refusing.name()}) {
        SCOPED_TRACE(display.toStdString());
        x11::FrameFollower follower(nullptr, XCB_WINDOW_NONE, display);
        follower.follow(0x200001);
        const int before = openDescriptors();
        for (int i = 0; i < 20; ++i)
            follower.follow(xcb_window_t(0x200002 + i));
        EXPECT_EQ(openDescriptors(), before);
    }
    EXPECT_GE(refusing.accepted(), 21) << "the refusing display was not reached";
}
