#pragma once

#include "scenefixture.h"
#include "../x11mouse.h"

#include <QLocale>
#include <QMouseEvent>

#include <cstdlib>
#include <ctime>

namespace cellfixture {

using namespace trayfixture;

// Pointer events as Qt on X11 delivers them: to the widget's window, which
// hands them to the widget under the point.
inline void mouse(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    x11mouse::send(x11mouse::windowOf(w), type, x11mouse::inWindow(w, at), button, modifiers);
}

inline void click(QWidget *w, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    x11mouse::click(x11mouse::windowOf(w), x11mouse::inWindow(w, at), modifiers);
}

// One wheel notch (or `angle`) over `at`, to the widget's window.
inline void wheelOver(QWidget *w, QPointF at, QPoint angle)
{
    x11mouse::wheel(x11mouse::windowOf(w), x11mouse::inWindow(w, at), angle);
}

// Press, release, the second press as MouseButtonDblClick only, release.
inline void doubleClick(QWidget *w, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    x11mouse::doubleClick(x11mouse::windowOf(w), x11mouse::inWindow(w, at), modifiers);
}

// The menu entry titled `title`; a failure, and an empty entry, when there is none.
[[nodiscard]] inline const PopupMenu::Item &entry(const QList<PopupMenu::Item> &items, const QString &title)
{
    for (const PopupMenu::Item &i : items) {
        if (i.title == title)
            return i;
    }
    static const PopupMenu::Item none;
    ADD_FAILURE() << "no entry " << title.toStdString();
    return none;
}

[[nodiscard]] inline Batch named(Batch b, const char *name)
{
    b.name = QString::fromUtf8(name);
    return b;
}

// A scene over a tray folder on disk, in a fixed locale and time zone.
// "Trip" (batch 1: K = 1, L = 2, M = 3, taken in that order) is current and
// user-started; "Old" (batch 2: 4, 5) is older; quick shot Q = 9.
class CellTest : public scenefixture::SceneTest
{
protected:
    CellTest()
    {
        m_oldTZ = qgetenv("TZ");
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    ~CellTest() override
    {
        QLocale::setDefault(QLocale::system());
        if (m_oldTZ.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_oldTZ);
        tzset();
    }

    static constexpr int K = 1, L = 2, M = 3, Q = 9;

    [[nodiscard]] static TrayIndex tripIndex()
    {
        TrayIndex index;
        Batch old = named(batch(2, {4, 5}), "Old");
        old.startedAt = at(-7200);
        old.lastCaptureAt = at(-3600);
        Batch trip = named(batch(1, {K, L, M}, true), "Trip");
        index.batches = {old, trip};
        index.currentBatchID = trip.id;
        index.quickShots = {QuickShot{uuid(Q), taken(9)}};
        return index;
    }

    // Writes every capture with a record `adjust` may change, then loads.
    void loadIndex(const TrayIndex &index, const std::function<void(CaptureRecord &)> &adjust = {})
    {
        for (const QUuid &id : index.allCaptureIDs()) {
            CaptureRecord r = storefixtures::record(0, 0);
            r.id = id;
            if (adjust)
                adjust(r);
            storefixtures::writeCapture(root(), r);
        }
        storefixtures::writeIndex(root(), index);
        testsupport::waitFor(model.load());
        ASSERT_FALSE(model.lastError());
    }
    void loadTrip() { loadIndex(tripIndex()); }

    [[nodiscard]] Batch batchOf(int n) { return *tray().batchByID(uuid(1000 + n)); }

    // Lays out with what `build` adds to a 300 × 600 root.
    void build(std::function<void(TrayElement &root)> add)
    {
        scene->setBuilder([add = std::move(add)](QSizeF) {
            TrayElement root = scenefixture::tree({});
            add(root);
            return root;
        });
        scene->layoutNow();
    }

    [[nodiscard]] QRectF frameOf(const QString &key) const
    {
        const TrayElement *e = scene->element(key);
        return e ? e->frame : QRectF();
    }
    [[nodiscard]] bool has(const QString &key) const { return scene->element(key) != nullptr; }

    [[nodiscard]] QList<TraySpot> spotsAt(QPointF p)
    {
        QList<TraySpot> out;
        for (const auto &hit : tray().spots(Point{p.x(), p.y()}))
            out.append(hit.spot);
        return out;
    }

private:
    QByteArray m_oldTZ;
};

} // namespace cellfixture
