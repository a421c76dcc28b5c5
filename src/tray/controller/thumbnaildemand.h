#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

// Which captures' thumbnails the views draw now, and how large: what the
// thumbnail cache keeps. A view (the holder) either lays out in passes, each
// naming everything it draws (the tray's scenes, the hover preview), or adds
// as it paints until it lets go (the save-as list, which paints a few rows at
// a time). Plain bookkeeping on the main thread.
class ThumbnailDemand
{
public:
    using Holder = const QWidget *;
    // What a holder that is hidden draws at the quiet release: let go (a
    // preview, a list), or kept so that it is drawn at once when it shows
    // again (the tray, hidden most of the day).
    enum class WhenHidden { letGo, keep };

    // What the holder asks from here to endPass() is all it draws; until
    // then, what it drew before still counts.
    void beginPass(Holder holder, WhenHidden whenHidden = WhenHidden::letGo);
    void endPass(Holder holder);
    // The holder draws the capture with `side` device pixels on the longer
    // side (the largest of its asks when it draws it more than once).
    void note(Holder holder, const QUuid &capture, int side);
    // The holder draws nothing any more.
    void release(Holder holder);

    // The largest side any holder draws the capture at; 0 when none does.
    [[nodiscard]] int side(const QUuid &capture) const;
    [[nodiscard]] bool isDrawn(const QUuid &capture) const { return side(capture) > 0; }
    // Every capture some holder draws, and those drawn by holders that are
    // on screen (a holder that went away draws nothing).
    [[nodiscard]] QSet<QUuid> drawn() const;
    [[nodiscard]] QSet<QUuid> drawnOnScreen() const;
    // Lets go of every holder that is not on screen, except the hidden ones
    // that keep what they drew.
    void releaseOffScreen();
    // Forgets the captures (they left the tray).
    void forget(const std::function<bool(const QUuid &)> &gone);

private:
    struct Asks
    {
        QPointer<const QWidget> widget; // null once it went away
        QHash<QUuid, int> drawn;
        std::optional<QHash<QUuid, int>> pass; // while a pass runs
        WhenHidden whenHidden = WhenHidden::letGo;
        [[nodiscard]] const QHash<QUuid, int> &current() const { return pass ? *pass : drawn; }
    };
    Asks &asksOf(Holder holder);
    [[nodiscard]] static bool onScreen(const Asks &asks);
    [[nodiscard]] static bool keptAtRelease(const Asks &asks);

    QHash<Holder, Asks> m_holders;
};
