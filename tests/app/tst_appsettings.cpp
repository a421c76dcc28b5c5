/*
 * Checks how settings are read from a JSON store, written back to it and announced to observers.
 * Most tests build AppSettings over a store in memory; those about relaunches, damaged files or
 * refused writes use a file in a temporary folder and open it a second time. Reading falls back to
 * a default for each value that does not decode, while a setter writes to the store and signals
 * its observers. One piece of state lies outside the objects: building an AppSettings or setting
 * its animations also sets the process-wide animations flag, so the order of construction matters
 * in tests that look at it.
 */
#include "app/animations.h"
#include "app/appsettings.h"
#include "app/notices.h"

#include "support/filesizelimit.h"
#include "support/readfile.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Text that does not parse, or is not an object, gives an empty object, so a slip in a test's
// literal reads like an empty store rather than an error.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// Settings over a store without a file; the text stands for what an earlier run left behind.
AppSettings inMemory(const char *stored = "{}")
{
    return AppSettings(SettingsStore::inMemory(obj(stored)));
}

// The modifiers of all four default shortcuts, which appear in stored JSON as the number 14.
const KeyCombo::Modifiers kDefaultMods(14);

using testsupport::readJsonObject;

// Creates missing parent folders first. A failed assertion returns from this helper only, not from
// the test that called it. The file is closed, and so flushed, when the helper returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Counts a signal's emissions and keeps the texts it carried.
class Spy
{
public:
    // Takes a signal with any arguments. The connection is tied to m_context and so ends with the
    // spy, which matters for senders that outlive it, such as the shared Notices object.
    template<typename Sender, typename Signal>
    Spy(const Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_context, [this](auto... args) {
            ++m_count;
            (m_texts.append(QVariant::fromValue(args).toString()), ...);
        });
    }
    [[nodiscard]] int count() const { return m_count; }
    // One flat list over all emissions, with one entry for each argument; a signal without
    // arguments adds nothing to it.
    [[nodiscard]] const QStringList &texts() const { return m_texts; }

private:
    QObject m_context;
    int m_count = 0;
    QStringList m_texts;
};

} // namespace

TEST(AppSettings, EmptyStoreGivesEveryDefaultAndWritesNothing)
{
    // Set to the opposite of the default, so that the check for true below proves that building
    // the settings has set the flag.
    setAnimationsEnabled(false);
    testsupport::TempDir dir;
    const QString path = dir.file("tobrinel/settings.json");
    const AppSettings s(SettingsStore::open(path));

    EXPECT_EQ(s.combo(ShortcutID::captureArea, false), (KeyCombo{21, kDefaultMods}));
    EXPECT_EQ(s.combo(ShortcutID::captureWindow, false), (KeyCombo{23, kDefaultMods}));
    EXPECT_EQ(s.combo(ShortcutID::captureScreen, false), (KeyCombo{20, kDefaultMods}));
    EXPECT_EQ(s.combo(ShortcutID::showTray, false), (KeyCombo{17, kDefaultMods}));
    // Starting a batch has no default shortcut but still has its place in the map, which is why
    // the map counts five entries and not four.
    EXPECT_EQ(s.combo(ShortcutID::startBatch, false), std::nullopt);
    EXPECT_EQ(s.shortcuts().size(), 5);
    EXPECT_TRUE(s.secondShortcuts().isEmpty());
    EXPECT_TRUE(animationsEnabled());

    EXPECT_EQ(s.saveFolderBookmark(), std::nullopt);
    EXPECT_EQ(s.saveFolderPath(), AppSettings::defaultSaveFolderPath());
    EXPECT_EQ(s.namePattern(), FileNamer::defaultPattern());
    EXPECT_EQ(s.nameStyle(), NameStyle::defaultStyle());
    EXPECT_EQ(s.format(), ImageFormat::png);
    EXPECT_EQ(s.exportSize(), ExportSize::full);
    EXPECT_FALSE(s.add2xSuffix());
    EXPECT_EQ(s.idleGap(), IdleGap::thirtyMinutes);
    EXPECT_TRUE(s.includeWindowShadow());
    EXPECT_EQ(s.loupeMode(), LoupeMode::always);
    EXPECT_TRUE(s.showPositionRow());
    EXPECT_TRUE(s.showKeyHintRow());
    EXPECT_EQ(s.adjustKey(), AdjustKey::option());
    EXPECT_EQ(s.crosshair(), CrosshairStyleKind::white);
    EXPECT_EQ(s.ratios(), AspectRatio::defaults());
    EXPECT_FALSE(s.showInCaptures());
    EXPECT_TRUE(s.animations());
    EXPECT_EQ(s.lastArea(), std::nullopt);
    EXPECT_TRUE(s.saveAsChoices().isEmpty());
    EXPECT_FALSE(s.includePointer());
    EXPECT_EQ(s.reviewToolBar(), std::nullopt);
    EXPECT_EQ(s.reviewTools(), ReviewToolMemory());
    EXPECT_EQ(s.trayEdge(), TrayEdge::right);
    EXPECT_EQ(s.trayDisplay(), std::nullopt);
    EXPECT_FALSE(s.trayMinimised());
    EXPECT_EQ(s.trayCorner(), std::nullopt);
    EXPECT_FALSE(s.trayKeepOnTop());
    EXPECT_EQ(s.trayWidthLeft(), 288);
    EXPECT_EQ(s.trayWidthRight(), 288);
    EXPECT_EQ(s.trayHeightBottom(), 176);
    EXPECT_EQ(s.batchIntoFinder(), BatchDrop::looseFiles);

    // Reading defaults must leave no trace: no write, no file and not even the folder for it.
    EXPECT_EQ(s.store().writeCount(), 0);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QDir(dir.file("tobrinel")).exists());
}

