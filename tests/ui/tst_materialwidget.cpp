/*
 * Checks the room a card keeps for its shadow, and the stacking of its edge above child widgets.
 */
#include <gtest/gtest.h>

#include "ui/materialwidget.h"
#include "ui/theme.h"

#include <QCoreApplication>

namespace {

TEST(MaterialWidget, SurfaceLeavesRoomForTheShadow)
{
    MaterialWidget card(MaterialBackground{ThemeMaterial::tray(), 16, true});
    card.resize(400, 600);
    EXPECT_EQ(card.contentsMargins(), QMargins(50, 32, 50, 68));
    // The margins come off the size: 400 - 50 - 50 = 300 wide and 600 - 32 - 68 = 500 high.
    EXPECT_EQ(card.surface(), QRectF(50, 32, 300, 500));
    card.setBackground(MaterialBackground{ThemeMaterial::tray(), 16, false});
    EXPECT_EQ(card.surface(), QRectF(0, 0, 400, 600));
}

TEST(MaterialWidget, EdgeStaysOverLaterChildren)
{
    MaterialWidget card(MaterialBackground{ThemeMaterial::panel(), 16, false});
    card.resize(200, 100);
    auto *child = new QWidget(&card);
    child->setAutoFillBackground(true);
    child->setGeometry(card.rect());
    QCoreApplication::processEvents();
    const QObjectList children = card.children();
    QWidget *top = nullptr;
    // children() follows the stacking order and raise() moves a widget to its end, so the last
    // widget found is the topmost.
    for (QObject *o : children)
        if (auto *w = qobject_cast<QWidget *>(o))
            top = w;
    ASSERT_NE(top, nullptr);
    EXPECT_NE(top, child);  // the edge overlay is raised above it
    EXPECT_TRUE(top->testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
