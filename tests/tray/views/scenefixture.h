#pragma once

#include "../controller/trayfixture.h"

#include "app/animations.h"
#include "tray/views/trayscene.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>

namespace scenefixture {

// How many pixels of `at` in `drawn` (painted over an opaque backdrop) differ
// from `words` drawn whole there, left-aligned and centred vertically, on
// the colour just left of `at`: 0 when what was drawn is the whole text.
[[nodiscard]] inline int pixelsUnlikeWholeText(const QImage &drawn, const QRectF &at, const QString &words,
                                               const QFont &font, const QColor &colour)
{
    const QRect area = at.toAlignedRect();
    const QColor background = drawn.pixelColor(area.left() - 2, area.center().y());
    QImage reference = drawn.copy();
    {
        QPainter p(&reference);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.fillRect(area, background);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(at, Qt::AlignLeft | Qt::AlignVCenter, words);
    }
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor a = drawn.pixelColor(x, y);
            const QColor b = reference.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 12)
                ++differing;
        }
    return differing;
}

[[nodiscard]] inline TrayElement element(QString key, QRectF frame)
{
    TrayElement e;
    e.key = std::move(key);
    e.frame = frame;
    return e;
}
[[nodiscard]] inline TrayElement spotted(QString key, QRectF frame, TraySpot spot)
{
    TrayElement e = element(std::move(key), frame);
    e.spot = spot;
    return e;
}
[[nodiscard]] inline TrayElement scroller(QString key, QRectF frame, Qt::Orientation axis,
                                          std::vector<TrayElement> content, bool indicator = false)
{
    TrayElement e = element(std::move(key), frame);
    e.scroll = TrayScrollSpec{axis, indicator};
    e.children = std::move(content);
    return e;
}
[[nodiscard]] inline TrayElement tree(std::vector<TrayElement> children)
{
    TrayElement r = element(QStringLiteral("root"), QRectF(0, 0, 300, 600));
    r.children = std::move(children);
    return r;
}

// A scene over a tray controller on the virtual desktop, 300 × 600, with
// animations off unless a test turns them on.
class SceneTest : public trayfixture::TrayTest
{
protected:
    SceneTest()
    {
        setAnimationsEnabled(false);
        scene = std::make_unique<TrayScene>(tray());
        scene->resize(300, 600);
    }
    ~SceneTest() override
    {
        scene.reset();
        setAnimationsEnabled(true);
    }

    // Lays out with this tree.
    void show(TrayElement root)
    {
        scene->setBuilder([root = std::move(root)](QSizeF) { return root; });
        scene->layoutNow();
    }

    std::unique_ptr<TrayScene> scene;
};

[[nodiscard]] inline QRectF qt(const Rect &r)
{
    return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height);
}

} // namespace scenefixture
