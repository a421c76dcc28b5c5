#include "export/adler32.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Adler32 {

namespace {

constexpr std::uint32_t kBase = 65521; // the largest prime below 2^16
// Bytes per stretch between reductions: zlib's bound, rounded down to whole
// 32-byte blocks. The sums below are kept in 64 bits, far from overflow.
constexpr qsizetype kStretch = 5552 / 32 * 32;

quint32 viaZlib(quint32 adler, const uchar *data, qsizetype size)
{
    return quint32(adler32_z(adler, data, size_t(size)));
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::uint64_t sumLanes(__m256i v)
{
    alignas(32) std::uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), v);
    std::uint64_t sum = 0;
    for (const std::uint32_t lane : lanes)
        sum += lane;
    return sum;
}

// For one block of 32 bytes x_0..x_31 taken on (a, b): a grows by their sum
// and b by 32·a plus the sum of (32 − i)·x_i. Over K blocks the 32·a terms
// add up to 32·(K·a₀ + Σ_k (K − 1 − k)·S_k), S_k being block k's sum; the
// running sum of the sums so far gives that second term.
__attribute__((target("avx2"))) quint32 viaAvx2(quint32 adler, const uchar *data, qsizetype size)
{
    std::uint64_t a = adler & 0xffffu;
    std::uint64_t b = adler >> 16;
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                             14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i zero = _mm256_setzero_si256();
    while (size >= 32) {
        const qsizetype blocks = std::min(size, kStretch) / 32;
        __m256i sums = zero;         // Σ S_k, in four 64-bit lanes
        __m256i sumsBefore = zero;   // Σ_k Σ_{m<k} S_m
        __m256i weighted = zero;     // Σ (32 − i)·x_i, in eight 32-bit lanes
        for (qsizetype k = 0; k < blocks; ++k) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data));
            sumsBefore = _mm256_add_epi32(sumsBefore, sums);
            sums = _mm256_add_epi32(sums, _mm256_sad_epu8(bytes, zero));
            weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, weights), ones));
            data += 32;
        }
        b += a * std::uint64_t(blocks * 32) + 32 * sumLanes(sumsBefore) + sumLanes(weighted);
        a += sumLanes(sums);
        a %= kBase;
        b %= kBase;
        size -= blocks * 32;
    }
    for (qsizetype i = 0; i < size; ++i) {
        a += data[i];
        b += a;
    }
    return quint32(((b % kBase) << 16) | (a % kBase));
}
#endif

} // namespace

quint32 update(quint32 adler, const uchar *data, qsizetype size)
{
    if (!data || size <= 0)
        return data ? adler : 1;
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return viaAvx2(adler, data, size);
#endif
    return viaZlib(adler, data, size);
}

} // namespace Adler32