TEST(AppSettings, IdleGapSurvivesARelaunch)
{
    testsupport::TempDir dir;
    const QString path = dir.file("tobrinel/settings.json");
    {
        AppSettings s(SettingsStore::open(path));
        s.setIdleGap(IdleGap::oneHour);
    }
    // The gap is stored as a number of seconds: one hour is 3600. The block above has ended, so
    // this reads what the first object left on disk.
    EXPECT_EQ(readJsonObject(path).value("idleGap"), QJsonValue(3600));
    const AppSettings again(SettingsStore::open(path));
    EXPECT_EQ(again.idleGap(), IdleGap::oneHour);
}

// One stored settings text and the gap it must read as.
struct IdleCase
{
    const char *stored;
    IdleGap expected;
};

void PrintTo(const IdleCase &c, std::ostream *os) { *os << c.stored; }

class AppSettingsIdleGap : public testing::TestWithParam<IdleCase>
{};

TEST_P(AppSettingsIdleGap, Reads)
{
    EXPECT_EQ(inMemory(GetParam().stored).idleGap(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AppSettingsIdleGap,
                         testing::Values(IdleCase{R"({"idleGap":600})", IdleGap::tenMinutes},
                                         IdleCase{R"({"idleGap":"600"})", IdleGap::thirtyMinutes},
                                         IdleCase{R"({"idleGap":0})", IdleGap::never},
                                         IdleCase{R"({"idleGap":1800})", IdleGap::thirtyMinutes},
                                         IdleCase{R"({"idleGap":45})", IdleGap::thirtyMinutes},
                                         IdleCase{R"({"idleGap":7200.0})", IdleGap::twoHours},
                                         IdleCase{R"({"idleGap":600.5})", IdleGap::thirtyMinutes},
                                         IdleCase{R"({"idleGap":true})", IdleGap::thirtyMinutes},
                                         IdleCase{R"({"idleGap":1e300})", IdleGap::thirtyMinutes}),
                         [](const testing::TestParamInfo<IdleCase> &i) { return "Case" + std::to_string(i.index); });

TEST(AppSettings, ShortcutMapsReadAndWrite)
{
    // In the first map null means deliberately cleared, while an absent name, here captureWindow,
    // gets its default. Names that are not known, recordVideo and gone, are left out on reading.
    AppSettings s = inMemory(R"({"shortcuts":{"captureArea":null,"recordVideo":{"keyCode":1,"modifiers":8}},
                                 "secondShortcuts":{"captureScreen":{"keyCode":20,"modifiers":9},
                                                    "gone":{"keyCode":2,"modifiers":8}}})");
    EXPECT_EQ(s.combo(ShortcutID::captureArea, false), std::nullopt);
    EXPECT_EQ(s.combo(ShortcutID::captureWindow, false), (KeyCombo{23, kDefaultMods}));
    EXPECT_EQ(s.combo(ShortcutID::captureScreen, true), (KeyCombo{20, KeyCombo::Modifiers(9)}));
    EXPECT_EQ(s.secondShortcuts().size(), 1);

    Spy firsts(&s, &AppSettings::shortcutsChanged);
    Spy seconds(&s, &AppSettings::secondShortcutsChanged);
    // Clearing the same second shortcut twice signals twice: the map setters do not compare with
    // the old value first, unlike the setters for single values.
    s.setCombo(std::nullopt, ShortcutID::showTray, false);
    s.setCombo(std::nullopt, ShortcutID::captureScreen, true);
    s.setCombo(std::nullopt, ShortcutID::captureScreen, true); // already clear: still told
    EXPECT_EQ(firsts.count(), 1);
    EXPECT_EQ(seconds.count(), 2);

    const QJsonObject stored = s.store().values();
    const QJsonObject firstMap = stored.value("shortcuts").toObject();
    // A cleared first shortcut has to be written as null, because a missing entry would bring its
    // default back on the next launch. Second shortcuts have no defaults, so a cleared one is
    // simply left out and the map ends up empty.
    EXPECT_EQ(firstMap.value("showTray"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(firstMap.value("captureArea"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(firstMap.value("captureWindow").toObject(), obj(R"({"keyCode":23,"modifiers":14})"));
    EXPECT_FALSE(firstMap.contains("recordVideo"));
    // One change writes the whole map, defaults included: five known names, with the unknown one
    // gone.
    EXPECT_EQ(firstMap.size(), 5);
    EXPECT_EQ(stored.value("secondShortcuts").toObject(), QJsonObject());

    const AppSettings again(SettingsStore::inMemory(stored));
    EXPECT_EQ(again.combo(ShortcutID::showTray, false), std::nullopt);
    EXPECT_EQ(again.combo(ShortcutID::captureScreen, false), (KeyCombo{20, kDefaultMods}));
}

TEST(AppSettings, UndecodableShortcutMapsGiveTheirDefaults)
{
    // One bad entry spoils the whole map, as a typed decode of it would.
    const AppSettings s = inMemory(R"({"shortcuts":{"captureArea":{"keyCode":"x"}},
                                       "secondShortcuts":{"captureArea":null}})");
    // The fault is in one entry only, yet the result equals the full set of defaults.
    EXPECT_EQ(s.shortcuts(), AppSettings::defaultShortcuts());
    EXPECT_TRUE(s.secondShortcuts().isEmpty());
}

struct AdjustCase
{
    const char *stored;
    AdjustKey expected;
};

void PrintTo(const AdjustCase &c, std::ostream *os) { *os << c.stored; }

class AppSettingsAdjustKey : public testing::TestWithParam<AdjustCase>
{};

TEST_P(AppSettingsAdjustKey, Reads)
{
    EXPECT_EQ(inMemory(GetParam().stored).adjustKey(), GetParam().expected);
}

// An object with two kinds at once, a code of 70000, which does not fit in 16 bits, and a bare
// text in place of an object all read as the default, option. The last row therefore gets the
// expected key through the fallback, not because its text was understood.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppSettingsAdjustKey,
    testing::Values(AdjustCase{R"({"adjustKey":{"option":{},"function":{}}})", AdjustKey::option()},
                    AdjustCase{R"({"adjustKey":{"key":{"code":70000,"label":"K"}}})", AdjustKey::option()},
                    AdjustCase{R"({"adjustKey":{"key":{"code":40,"label":"K"}}})", AdjustKey::key(40, "K")},
                    AdjustCase{R"({"adjustKey":{"function":{}}})", AdjustKey::function()},
                    AdjustCase{R"({"adjustKey":"option"})", AdjustKey::option()}),
    [](const testing::TestParamInfo<AdjustCase> &i) { return "Case" + std::to_string(i.index); });

// The notice and the change signal follow different rules: the notice goes out on each assignment,
// the signal only when the value differs.
TEST(AppSettings, ShowInCapturesPostsOnEveryAssignment)
{
    AppSettings s = inMemory();
    Spy notices(&Notices::instance(), &Notices::captureVisibilityPosted);
    Spy named(&Notices::instance(), &Notices::posted);
    Spy changed(&s, &AppSettings::showInCapturesChanged);
    // Setting false over false writes the key and posts a notice, but sends no change signal.
    s.setShowInCaptures(false); // its current value
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(s.store().values().value("showInCaptures"), QJsonValue(false));
    s.setShowInCaptures(true);
    EXPECT_EQ(notices.count(), 2);
    EXPECT_EQ(changed.count(), 1);
    // Each assignment is also posted under its name, hence the same text twice.
    EXPECT_EQ(named.texts(), (QStringList{"tobrinel.captureVisibility", "tobrinel.captureVisibility"}));
}

// The store goes from no key to an explicit "right", although the value read is the same before
// and after. Code that counts writes must not take a write for a change.
TEST(AppSettings, EqualAssignmentRewritesTheKeyButTellsNoObserver)
{
    AppSettings s = inMemory(R"({"trayWidthLeft":300})");
    EXPECT_EQ(s.trayWidthLeft(), 300);
    Spy edge(&s, &AppSettings::trayEdgeChanged);
    s.setTrayEdge(TrayEdge::right);
    EXPECT_EQ(edge.count(), 0);
    EXPECT_EQ(s.store().writeCount(), 1);
    EXPECT_EQ(s.store().values().value("trayEdge"), QJsonValue("right"));
    s.setTrayEdge(TrayEdge::left);
    EXPECT_EQ(edge.count(), 1);
    EXPECT_EQ(s.store().writeCount(), 2);
}

TEST(AppSettings, AnimationsFlagFollowsReadsAndAssignments)
{
    AppSettings s = inMemory(R"({"animations":false})");
    EXPECT_FALSE(animationsEnabled());
    // Starts as true and is overwritten at each signal, so after the last assignment it can be
    // false only if the flag was switched before the observer was called.
    bool flagSeenByObserver = true;
    QObject::connect(&s, &AppSettings::animationsChanged, [&] { flagSeenByObserver = animationsEnabled(); });
    s.setAnimations(true);
    EXPECT_TRUE(animationsEnabled());
    s.setAnimations(false);
    EXPECT_FALSE(flagSeenByObserver);
    EXPECT_FALSE(animationsEnabled());
    // Building a second object sets the shared flag again, so the flag follows whichever settings
    // were built or assigned last, not the object s.
    const AppSettings text = inMemory(R"({"animations":"false"})"); // not a boolean: the default
    EXPECT_TRUE(text.animations());
    EXPECT_TRUE(animationsEnabled());
}

// One JSON fragment read under two settings whose defaults differ, and so do their rules for
// values that are not booleans.
struct BoolCase
{
    const char *stored;
    bool add2x; // default false: the boolean lookup
    bool shadow; // default true: only a stored boolean counts
};

void PrintTo(const BoolCase &c, std::ostream *os) { *os << c.stored; }

class AppSettingsBooleans : public testing::TestWithParam<BoolCase>
{};

TEST_P(AppSettingsBooleans, Read)
{
    // The same fragment is placed under both keys. The joined text is a temporary that lives until
    // the end of the statement, long enough for its pointer to be parsed.
    const QByteArray v = GetParam().stored;
    const AppSettings s = inMemory(QByteArray("{\"add2xSuffix\":" + v + ",\"includeWindowShadow\":" + v + "}").constData());
    EXPECT_EQ(s.add2xSuffix(), GetParam().add2x);
    EXPECT_EQ(s.includeWindowShadow(), GetParam().shadow);
}

// For the suffix, a number other than zero is true, and so are texts such as "YES", "true", "1"
// and "007", while "no" and "maybe" are false. For the shadow only a stored false turns it off: 0,
// "no", null and an array leave it at true.
INSTANTIATE_TEST_SUITE_P(Cases, AppSettingsBooleans,
                         testing::Values(BoolCase{"true", true, true}, BoolCase{"false", false, false},
                                         BoolCase{"1", true, true}, BoolCase{"0", false, true},
                                         BoolCase{"2.5", true, true}, BoolCase{"\"YES\"", true, true},
                                         BoolCase{"\"true\"", true, true}, BoolCase{"\"1\"", true, true},
                                         BoolCase{"\"no\"", false, true}, BoolCase{"\"maybe\"", false, true},
                                         BoolCase{"\"007\"", true, true}, BoolCase{"null", false, true},
                                         BoolCase{"[]", false, true}),
                         [](const testing::TestParamInfo<BoolCase> &i) { return "Case" + std::to_string(i.index); });

// A raw value must match letter for letter: "JPEG" and "Folder" fall back to their defaults, and
// "middle", which is no corner, gives none. The wrong ones do not disturb the right ones beside
// them.
TEST(AppSettings, EnumerationsReadTheirRawValuesInExactCase)
{
    const AppSettings s = inMemory(R"({"format":"JPEG","exportSize":"oneX","batchIntoFinder":"Folder",
                                       "trayCorner":"middle","trayEdge":"top","loupeMode":"toggleWithM",
                                       "crosshair":"cross"})");
    EXPECT_EQ(s.format(), ImageFormat::png);
    EXPECT_EQ(s.exportSize(), ExportSize::oneX);
    EXPECT_EQ(s.batchIntoFinder(), BatchDrop::looseFiles);
    EXPECT_EQ(s.trayCorner(), std::nullopt);
    EXPECT_EQ(s.trayEdge(), TrayEdge::top);
    EXPECT_EQ(s.loupeMode(), LoupeMode::toggleWithM);
    EXPECT_EQ(s.crosshair(), CrosshairStyleKind::cross);
    EXPECT_EQ(inMemory(R"({"format":"jpeg","trayCorner":"bottom"})").format(), ImageFormat::jpeg);
    EXPECT_EQ(inMemory(R"({"trayCorner":"bottom"})").trayCorner(), TrayCorner::bottom);
}

TEST(AppSettings, NumbersReadOnlyNumbers)
{
    // A number in quotes is not converted, so "300" gives the default 288, while the fraction in
    // 200.5 is kept.
    const AppSettings s = inMemory(R"({"trayWidthLeft":300,"trayWidthRight":"300","trayHeightBottom":200.5})");
    EXPECT_EQ(s.trayWidthLeft(), 300);
    EXPECT_EQ(s.trayWidthRight(), 288);
    EXPECT_EQ(s.trayHeightBottom(), 200.5);
}

// The damaged bytes are moved to a path the store reports, so nothing the user had is lost when
// the next write creates a new file.
TEST(AppSettings, UnreadableFileIsKeptAsideAndReplacedOnTheNextWrite)
{
    testsupport::TempDir dir;
    const QString path = dir.file("tobrinel/settings.json");
    writeFile(path, "{");
    AppSettings s(SettingsStore::open(path));
    EXPECT_EQ(s.idleGap(), IdleGap::thirtyMinutes);
    const QString aside = s.store().keptAsidePath();
    ASSERT_FALSE(aside.isEmpty());
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{"));

    s.setTrayKeepOnTop(true);
    // The new file starts from an empty object: it holds the one key just set, with no defaults
    // written alongside.
    EXPECT_EQ(readJsonObject(path), obj(R"({"trayKeepOnTop":true})"));
    EXPECT_TRUE(AppSettings(SettingsStore::open(path)).trayKeepOnTop());
}

// The text is valid JSON this time, but an array, so being parseable is not enough for a settings
// file.
TEST(AppSettings, FileThatIsNotAnObjectIsKeptAside)
{
    testsupport::TempDir dir;
    const QString path = dir.file("settings.json");
    writeFile(path, "[1, 2]");
    const SettingsStore store = SettingsStore::open(path);
    EXPECT_FALSE(store.keptAsidePath().isEmpty());
    EXPECT_TRUE(store.values().isEmpty());
}

// The list follows the order of the actions, not of the calls: startBatch comes last although it
// was set before captureWindow was cleared. A second shortcut follows its first with ".2" added to
// the key, and a cleared action is left out.
TEST(AppSettings, AssignedCombosInCaseOrder)
{
    AppSettings s = inMemory();
    s.setCombo(KeyCombo{0, KeyCombo::Modifiers(8)}, ShortcutID::captureArea, true);
    s.setCombo(KeyCombo{11, KeyCombo::Modifiers(8)}, ShortcutID::startBatch, false);
    s.setCombo(std::nullopt, ShortcutID::captureWindow, false);
    QStringList keys;
    for (const auto &a : s.assignedCombos())
        keys.append(a.key);
    EXPECT_EQ(keys, (QStringList{"captureArea", "captureArea.2", "captureScreen", "showTray", "startBatch"}));
    // Key code 0 is a real key, so whether a shortcut is assigned must be decided by the optional
    // and not by the code being nonzero.
    EXPECT_EQ(s.assignedCombos().at(1).combo, (KeyCombo{0, KeyCombo::Modifiers(8)}));
}

// These two settings keep their key with a null when cleared, unlike the tray display, tray corner
// and folder bookmark, whose keys are removed.
TEST(AppSettings, NoneOptionalsAreWrittenAsNullAndReadBackAsNone)
{
    AppSettings s = inMemory();
    s.setLastArea(LastArea{"37D8832A-2D66-02CA-B9F7-8F30A301B230", Rect(Point{1, 2}, Size{30, 40})});
    s.setReviewToolBar(QStringList{"arrow", "text"});
    // Built from the first object's stored values, so equality here covers both the writing and
    // the reading.
    AppSettings copy(SettingsStore::inMemory(s.store().values()));
    EXPECT_EQ(copy.lastArea(), s.lastArea());
    EXPECT_EQ(copy.reviewToolBar(), s.reviewToolBar());

    s.setLastArea(std::nullopt);
    s.setReviewToolBar(std::nullopt);
    EXPECT_EQ(s.store().values().value("lastArea"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(s.store().values().value("reviewToolBar"), QJsonValue(QJsonValue::Null));
    const AppSettings again(SettingsStore::inMemory(s.store().values()));
    EXPECT_EQ(again.lastArea(), std::nullopt);
    EXPECT_EQ(again.reviewToolBar(), std::nullopt);
}

TEST(AppSettings, ReviewToolsWriteCustomColoursOnlyWhenPresent)
{
    AppSettings s = inMemory();
    ReviewToolMemory m;
    s.setReviewTools(m);
    // Without custom colours the key is left out altogether rather than written as an empty list.
    EXPECT_EQ(s.store().values().value("reviewTools").toObject(), obj(R"({"entries":{}})"));
    m.addCustomColour(0x5B6A8F);
    s.setReviewTools(m);
    // Colours are stored as plain integers: 0x5B6A8F is 91 * 65536 + 106 * 256 + 143 = 5991055.
    EXPECT_EQ(s.store().values().value("reviewTools").toObject(), obj(R"({"entries":{},"customColors":[5991055]})"));
    EXPECT_EQ(AppSettings(SettingsStore::inMemory(s.store().values())).reviewTools(), m);
}

// JSON has no way to write infinity or NaN. The old 300 is not kept in the store either: the key
// goes, so the next launch reads the default.
TEST(AppSettings, ValueThatCannotBeEncodedRemovesItsKey)
{
    AppSettings s = inMemory(R"({"trayWidthLeft":300,"lastArea":null})");
    s.setTrayWidthLeft(std::numeric_limits<double>::infinity());
    EXPECT_FALSE(s.store().contains("trayWidthLeft"));
    // One bad coordinate is enough to make the whole area impossible to encode.
    s.setLastArea(LastArea{QStringLiteral("D"), Rect(std::numeric_limits<double>::quiet_NaN(), 2, 3, 4)});
    EXPECT_FALSE(s.store().contains("lastArea"));
}

struct UnencodableMemoryCase
{
    const char *name;
    ReviewToolMemory::Slot slot;
    // In each case one of the two widths is finite and the other is not, so a refusal can be
    // traced to a single field.
    double lineWidth;
    double leaderWidth;
};

class AppSettingsUnencodableMemory : public testing::TestWithParam<UnencodableMemoryCase>
{
};

// One bad width must not cost every remembered look: the memory is refused whole.
TEST_P(AppSettingsUnencodableMemory, IsRefusedAndThePreviousOneStays)
{
    // The good memory is written first and given content, so that keeping it can be told from
    // falling back to an empty one. The bad memory is a copy of it with one entry altered.
    const UnencodableMemoryCase c = GetParam();
    testsupport::TempDir dir;
    const QString path = dir.file("settings.json");
    AppSettings s(SettingsStore::open(path));
    ReviewToolMemory good;
    good.setEntry(ReviewToolMemory::Slot::arrow, ReviewToolMemory::Entry::defaults(ReviewToolMemory::Slot::line));
    good.addCustomColour(0x123456);
    s.setReviewTools(good);
    const QJsonObject stored = readJsonObject(path);
    ASSERT_TRUE(stored.contains("reviewTools"));

    ReviewToolMemory bad = good;
    ReviewToolMemory::Entry e = bad.entry(c.slot);
    e.lineWidth = c.lineWidth;
    e.leaderWidth = c.leaderWidth;
    bad.setEntry(c.slot, e);
    Spy changed(&s, &AppSettings::reviewToolsChanged);
    s.setReviewTools(bad);

    // Unlike a single number, which loses its key when it cannot be encoded, the memory is left as
    // it was in the object and in the file, and no signal is sent.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(s.reviewTools(), good);
    EXPECT_EQ(readJsonObject(path), stored);
    EXPECT_EQ(AppSettings(SettingsStore::open(path)).reviewTools(), good);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Both widths are covered, with NaN and with infinity of either sign, since a check for one of
// these need not catch the others.
INSTANTIATE_TEST_SUITE_P(
    Widths, AppSettingsUnencodableMemory,
    testing::Values(UnencodableMemoryCase{"lineNaN", ReviewToolMemory::Slot::arrow, kNaN, 2},
                    UnencodableMemoryCase{"lineInfinite", ReviewToolMemory::Slot::line, kInf, 2},
                    UnencodableMemoryCase{"leaderNaN", ReviewToolMemory::Slot::callout, 1, kNaN},
                    UnencodableMemoryCase{"leaderMinusInfinite", ReviewToolMemory::Slot::callout, 1, -kInf}),
    [](const testing::TestParamInfo<UnencodableMemoryCase> &info) { return std::string(info.param.name); });

// One stored text and the colour format it must read as.
struct PickerFormatCase
{
    const char *name;
    const char *stored;
    ColorFormat expected;
};

class AppSettingsPickerFormat : public testing::TestWithParam<PickerFormatCase>
{
};

TEST_P(AppSettingsPickerFormat, ReadsExactRawValues)
{
    EXPECT_EQ(inMemory(GetParam().stored).reviewPickerFormat(), GetParam().expected);
}

// Only the exact lower-case names count. Another case, an unknown name, a number or a missing key
// all give hex.
INSTANTIATE_TEST_SUITE_P(
    Stored, AppSettingsPickerFormat,
    testing::Values(PickerFormatCase{"missing", "{}", ColorFormat::hex},
                    PickerFormatCase{"hsl", R"({"reviewPickerFormat":"hsl"})", ColorFormat::hsl},
                    PickerFormatCase{"hsb", R"({"reviewPickerFormat":"hsb"})", ColorFormat::hsb},
                    PickerFormatCase{"rgb", R"({"reviewPickerFormat":"rgb"})", ColorFormat::rgb},
                    PickerFormatCase{"upperCase", R"({"reviewPickerFormat":"HSL"})", ColorFormat::hex},
                    PickerFormatCase{"unknown", R"({"reviewPickerFormat":"cmyk"})", ColorFormat::hex},
                    PickerFormatCase{"notText", R"({"reviewPickerFormat":2})", ColorFormat::hex}),
    [](const testing::TestParamInfo<PickerFormatCase> &info) { return std::string(info.param.name); });

TEST(AppSettings, ReviewDefaultsAreWrittenOnEveryAssignmentAndReadBack)
{
    testsupport::TempDir dir;
    const QString path = dir.file("settings.json");
    {
        AppSettings s(SettingsStore::open(path));
        EXPECT_FALSE(s.reviewShowsCropSize());
        s.setReviewPickerFormat(ColorFormat::hsb);
        s.setReviewShowsCropSize(true);
        // Counted just before the repeated assignment, so that the one extra write can come only
        // from setting an equal value.
        const int writes = s.store().writeCount();
        s.setReviewPickerFormat(ColorFormat::hsb);
        EXPECT_EQ(s.store().writeCount(), writes + 1);
    }
    // The whole object is compared, so this also shows that no other setting is written along with
    // these two.
    EXPECT_EQ(readJsonObject(path), obj(R"({"reviewPickerFormat":"hsb","reviewShowsCropSize":true})"));
    const AppSettings again(SettingsStore::open(path));
    EXPECT_EQ(again.reviewPickerFormat(), ColorFormat::hsb);
    EXPECT_TRUE(again.reviewShowsCropSize());
}

TEST(AppSettings, OtherSettingsStillWriteAfterABadValue)
{
    testsupport::TempDir dir;
    const QString path = dir.file("settings.json");
    AppSettings s(SettingsStore::open(path));
    // This cannot be encoded and leaves no key behind; the store must still accept the next write,
    // and the file must then be valid JSON holding that setting alone.
    s.setTrayWidthLeft(std::numeric_limits<double>::quiet_NaN());
    s.setAdd2xSuffix(true);
    EXPECT_EQ(readJsonObject(path), obj(R"({"add2xSuffix":true})"));
}

TEST(AppSettings, StructuredSettingsRoundTripThroughTheFile)
{
    testsupport::TempDir dir;
    const QString path = dir.file("settings.json");
    {
        AppSettings s(SettingsStore::open(path));
        // The length is given because the data starts with a zero byte, at which a C string would
        // end: 3 bytes and the 8 letters make 11. The literal is split so that the b is not read
        // as another digit of the escape before it.
        s.setSaveFolderBookmark(QByteArray("\x00\x01\xFF" "bookmark", 11));
        s.setSaveFolderPath("/tmp/somewhere");
        s.setNamePattern({NameToken::batchName(), NameToken::sequence()});
        s.setNameStyle({NameStyle::Case::uppercase, NameStyle::Join::none});
        s.setRatios({AspectRatio{21, 9}});
        s.setSaveAsChoice("/tmp/out", SaveAsConflictChoice::continueNumbering);
        s.setTrayDisplay("37D8832A-2D66-02CA-B9F7-8F30A301B230");
        s.setTrayCorner(TrayCorner::top);
        s.setTrayHeightBottom(210.25);
    }
    const QJsonObject file = readJsonObject(path);
    // A name token is stored as an object whose single key names it, with an empty object as the
    // value.
    EXPECT_EQ(file.value("namePattern").toArray().at(0).toObject(), obj(R"({"batchName":{}})"));
    // Bytes are wrapped in an object under "data" as Base64 text.
    EXPECT_TRUE(file.value("saveFolderBookmark").toObject().contains("data"));
    const AppSettings s(SettingsStore::open(path));
    EXPECT_EQ(s.saveFolderBookmark(), QByteArray("\x00\x01\xFF" "bookmark", 11));
    EXPECT_EQ(s.saveFolderPath(), "/tmp/somewhere");
    EXPECT_EQ(s.namePattern(), (QList<NameToken>{NameToken::batchName(), NameToken::sequence()}));
    EXPECT_EQ(s.nameStyle(), (NameStyle{NameStyle::Case::uppercase, NameStyle::Join::none}));
    EXPECT_EQ(s.ratios(), (QList<AspectRatio>{AspectRatio{21, 9}}));
    EXPECT_EQ(s.saveAsChoice("/tmp/out"), SaveAsConflictChoice::continueNumbering);
    EXPECT_EQ(s.trayDisplay(), QStringLiteral("37D8832A-2D66-02CA-B9F7-8F30A301B230"));
    EXPECT_EQ(s.trayCorner(), TrayCorner::top);
    EXPECT_EQ(s.trayHeightBottom(), 210.25);
}

TEST(AppSettings, NoneRemovesOptionalTextKeys)
{
    // "AAE=" is Base64 for the two bytes 0 and 1.
    AppSettings s = inMemory(R"({"trayDisplay":"X","trayCorner":"top","saveFolderBookmark":{"data":"AAE="}})");
    EXPECT_EQ(s.saveFolderBookmark(), QByteArray("\x00\x01", 2));
    s.setTrayDisplay(std::nullopt);
    s.setTrayCorner(std::nullopt);
    s.setSaveFolderBookmark(std::nullopt);
    // None removes each of these keys, so clearing all three leaves an empty store and not three
    // nulls.
    EXPECT_TRUE(s.store().values().isEmpty());
    // The same Base64 text without its "data" wrapper does not count as a bookmark.
    EXPECT_EQ(inMemory(R"({"saveFolderBookmark":"AAE="})").saveFolderBookmark(), std::nullopt);
}

TEST(AppSettings, RatiosOutOfRangeAreDroppedAndAnEmptyListStaysEmpty)
{
    // Bad ratios are dropped one at a time: the zero width and 1 to 100 go, and 4 to 3 stays. This
    // differs from the shortcut maps, where one bad entry costs the whole map.
    EXPECT_EQ(inMemory(R"({"ratios":[{"width":0,"height":1},{"width":4,"height":3},{"width":1,"height":100}]})").ratios(),
              (QList<AspectRatio>{AspectRatio{4, 3}}));
    // An empty list is a valid choice and does not bring the defaults back; only a value that is
    // not a list does.
    EXPECT_TRUE(inMemory(R"({"ratios":[]})").ratios().isEmpty());
    EXPECT_EQ(inMemory(R"({"ratios":{"width":4}})").ratios(), AspectRatio::defaults());
}

// Each text is wrong in its own way: a token with two keys, a style with a part missing, an
// unknown choice, a number in a list of names. Lists and maps fail as a whole, so the good "/a"
// entry is lost along with "/b", but exportSize beside them is still read.
TEST(AppSettings, UndecodableJsonSettingsFallBackOneByOne)
{
    const AppSettings s = inMemory(R"({"namePattern":[{"date":{},"time":{}}],"nameStyle":{"letterCase":"lowercase"},
                                       "saveAsChoices":{"/a":"replace","/b":"skip"},"reviewTools":{"entries":5},
                                       "lastArea":{"displayUUID":"x"},"reviewToolBar":["arrow",3],
                                       "exportSize":"oneX"})");
    EXPECT_EQ(s.namePattern(), FileNamer::defaultPattern());
    EXPECT_EQ(s.nameStyle(), NameStyle::defaultStyle());
    EXPECT_TRUE(s.saveAsChoices().isEmpty());
    EXPECT_EQ(s.reviewTools(), ReviewToolMemory());
    EXPECT_EQ(s.lastArea(), std::nullopt);
    EXPECT_EQ(s.reviewToolBar(), std::nullopt);
    EXPECT_EQ(s.exportSize(), ExportSize::oneX);
}

// Adding a choice for one folder keeps those of the others, and costs one write and one signal.
TEST(AppSettings, SaveAsChoiceChangesTheMapInPlace)
{
    AppSettings s = inMemory(R"({"saveAsChoices":{"/a":"replace"}})");
    Spy changed(&s, &AppSettings::saveAsChoicesChanged);
    s.setSaveAsChoice("/b", SaveAsConflictChoice::continueNumbering);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(s.store().values().value("saveAsChoices").toObject(),
              obj(R"({"/a":"replace","/b":"continueNumbering"})"));
    EXPECT_EQ(s.store().writeCount(), 1);
}

// The options are values taken at the moment of the call, so a later change to the settings does
// not reach options already handed out.
TEST(AppSettings, OverlayOptionsAreACopyOfTheSettings)
{
    AppSettings s = inMemory(R"({"includePointer":true,"loupeMode":"whileHoldingM"})");
    const OverlayOptions o = s.overlayOptions();
    EXPECT_TRUE(o.includePointer);
    EXPECT_EQ(o.lastArea, std::nullopt);
    EXPECT_EQ(o.loupe, LoupeMode::whileHoldingM);
    s.setLoupeMode(LoupeMode::always);
    EXPECT_EQ(o.loupe, LoupeMode::whileHoldingM);
    EXPECT_EQ(s.overlayOptions().loupe, LoupeMode::always);
}

TEST(AppSettings, ObserversHearOnlyRealChanges)
{
    AppSettings s = inMemory();
    Spy pattern(&s, &AppSettings::namePatternChanged);
    Spy ratios(&s, &AppSettings::ratiosChanged);
    s.setNamePattern(FileNamer::defaultPattern());
    s.setRatios(AspectRatio::defaults());
    EXPECT_EQ(pattern.count(), 0);
    EXPECT_EQ(ratios.count(), 0);
    // The first call changes the defaults to an empty list and signals; the second sets the same
    // empty list and does not.
    s.setRatios({});
    s.setRatios({});
    EXPECT_EQ(ratios.count(), 1);
    // All four assignments wrote, the one for the pattern and the three for the ratios, though
    // only one of them changed anything.
    EXPECT_EQ(s.store().writeCount(), 4);
}

struct FolderCase
{
    const char *label;
    // The text of the user-dirs file, passed in directly.
    const char *userDirs;
    const char *expected;
};

void PrintTo(const FolderCase &c, std::ostream *os) { *os << c.label; }

class DefaultSaveFolder : public testing::TestWithParam<FolderCase>
{};

// This overload is given the home folder and the text as arguments, so the result does not depend
// on the machine running the test.
TEST_P(DefaultSaveFolder, FromUserDirs)
{
    EXPECT_EQ(AppSettings::defaultSaveFolderPath("/home/ann", QString::fromUtf8(GetParam().userDirs)),
              QString::fromUtf8(GetParam().expected));
}

// $HOME is replaced by the given home, an absolute path is used as it stands, and escaped quotes
// lose their backslash. By the user-dirs convention a folder set to $HOME/ itself is disabled, so
// it gives the same Pictures fallback as a missing file or a missing entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultSaveFolder,
    testing::Values(FolderCase{"NoFile", "", "/home/ann/Pictures/Tobrinel"},
                    FolderCase{"Home", "# c\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/ann/Bilder/Tobrinel"},
                    FolderCase{"Absolute", "XDG_PICTURES_DIR=\"/data/pics\"", "/data/pics/Tobrinel"},
                    FolderCase{"Disabled", "XDG_PICTURES_DIR=\"$HOME/\"", "/home/ann/Pictures/Tobrinel"},
                    FolderCase{"Escaped", "XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"", "/home/ann/My \"Pics\"/Tobrinel"},
                    FolderCase{"OtherDirsOnly", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"", "/home/ann/Pictures/Tobrinel"}),
    [](const testing::TestParamInfo<FolderCase> &i) { return std::string(i.param.label); });

// A change the settings file cannot take ------------------------------------------

namespace {

struct RefusedCase
{
    const char *name;
    // Changes one setting to a value other than the one stored.
    std::function<void(AppSettings &)> change;
    // The setting as its observers read it.
    std::function<QString(const AppSettings &)> shown;
    // The signal that belongs to the setting, as a member pointer that the test hands to its Spy.
    void (AppSettings::*changed)();
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

// The capture-area shortcut as text; empty for none.
QString captureAreaCombo(const AppSettings &s, bool second)
{
    // Goes through JSON so that two shortcuts can be compared as text, like the other settings in
    // the table.
    const auto combo = s.combo(ShortcutID::captureArea, second);
    return combo ? QString::fromUtf8(QJsonDocument(combo->toJson()).toJson()) : QString();
}

class AppSettingsRefusedWrite : public testing::TestWithParam<RefusedCase>
{
protected:
    // The animations case ends with the process-wide flag switched off, which would otherwise
    // carry over into tests run later in the same process.
    ~AppSettingsRefusedWrite() override { setAnimationsEnabled(true); }
    testsupport::TempDir dir;
    [[nodiscard]] QString path() const { return dir.file(QStringLiteral("config/settings.json")); }
};

} // namespace

// Makes the same change twice, first while files cannot grow and then with room again. The first
// must leave no trace but the failure; the second must go through and clear it.
TEST_P(AppSettingsRefusedWrite, KeepsWhatTheFileHoldsAndSaysWhy)
{
    const RefusedCase &c = GetParam();
    {
        AppSettings earlier(SettingsStore::open(path()));
        earlier.setIncludePointer(true); // the file exists and holds something
    }
    AppSettings settings(SettingsStore::open(path()));
    const QByteArray fileBefore = testsupport::readAll(path());
    const QString shownBefore = c.shown(settings);
    Spy changed(&settings, c.changed);
    Spy failed(&settings, &AppSettings::writeFailed);
    Spy failureChanged(&settings, &AppSettings::writeFailureChanged);
    {
        // In force only within this block, so the reads that follow and the second attempt run
        // without the limit.
        testsupport::FileSizeLimit full(0);
        c.change(settings);
    }

    EXPECT_EQ(c.shown(settings), shownBefore) << "the change is taken back";
    EXPECT_EQ(changed.count(), 1) << "observers are told to show the kept value";
    ASSERT_EQ(failed.count(), 1);
    ASSERT_TRUE(settings.writeFailure());
    // The text sent with the signal is the same one that can still be asked for afterwards.
    EXPECT_EQ(failed.texts(), QStringList{*settings.writeFailure()});
    EXPECT_FALSE(settings.writeFailure()->isEmpty());
    EXPECT_EQ(failureChanged.count(), 1);
    EXPECT_EQ(testsupport::readAll(path()), fileBefore);
    EXPECT_TRUE(settings.includePointer()) << "the other settings stay";
    {
        const AppSettings next(SettingsStore::open(path()));
        // This guards against an object that shows a value the disk never took, which would seem
        // to revert at the next start.
        EXPECT_EQ(c.shown(next), c.shown(settings)) << "shown now is what the next launch reads";
    }

    // Room again: the change is written and the failure is over.
    c.change(settings);
    EXPECT_NE(c.shown(settings), shownBefore);
    EXPECT_FALSE(settings.writeFailure());
    EXPECT_EQ(failed.count(), 1);
    // Once when the failure arose and once when the good write ended it.
    EXPECT_EQ(failureChanged.count(), 2);
    const AppSettings next(SettingsStore::open(path()));
    EXPECT_EQ(c.shown(next), c.shown(settings));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppSettingsRefusedWrite,
    testing::Values(
        RefusedCase{"format", [](AppSettings &s) { s.setFormat(ImageFormat::jpeg); },
                    [](const AppSettings &s) { return rawValue(s.format()); }, &AppSettings::formatChanged},
        RefusedCase{"saveFolder", [](AppSettings &s) { s.setSaveFolderPath(QStringLiteral("/elsewhere")); },
                    [](const AppSettings &s) { return s.saveFolderPath(); }, &AppSettings::saveFolderPathChanged},
        RefusedCase{"shortcut", [](AppSettings &s) { s.setCombo(KeyCombo{25, kDefaultMods}, ShortcutID::captureArea, false); },
                    [](const AppSettings &s) { return captureAreaCombo(s, false); }, &AppSettings::shortcutsChanged},
        RefusedCase{"secondShortcut",
                    [](AppSettings &s) { s.setCombo(KeyCombo{28, kDefaultMods}, ShortcutID::captureArea, true); },
                    [](const AppSettings &s) { return captureAreaCombo(s, true); },
                    &AppSettings::secondShortcutsChanged},
        RefusedCase{"saveAsChoice",
                    [](AppSettings &s) { s.setSaveAsChoice(QStringLiteral("/shots"), SaveAsConflictChoice::replace); },
                    [](const AppSettings &s) {
                        // No choice is stored for this folder at first, so the text is empty
                        // before the change and after it is taken back.
                        const auto choice = s.saveAsChoice(QStringLiteral("/shots"));
                        return choice ? rawValue(*choice) : QString();
                    },
                    &AppSettings::saveAsChoicesChanged},
        RefusedCase{"animations", [](AppSettings &s) { s.setAnimations(false); },
                    [](const AppSettings &s) {
                        // Shows the setting together with the process-wide flag, so taking the
                        // change back must restore both of them.
                        return QStringLiteral("%1 %2").arg(s.animations()).arg(animationsEnabled());
                    },
                    &AppSettings::animationsChanged},
        RefusedCase{"trayWidth", [](AppSettings &s) { s.setTrayWidthRight(400); },
                    [](const AppSettings &s) { return QString::number(s.trayWidthRight()); },
                    &AppSettings::trayWidthRightChanged}),
    [](const auto &info) { return std::string(info.param.name); });
