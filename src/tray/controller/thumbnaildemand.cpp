/*
 * Records the captures each holder draws with their sizes, and merges the holders when asked.
 * Between beginPass() and endPass(), note() fills a separate set that then replaces the standing
 * one; outside a pass it adds to the standing set. Queries skip holders whose widget is gone.
 */
#include "tray/controller/thumbnaildemand.h"

#include <algorithm>

ThumbnailDemand::Asks &ThumbnailDemand::asksOf(Holder holder)
{
    Asks &asks = m_holders[holder];
    // The key is a bare address, which a new widget may get after an old one is destroyed. The
    // null pointer reveals that, and the reset keeps the old sizes from passing to the newcomer.
    if (!asks.widget) // new, or left behind by a view that went without letting go
        asks = Asks{holder, {}, std::nullopt, WhenHidden::letGo};
    return asks;
}

void ThumbnailDemand::beginPass(Holder holder, WhenHidden whenHidden)
{
    Asks &asks = asksOf(holder);
    asks.pass.emplace();
    asks.whenHidden = whenHidden;
}

void ThumbnailDemand::endPass(Holder holder)
{
    const auto it = m_holders.find(holder);
    if (it == m_holders.end() || !it->pass)
        return;
    // Replaced as a whole, so a capture not noted during the pass drops out.
    it->drawn = std::move(*it->pass);
    it->pass.reset();
}

void ThumbnailDemand::note(Holder holder, const QUuid &capture, int side)
{
    if (!holder || side <= 0)
        return;
    Asks &asks = asksOf(holder);
    QHash<QUuid, int> &into = asks.pass ? *asks.pass : asks.drawn;
    // A new entry starts at 0; asks of 128, 256 and 64 leave 256.
    int &kept = into[capture];
    kept = std::max(kept, side);
}

void ThumbnailDemand::release(Holder holder)
{
    m_holders.remove(holder);
}

int ThumbnailDemand::side(const QUuid &capture) const
{
    int side = 0;
    for (const Asks &asks : m_holders) {
        if (!asks.widget)
            continue;
        side = std::max(side, asks.current().value(capture, 0));
    }
    return side;
}

QSet<QUuid> ThumbnailDemand::drawn() const
{
    QSet<QUuid> ids;
    for (const Asks &asks : m_holders) {
        if (!asks.widget)
            continue;
        for (auto it = asks.current().cbegin(); it != asks.current().cend(); ++it)
            ids.insert(it.key());
    }
    return ids;
}

bool ThumbnailDemand::onScreen(const Asks &asks)
{
    return asks.widget && asks.widget->isVisible();
}

QSet<QUuid> ThumbnailDemand::drawnOnScreen() const
{
    QSet<QUuid> ids;
    for (const Asks &asks : m_holders) {
        if (!onScreen(asks))
            continue;
        for (auto it = asks.current().cbegin(); it != asks.current().cend(); ++it)
            ids.insert(it.key());
    }
    return ids;
}

bool ThumbnailDemand::keptAtRelease(const Asks &asks)
{
    // A visible holder stays whatever its mode; one whose widget is gone fails both tests.
    return onScreen(asks) || (asks.widget && asks.whenHidden == WhenHidden::keep);
}

void ThumbnailDemand::releaseOffScreen()
{
    m_holders.removeIf([](QHash<Holder, Asks>::iterator it) { return !keptAtRelease(*it); });
}

void ThumbnailDemand::forget(const std::function<bool(const QUuid &)> &gone)
{
    for (Asks &asks : m_holders) {
        asks.drawn.removeIf([&](QHash<QUuid, int>::iterator it) { return gone(it.key()); });
        // The running pass is swept as well, or endPass() would bring a forgotten capture back.
        if (asks.pass)
            asks.pass->removeIf([&](QHash<QUuid, int>::iterator it) { return gone(it.key()); });
    }
}
