// "capture.json": whatever decodes is written, read back and written again
// to the same bytes, and its marks' bounds and ruler labels are worked out.
#include "export/markbounds.h"
#include "fuzzsupport.h"
#include "model/capturerecord.h"
#include "model/toolgeometry.h"

TOBRINEL_FUZZ_WITH_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using fuzzsupport::check;
    // Input the decoder refuses ends the run quietly. Only records it accepts have a round trip to
    // check.
    const auto record = json::decodeCaptureRecord(fuzzsupport::bytes(data, size));
    if (!record)
        return 0;
    const auto first = json::encodeCaptureRecord(*record);
    // The error text is read only on failure, since the argument is evaluated before check runs.
    // check aborts on false, so dereferencing first below needs no further test.
    check(first.ok(), "a decoded record encodes", first ? QByteArray() : first.error().message.toUtf8());
    const auto again = json::decodeCaptureRecord(*first);
    check(again.ok(), "an encoded record decodes", *first);
    const auto second = json::encodeCaptureRecord(*again);
    check(second.ok() && *second == *first, "encode, decode, encode gives the same bytes", *first);
    // Byte equality was settled above, so this compares the records by value, using the records'
    // own operator==.
    check(*json::decodeCaptureRecord(*second) == *again, "a written record reads back unchanged", *first);

    // The geometry results are thrown away. These calls look for crashes and hangs on odd
    // coordinates and scales.
    if (record->annotations) {
        for (const Mark &mark : record->annotations->marks) {
            (void)AnnotationRenderer::markBounds(mark, record->scale, 1);
            if (const auto *ruler = mark.kind.get<MarkKind::Ruler>()) {
                (void)ToolGeometry::pixelLength(ruler->from, ruler->to);
                (void)ToolGeometry::rulerLabels(ruler->from, ruler->to, record->scale);
            }
        }
    }
    return 0;
}
