/*
 * Holds Adler32::update to zlib's adler32_z, which gives the expected value in both tests. One
 * test makes single calls over a grid of lengths, offsets, fillings and starts; the other feeds a
 * buffer in pieces, each result being the next call's start.
 */
#include "export/adler32.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>

#include <zlib.h>

namespace {

struct Filling
{
    const char *name;
    std::function<uchar(qsizetype)> byte;
};

// Lengths around the 32-byte blocks and the stretch between reductions,
// all-0xff bytes (the largest sums), from offsets that break alignment and
// from starting values near the modulus: the value is zlib's every time.
TEST(Adler32, GivesZlibsValueForEveryLengthFillingAndStart)
{
    QRandomGenerator rng(11);
    QByteArray noise(3 << 20, Qt::Uninitialized);
    for (char &c : noise)
        c = char(rng.bounded(256));
    const Filling fillings[] = {
        {"zeros", [](qsizetype) { return uchar(0); }},
        {"0xff", [](qsizetype) { return uchar(0xff); }},
        {"noise", [&](qsizetype i) { return uchar(noise.at(i)); }},
    };
    const qsizetype lengths[] = {0, 1, 31, 32, 33, 63, 5535, 5536, 5537, 5552, 5553, 11104, 100'003, (2 << 20) + 17};
    // The third start has both 16-bit halves at 65520, one below the modulus 65521, so the sums
    // wrap almost at once.
    const quint32 starts[] = {1, 0, (65520u << 16) | 65520u, 0x12345678u % 65521u};
    for (const Filling &f : fillings) {
        // The spare 64 bytes keep the longest read in bounds: 17 bytes past 2 MiB from offset 7
        // ends 24 past it.
        QByteArray data((2 << 20) + 64, Qt::Uninitialized);
        for (qsizetype i = 0; i < data.size(); ++i)
            data[i] = char(f.byte(i));
        const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
        for (const qsizetype length : lengths) {
            for (const int offset : {0, 1, 7}) {
                for (const quint32 start : starts) {
                    const auto expected = quint32(adler32_z(start, bytes + offset, size_t(length)));
                    EXPECT_EQ(Adler32::update(start, bytes + offset, length), expected)
                        << f.name << ", " << length << " bytes from offset " << offset << ", start " << start;
                }
            }
        }
    }
}

TEST(Adler32, ContinuesAcrossPiecesAsZlibDoes)
{
    QByteArray data(70'000, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 131) ^ (i >> 7));
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    // A null pointer gives the checksum's initial value 1, whatever start is passed.
    quint32 pieces = Adler32::update(0, nullptr, 0);
    EXPECT_EQ(pieces, 1u);
    // Eight pieces of 8641 bytes and a last one of 872, which std::min cuts to fit.
    for (qsizetype at = 0; at < data.size(); at += 8641)
        pieces = Adler32::update(pieces, bytes + at, std::min<qsizetype>(8641, data.size() - at));
    EXPECT_EQ(pieces, quint32(adler32_z(1, bytes, size_t(data.size()))));
}

} // namespace
