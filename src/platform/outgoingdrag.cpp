#include "platform/outgoingdrag.h"

#include <QMimeData>
#include <QPointer>

namespace OutgoingDrag {

namespace {

QPointer<const QMimeData> &latest()
{
    static QPointer<const QMimeData> data;
    return data;
}

} // namespace

void begin(const QMimeData *data)
{
    latest() = data;
}

const QMimeData *data()
{
    return latest().data();
}

} // namespace OutgoingDrag
