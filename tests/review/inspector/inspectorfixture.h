#pragma once

#include "review/inspector/inspectorpanel.h"
#include "review/inspector/inspectorparts.h"
#include "review/inspector/segmentedrow.h"
#include "review/reviewfixture.h"

#include <memory>
#include <optional>

namespace testsupport {

// A capture open in review and an inspector panel over it.
struct InspectorFixture : ReviewFixture
{
    QUuid capture;
    std::unique_ptr<InspectorPanel> panel;

    explicit InspectorFixture(std::optional<Annotations> annotations = std::nullopt)
    {
        capture = file({400, 300}, 1, annotations);
        controller->load(capture);
        panel = std::make_unique<InspectorPanel>(*controller);
    }
    ~InspectorFixture() { panel.reset(); }

    // Adds the mark and selects it with the select tool.
    Mark select(const Mark &mark)
    {
        controller->setTool(ReviewTool::select);
        controller->addMark(mark);
        controller->setSelectedMarkID(mark.id);
        return *controller->selectedMark();
    }

    // A row's control, when it is of that type.
    template<typename Control>
    [[nodiscard]] Control *control(const QString &row) const
    {
        InspectorRow *r = panel->rowNamed(row);
        return r ? dynamic_cast<Control *>(r->content()) : nullptr;
    }

    [[nodiscard]] qsizetype undoCount() const { return controller->history().undo.size(); }

    // The segmented rows of a row, top to bottom.
    [[nodiscard]] QList<SegmentedRow *> rowsIn(const QString &row) const
    {
        InspectorRow *r = panel->rowNamed(row);
        if (!r)
            return {};
        if (auto *only = dynamic_cast<SegmentedRow *>(r->content()))
            return {only};
        // SegmentedRow has no meta-object of its own, so findChildren would
        // take any widget for one.
        QList<SegmentedRow *> out;
        for (QObject *child : r->content()->children())
            if (auto *row = dynamic_cast<SegmentedRow *>(child))
                out.append(row);
        return out;
    }
    [[nodiscard]] SegmentedRow *segments(const QString &row, int index = 0) const
    {
        const QList<SegmentedRow *> all = rowsIn(row);
        return index < all.size() ? all[index] : nullptr;
    }
};

} // namespace testsupport
