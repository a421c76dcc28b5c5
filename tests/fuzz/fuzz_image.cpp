// Image reading: anything it answers with lies within the cap; whatever is
// too large or not a PNG, JPEG or TIFF is refused (libFuzzer's -rss_limit_mb
// and -timeout catch a decoder that was let loose on it).
#include "export/imagereading.h"
#include "fuzzsupport.h"

TOBRINEL_FUZZ_WITH_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzsupport::bytes(data, size);
    const auto image = ImageReading::decode(bytes);
    if (!image)
        return 0;
    fuzzsupport::check(!ImageReading::formatOf(bytes).isEmpty(), "only PNG, JPEG and TIFF decode");
    fuzzsupport::check(image->width() <= ImageReading::kMaxSide && image->height() <= ImageReading::kMaxSide
                           && qint64(image->width()) * image->height() * 4 <= ImageReading::kMaxBytes,
                       "a decoded image lies within the cap");
    return 0;
}
