#pragma once

#include "cellfixture.h"

#include "tray/views/trayview.h"

#include <memory>

namespace viewfixture {

// A tray view over the cell fixture's tray, gone before the tray settles.
class ViewTest : public cellfixture::CellTest
{
protected:
    ~ViewTest() override { view.reset(); }

    // A view of `size` laid out for the controller's state, its first
    // appearance's queued work done.
    void showView(QSize size)
    {
        view = std::make_unique<TrayView>(tray());
        view->resize(size);
        view->layoutNow();
        relayout();
    }
    void relayout()
    {
        QCoreApplication::processEvents();
        view->layoutNow();
    }

    [[nodiscard]] const TrayElement *el(const QString &key) const { return view->element(key); }
    [[nodiscard]] QRectF frame(const QString &key) const
    {
        const TrayElement *e = el(key);
        return e ? e->frame : QRectF();
    }
    [[nodiscard]] QList<TraySpot> hits(QPointF p) { return spotsAt(p); }

    std::unique_ptr<TrayView> view;
};

} // namespace viewfixture
