/*
 * Shows the lip at the top of a display, covering the notch zone's width from the display's top
 * edge down to the bar's bottom. wantedOn decides whether a display needs one, but showOn does not
 * ask it, so the caller has to check first.
 */
#include "tray/panel/notchlip.h"

#include "menubar/copiedmessage.h"
#include "platform/displays.h"
#include "tray/controller/trayplacement.h"
#include "tray/panel/clickthrough.h"
#include "tray/views/compactmeasures.h"
#include "tray/views/notchshape.h"
#include "ui/mainthread.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <cmath>

NotchLipPanel::NotchLipPanel()
    : QWidget(nullptr, kClickThroughWindowFlags)
{
    UI_ASSERT_MAIN_THREAD();
    setUpClickThroughWindow(this, QStringLiteral("Notch lip"));
}

bool NotchLipPanel::wantedOn(const PlatformDisplay &display)
{
    // A notch counts only when its size is present and both sides are above zero.
    const bool notch = display.notchSize && display.notchSize->width > 0 && display.notchSize->height > 0;
    // A visible frame starting below the display's top means a panel takes that room: 32 against 0
    // gives no lip, 0 against 0 gives one.
    return !notch && display.visibleFrame().minY() <= display.frame.minY();
}

void NotchLipPanel::showOn(const PlatformDisplay &display)
{
    UI_ASSERT_MAIN_THREAD();
    const NotchZone zone = TrayPlacement::notchZone(display);
    m_frame = Rect(display.frame.minX() + zone.rect.minX(), display.frame.minY(), zone.rect.width(), zone.barBottom);
    // The origin is rounded down and the size up: a width of 180.5 becomes 181.
    setGeometry(int(std::floor(m_frame.minX())), int(std::floor(m_frame.minY())), int(std::ceil(m_frame.width())),
                int(std::ceil(m_frame.height())));
    if (!CopiedMessageController::compositing()) {
        // Without a compositor the transparent corners would show black.
        setMask(QRegion(NotchShape{0, QSizeF(size()), 18}.path(QRectF(rect())).toFillPolygon().toPolygon()));
    } else if (!mask().isEmpty()) {
        clearMask();
    }
    if (!isVisible())
        show();
    raise();
    update();
}

void NotchLipPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The notch tray's outline folded into the zone, as it ends its fold.
    NotchTrayView::paintBackdrop(p, QRectF(rect()), QSizeF(size()), 0);
}
