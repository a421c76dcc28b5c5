#pragma once

#include <QtGlobal>

// zlib's Adler-32 checksum, computed 32 bytes at a time where the processor
// has AVX2 (zlib's own takes one byte at a time; the PNG writer checksums
// every filtered byte of an image). The same value as zlib's adler32().
namespace Adler32 {

[[nodiscard]] quint32 update(quint32 adler, const uchar *data, qsizetype size);

} // namespace Adler32
