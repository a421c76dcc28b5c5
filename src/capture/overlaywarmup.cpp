/*
 * Runs the overlay's own layout and paint code on a made-up session in area mode, with one display
 * and the pointer at its centre, so that the fonts and glyphs are in use before a run needs them.
 */
#include "capture/overlaywarmup.h"

#include "capture/overlaylegend.h"
#include "capture/overlaylegendpainter.h"
#include "capture/overlayreadoutpainter.h"
#include "capture/overlayreadouts.h"
#include "capture/overlaysession.h"
#include "capture/overlaytext.h"

#include <QImage>
#include <QPainter>

namespace OverlayWarmUp {

void drawOnce(const DisplayInfo &view)
{
    OverlaySession s;
    s.reset();
    s.mode = CaptureMode::area;
    s.displays = {view};
    s.pointer = view.frame.center();

    QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    // Everything lands outside the small canvas but is laid out and
    // rasterised all the same.
    const LegendModel legend = OverlayLegend::model(s, view, OverlayLegend::targetTop(s, view.frame.height()));
    LegendPainter::draw(p, legend);
    if (const auto cluster = OverlayReadouts::pointerCluster(s, view))
        ReadoutPainter::drawCluster(p, *cluster, s, view);
    // The glyphs of later readouts and notices.
    const QString glyphs = QStringLiteral("0123456789 ×.,:;-+%()'\"!?…abcdefghijklmnopqrstuvwxyz"
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Counts through the enumerators by value, so tagName has to stay the last of OverlayFont; a
    // font added after it would not be drawn here.
    for (int f = 0; f <= int(OverlayFont::tagName); ++f)
        OverlayText::draw(p, {0, 0}, glyphs, OverlayFont(f), Qt::white);
}

} // namespace OverlayWarmUp
