// Stored files from tests/data: the malformed ones each reach the code that
// reads them (record, image, index, renderer) and are refused or repaired;
// every well-formed record, index and settings file writes back to the same
// bytes after one reading.
#include "app/appsettings.h"
#include "export/annotationrenderer.h"
#include "export/exportjob.h"
#include "export/markbounds.h"
#include "model/toolgeometry.h"
#include "store/storefixtures.h"
#include "support/testpaths.h"

#include <QDirIterator>

#include <gtest/gtest.h>

#include <cmath>

using namespace storefixtures;

namespace {

QString dataPath(const QString &name) { return testsupport::sourcePath(QStringLiteral("tests/data/")) + name; }

QByteArray data(const QString &name)
{
    QFile f(dataPath(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// The capture the malformed records and indexes name.
const QUuid kCapture = QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));

enum class Kind {
    refusedRecord, // a capture.json that must not read
    refusedImage, // an original.png that must not decode
    farRuler, // a record whose ruler reaches beyond any integer
    listedTwice, // a tray.json listing one capture twice
    noFontHas, // a record whose texts hold characters no installed font has
};

struct Malformed
{
    const char *name;
    const char *file;
    Kind kind;
};

void PrintTo(const Malformed &c, std::ostream *os) { *os << c.name; }

class MalformedFiles : public StoreTest, public testing::WithParamInterface<Malformed>
{
protected:
    QString captureFolder() const { return captures() + u'/' + json::uuidText(kCapture); }

    // A tray with a named user batch, an automatic one and a quick shot.
    TrayIndex existingTray()
    {
        TrayIndex index;
        Batch named(uuid(100), QStringLiteral("Keep"), at(0), true);
        named.captureIDs = {uuid(1)};
        named.lastCaptureAt = at(1);
        index.batches = {named};
        index.currentBatchID = named.id;
        index.quickShots = {QuickShot{uuid(2), at(2)}};
        writeIndex(root(), index);
        writeCapture(root(), record(1, 1));
        writeCapture(root(), record(2, 2));
        return index;
    }

    void expectRefusedRecord(const QByteArray &bytes)
    {
        EXPECT_FALSE(json::decodeCaptureRecord(bytes).ok());
        // Beside a tray: never adopted into it, and the tray loses nothing.
        const TrayIndex index = existingTray();
        writeFile(captureFolder() + "/capture.json", bytes);
        writeFile(captureFolder() + "/original.png", png());
        for (int launch = 0; launch < 2; ++launch) {
            const TrayLoad loaded = load(3);
            EXPECT_FALSE(loaded.indexFailure);
            EXPECT_EQ(loaded.snapshot.index, index);
            EXPECT_FALSE(loaded.snapshot.captures.contains(kCapture));
            EXPECT_EQ(readIndex(root()), index);
            reopen();
        }
        EXPECT_FALSE(QFileInfo::exists(captureFolder()));
        EXPECT_TRUE(QFileInfo(root() + "/damaged/" + json::uuidText(kCapture) + "/capture.json").isFile());
        EXPECT_TRUE(QDir(root()).entryList({QStringLiteral("tray.json.unreadable*")}).isEmpty());
    }

    void expectRefusedImage(const QByteArray &bytes)
    {
        const auto decoded = ImageReading::decode(bytes);
        ASSERT_FALSE(decoded.ok());
        // Refused on what the file says of itself, before the decoder runs.
        EXPECT_FALSE(decoded.error().contains(QStringLiteral("too large"))) << decoded.error().toStdString();
        writeFile(captureFolder() + "/original.png", bytes);
        writeFile(captureFolder() + "/picture.png", bytes);
        EXPECT_FALSE(ImageReading::read(captureFolder() + "/original.png").ok());
        Annotations annotations = Annotations::make(
            {Mark::make(uuid(3), Mark::Kind::Image{Rect(0, 0, 4, 4), QStringLiteral("picture.png"), false},
                        MarkColor::red, MarkWeight::medium)});
        EXPECT_TRUE(LayerImages::load(annotations, captureFolder()).isEmpty());
        EXPECT_EQ(LayerImages::pixelScale(bytes), 1);
    }

    static void expectFarRuler(const QByteArray &bytes)
    {
        const auto record = json::decodeCaptureRecord(bytes);
        ASSERT_TRUE(record.ok());
        ASSERT_TRUE(record->annotations);
        const Mark &mark = record->annotations->marks.at(0);
        const auto *ruler = mark.kind.get<MarkKind::Ruler>();
        ASSERT_NE(ruler, nullptr);
        EXPECT_EQ(ToolGeometry::rulerLabels(ruler->from, ruler->to, 1).pixels, "9007199254740992 px");
        const Rect bounds = AnnotationRenderer::markBounds(mark, 1, 1);
        EXPECT_TRUE(std::isfinite(bounds.width()) && bounds.width() >= 1e19) << bounds.width();
        QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        // Too wide a canvas to make is a failure with a reason; either way no overflow on the way.
        const auto rendered = AnnotationRenderer::render(image, *record->annotations, {}, {}, 1);
        if (rendered) {
            EXPECT_FALSE(rendered->isNull());
        }
    }

    void expectNoFontHasLoadedAndDrawn(const QByteArray &bytes)
    {
        // Filed in the tray as it stands, then every text laid out and drawn.
        writeFile(captureFolder() + "/capture.json", bytes);
        writeFile(captureFolder() + "/original.png", png());
        const TrayLoad loaded = load(3);
        ASSERT_TRUE(loaded.snapshot.captures.contains(kCapture));
        const CaptureRecord record = loaded.snapshot.captures.value(kCapture);
        ASSERT_TRUE(record.annotations);
        ASSERT_EQ(record.annotations->marks.size(), 3);
        for (const Mark &mark : record.annotations->marks) {
            const Rect bounds = AnnotationRenderer::markBounds(mark, record.scale, 1);
            EXPECT_TRUE(std::isfinite(bounds.width()) && bounds.width() > 0) << bounds.width();
        }
        QImage image(int(record.pixelWidth), int(record.pixelHeight), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        const auto rendered = AnnotationRenderer::render(image, *record.annotations, {}, {}, record.scale);
        ASSERT_TRUE(rendered);
        EXPECT_NE(*rendered, image) << "nothing drawn";
    }

    void expectListedTwiceKeptOnce(const QByteArray &bytes)
    {
        // Listed in batch "Keep" and as a quick shot that expired a day ago.
        writeFile(root() + "/tray.json", bytes);
        writeCapture(root(), CaptureRecord::make(kCapture, at(0), CaptureMode::area, 1, 1, 1, std::nullopt,
                                                 CaptureStatus::new_));
        for (int launch = 0; launch < 2; ++launch) {
            const TrayLoad loaded = load(7200); // 2024-03-01T12:00:00Z
            ASSERT_EQ(loaded.snapshot.index.batches.size(), 1);
            EXPECT_EQ(loaded.snapshot.index.batches.at(0).name, QStringLiteral("Keep"));
            EXPECT_EQ(loaded.snapshot.index.allCaptureIDs(), QList<QUuid>{kCapture});
            EXPECT_TRUE(loaded.snapshot.captures.contains(kCapture));
            EXPECT_TRUE(QFileInfo(captureFolder() + "/original.png").isFile());
            EXPECT_EQ(readIndex(root()), loaded.snapshot.index);
            reopen();
        }
    }
};

TEST_P(MalformedFiles, AreRefusedOrRepairedWithoutLosingTheTray)
{
    const QByteArray bytes = data(QString::fromUtf8(GetParam().file));
    ASSERT_FALSE(bytes.isEmpty());
    switch (GetParam().kind) {
    case Kind::refusedRecord: expectRefusedRecord(bytes); break;
    case Kind::refusedImage: expectRefusedImage(bytes); break;
    case Kind::farRuler: expectFarRuler(bytes); break;
    case Kind::listedTwice: expectListedTwiceKeptOnce(bytes); break;
    case Kind::noFontHas: expectNoFontHasLoadedAndDrawn(bytes); break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, MalformedFiles,
    testing::Values(Malformed{"DateInYear10000InUtc", "malformed/far-date-late.json", Kind::refusedRecord},
                    Malformed{"DateInYear0InUtc", "malformed/far-date-early.json", Kind::refusedRecord},
                    Malformed{"MngNamedPng", "malformed/mng-as-png.png", Kind::refusedImage},
                    Malformed{"PngTextChunkPastTheEnd", "malformed/png-text-past-end.png", Kind::refusedImage},
                    Malformed{"RulerBeyondAnyInteger", "records/far-ruler.json", Kind::farRuler},
                    Malformed{"CaptureInABatchAndAnExpiredQuickShot", "indexes/listed-twice.json",
                              Kind::listedTwice},
                    Malformed{"TextsNoFontHas", "records/no-font-has.json", Kind::noFontHas}),
    [](const testing::TestParamInfo<Malformed> &info) { return std::string(info.param.name); });

// Encode, decode, encode: the same bytes, for every stored fixture. Each
// fixture must read, or it would prove nothing.
TEST(StoredFiles, EveryFixtureWritesBackToTheSameBytesAfterOneReading)
{
    using Codec = std::function<json::R<QByteArray>(const QByteArray &)>;
    const QList<std::pair<QString, Codec>> kinds = {
        {QStringLiteral("records"),
         [](const QByteArray &b) -> json::R<QByteArray> {
             JSON_TRY(r, json::decodeCaptureRecord(b));
             return json::encodeCaptureRecord(r);
         }},
        {QStringLiteral("indexes"),
         [](const QByteArray &b) -> json::R<QByteArray> {
             JSON_TRY(index, TrayIndex::decode(b));
             return index.encode();
         }},
        {QStringLiteral("settings"),
         [](const QByteArray &b) -> json::R<QByteArray> {
             JSON_TRY(v, json::decode(b));
             // Read by the settings, then written as the settings store writes its file.
             const AppSettings settings(SettingsStore::inMemory(v.toObject()));
             return json::encode(settings.store().values());
         }},
    };
    int fixtures = 0;
    for (const auto &[folder, codec] : kinds) {
        QDirIterator it(dataPath(folder), {QStringLiteral("*.json")}, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            SCOPED_TRACE(path.toStdString());
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const auto first = codec(f.readAll());
            ASSERT_TRUE(first.ok()) << first.error().message.toStdString();
            const auto second = codec(*first);
            ASSERT_TRUE(second.ok()) << second.error().message.toStdString();
            EXPECT_EQ(*second, *first);
            ++fixtures;
        }
    }
    EXPECT_GT(fixtures, 0);
}

} // namespace
