// Modifier keys in the overlay: the adjust key as stored in the settings
// (Alt, a stored fn that acts as Alt, a key of its own), and modifiers whose
// two keys are both held.

#include "app/appsettings.h"
#include "app/settingsstore.h"
#include "capture/overlaylegend.h"
#include "capture/overlayreadouts.h"

#include "inputfixture.h"
#include "printers.h"
#include "support/readfile.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

using namespace std::chrono_literals;
using inputfixture::Input;
namespace X = inputfixture::X;

namespace {

struct AdjustCase
{
    const char *name;
    const char *stored; // the settings file's "adjustKey"
    quint32 xCode; // the key held to adjust
    int qtKey;
    const char *cap; // as the legend and the adjust column show it
};

void PrintTo(const AdjustCase &c, std::ostream *os)
{
    *os << c.name;
}

class StoredAdjustKey : public Input, public testing::WithParamInterface<AdjustCase>
{
protected:
    [[nodiscard]] QJsonObject storedFile() const
    {
        return testsupport::readJsonObject(path);
    }

    testsupport::TempDir dir;
    QString path = dir.file(QStringLiteral("settings.json"));
};

QString adjustColumnText(const OverlayView &view)
{
    QStringList rows;
    if (const auto column = view.adjustColumn())
        for (const PlacedRow &r : column->rows)
            rows << r.row.plainText();
    return rows.join(u'\n');
}

} // namespace

TEST_P(StoredAdjustKey, HeldWhileDrawingKeepsTheSelectionAndWithArrowsResizesACorner)
{
    const AdjustCase &c = GetParam();
    const QJsonObject stored = QJsonDocument::fromJson(c.stored).object();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{QStringLiteral("adjustKey"), stored}}).toJson());
    }
    AppSettings settings(SettingsStore::open(path));
    begin(CaptureMode::area, settings.overlayOptions());

    // Held while the mouse goes down: the selection stays after the release.
    press(c.xCode, c.qtKey);
    EXPECT_TRUE(session().adjustKeyHeld);
    const auto hint = OverlayLegend::hint(session(), 1);
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->text.startsWith(QString::fromUtf8(c.cap) + QStringLiteral(" Adjust: "))) << qPrintable(hint->text);
    down({20, 20});
    drag({80, 60});
    up({80, 60});
    advance(1ms);
    EXPECT_TRUE(results.isEmpty());
    ASSERT_TRUE(session().isAdjustingArea());
    EXPECT_EQ(session().selection, Rect(20, 20, 60, 40));

    // Still held: the arrows move the bottom-right corner.
    press(X::right, Qt::Key_Right);
    press(X::down, Qt::Key_Down);
    EXPECT_EQ(session().selection, Rect(20, 20, 61, 41));
    const QString column = adjustColumnText(*view());
    EXPECT_TRUE(column.contains(QStringLiteral("[%1] + arrows resize").arg(QString::fromUtf8(c.cap)))) << qPrintable(column);
    EXPECT_FALSE(column.contains(QStringLiteral("fn"))) << qPrintable(column);

    // Released: the arrows move the selection.
    release(c.xCode, c.qtKey);
    EXPECT_FALSE(session().adjustKeyHeld);
    press(X::left, Qt::Key_Left);
    EXPECT_EQ(session().selection, Rect(19, 20, 61, 41));

    // The file keeps the key as it was stored.
    EXPECT_EQ(storedFile().value(QStringLiteral("adjustKey")).toObject(), stored);
    EXPECT_EQ(settings.adjustKey().toJson(), stored);
}

INSTANTIATE_TEST_SUITE_P(
    Overlay, StoredAdjustKey,
    testing::Values(AdjustCase{"Alt", R"({"option":{}})", X::leftAlt, Qt::Key_Alt, "Alt"},
                    AdjustCase{"StoredFnActsAsAlt", R"({"function":{}})", X::leftAlt, Qt::Key_Alt, "Alt"},
                    AdjustCase{"KeyOfItsOwn", R"({"key":{"code":40,"label":"K"}})", X::k, Qt::Key_K, "K"}),
    [](const testing::TestParamInfo<AdjustCase> &i) { return std::string(i.param.name); });

TEST_F(Input, AStoredFnNeverShowsAsFn)
{
    OverlayOptions options;
    options.adjustKey = AdjustKey::function();
    begin(CaptureMode::area, options);
    EXPECT_EQ(session().options.adjustKey, AdjustKey::option());
    EXPECT_EQ(OverlayLegend::adjustKeyCap(AdjustKey::function()), QStringLiteral("Alt"));
}

// Both keys of one modifier held, one released: the modifier stays until the
// second goes too, as the X server's state says.
struct PairCase
{
    const char *name;
    quint32 first;
    quint32 second;
    int qtKey;
};

void PrintTo(const PairCase &c, std::ostream *os)
{
    *os << c.name;
}

class ModifierPair : public Input, public testing::WithParamInterface<PairCase>
{
protected:
    // Whatever the modifier does while drawing is still in force.
    [[nodiscard]] bool inForce(const PairCase &c)
    {
        if (c.qtKey == Qt::Key_Shift)
            return session().axisLockOrigin.has_value();
        return session().adjustKeyHeld && session().adjusting;
    }
};

TEST_P(ModifierPair, ReleasingOneOfTwoKeysKeepsTheModifier)
{
    const PairCase &c = GetParam();
    begin(CaptureMode::area); // Alt is the adjust key
    down({20, 20});
    drag({60, 50});
    press(c.first, c.qtKey);
    ASSERT_TRUE(inForce(c));
    press(c.second, c.qtKey);
    release(c.first, c.qtKey);
    EXPECT_TRUE(inForce(c));
    EXPECT_TRUE(session().modifiers.testFlag(modifierOf(c.first)));
    release(c.second, c.qtKey);
    EXPECT_FALSE(session().modifiers.testFlag(modifierOf(c.first)));
    if (c.qtKey == Qt::Key_Shift)
        EXPECT_EQ(session().axisLockOrigin, std::nullopt);
    else
        EXPECT_FALSE(session().adjustKeyHeld);
}

INSTANTIATE_TEST_SUITE_P(
    Overlay, ModifierPair,
    testing::Values(PairCase{"Shifts", X::leftShift, X::rightShift, Qt::Key_Shift},
                    PairCase{"ShiftsTheOtherWay", X::rightShift, X::leftShift, Qt::Key_Shift},
                    PairCase{"Alts", X::leftAlt, X::rightAlt, Qt::Key_Alt}),
    [](const testing::TestParamInfo<PairCase> &i) { return std::string(i.param.name); });
