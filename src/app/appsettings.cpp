/*
 * Keeps the application's preferences as typed members over a JSON settings store. Construction
 * runs read(), which decodes key by key through the helpers in the unnamed namespace and puts a
 * default in place of what is missing or malformed. Most setters go through assign(): the member
 * takes the new value, a write helper stores it, and a failed write restores the old value before
 * the changed signal and reportWrite(). setCombo() and setSaveAsChoice() follow the same order by
 * hand because they edit one entry of a map. Three settings have no member and go to the store on
 * each call.
 */
#include "app/appsettings.h"

#include "app/animations.h"
#include "app/notices.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <pwd.h>
#include <unistd.h>

#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lc, "tobrinel.settings", QtInfoMsg)

// The other platform's boolean lookup, which stored settings may still hold:
// numbers count when not zero; "true"/"YES" and "false"/"NO" in any case;
// other text by its leading integer.
bool platformBool(const QJsonValue &v)
{
    // A missing key, null, an array or an object passes none of the type tests below and reads as
    // false, so settings read this way are off by default.
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    if (!v.isString())
        return false;
    const QString s = v.toString().trimmed();
    if (s.compare(u"true", Qt::CaseInsensitive) == 0 || s.compare(u"yes", Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(u"false", Qt::CaseInsensitive) == 0 || s.compare(u"no", Qt::CaseInsensitive) == 0)
        return false;
    // The pattern skips a sign and leading zeros, then captures the remaining digits, so a
    // non-empty capture means a number other than zero. "007" captures "7" and is true, "-3" is
    // true, while "0", "000" and "abc" capture nothing and are false.
    static const QRegularExpression leadingInteger(QStringLiteral("^[+-]?0*([0-9]*)"));
    return !leadingInteger.match(s).captured(1).isEmpty();
}

// A setting whose default is true is false only when stored as false.
bool trueUnlessFalse(const QJsonValue &v)
{
    // Null, the number 0 and the text "NO" all read as true here, unlike in platformBool().
    return v.isBool() ? v.toBool() : true;
}

// Anything but a text that names a case of E gives the fallback, so a value this build does not
// know cannot put an invalid enum into a member.
template<typename E>
E readEnum(const QJsonValue &v, E fallback)
{
    return v.isString() ? fromRawValue<E>(v.toString()).value_or(fallback) : fallback;
}

// Accepts any finite number, zero and negative ones included; text that looks like a number gives
// the fallback.
double readNumber(const QJsonValue &v, double fallback)
{
    return v.isDouble() && std::isfinite(v.toDouble()) ? v.toDouble() : fallback;
}

IdleGap readIdleGap(const QJsonValue &v)
{
    // Only whole numbers are looked up: 30.5 differs from its floor and falls through to the
    // default. The bound of 1e15 rejects infinity and keeps the value in the range where the cast
    // to qint64 is defined.
    if (v.isDouble() && std::floor(v.toDouble()) == v.toDouble() && std::abs(v.toDouble()) < 1e15)
        if (const auto g = idleGapFromRawValue(static_cast<qint64>(v.toDouble())))
            return *g;
    return IdleGap::thirtyMinutes;
}

// Decodes a structured setting as a whole: if decode fails anywhere inside it, the entire value is
// replaced by the fallback, with nothing kept of the good parts.
template<typename T, typename Decode>
T readJson(const QJsonValue &v, Decode decode, T fallback)
{
    // Only an absent key counts as undefined. A stored null goes on to the decoder, because for
    // some settings it is a real value meaning none.
    if (v.isUndefined())
        return fallback;
    auto r = decode(v);
    return r ? std::move(r).value() : fallback;
}

// Lays the stored shortcuts over the defaults, so the result holds every id: one that is stored
// replaces its default, and an action that the stored map does not mention keeps its default.
json::R<AppSettings::ShortcutMap> decodeShortcuts(const QJsonValue &v)
{
    JSON_TRY(o, json::toObject(v, u"shortcuts"));
    QMap<QString, std::optional<KeyCombo>> stored;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        // Null records that the user cleared the shortcut. It has to be kept apart from an absent
        // id, which would bring the default back.
        if (it->isNull()) {
            stored.insert(it.key(), std::nullopt);
            continue;
        }
        // Names are not checked until the merge below, so a malformed combination fails the whole
        // map even under a name that matches no id, while a well-formed one under such a name is
        // dropped.
        JSON_TRY(combo, KeyCombo::fromJson(*it));
        stored.insert(it.key(), combo);
    }
    AppSettings::ShortcutMap out = AppSettings::defaultShortcuts();
    for (ShortcutID id : allCases<ShortcutID>()) {
        const auto it = stored.constFind(rawValue(id));
        if (it != stored.constEnd())
            out[id] = *it;
    }
    return out;
}

json::R<AppSettings::SecondShortcutMap> decodeSecondShortcuts(const QJsonValue &v)
{
    JSON_TRY(o, json::toObject(v, u"secondShortcuts"));
    AppSettings::SecondShortcutMap out;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        JSON_TRY(combo, KeyCombo::fromJson(*it));
        // Unknown names are skipped, but only after their combination has decoded. There are no
        // defaults to merge: an absent id means no second shortcut.
        if (const auto id = fromRawValue<ShortcutID>(it.key()))
            out.insert(*id, combo);
    }
    return out;
}

json::R<AppSettings::SaveAsChoices> decodeSaveAsChoices(const QJsonValue &v)
{
    JSON_TRY(o, json::toObject(v, u"saveAsChoices"));
    AppSettings::SaveAsChoices out;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        // One unreadable choice fails the whole map, and readJson() then starts with no remembered
        // folders.
        JSON_TRY(choice, json::toEnum<SaveAsConflictChoice>(*it, it.key()));
        out.insert(it.key(), choice);
    }
    return out;
}

json::R<std::optional<LastArea>> decodeLastArea(const QJsonValue &v)
{
    // Null is a successful decode to none, the form setLastArea() writes when there is no area.
    if (v.isNull())
        return std::optional<LastArea>();
    JSON_TRY(area, LastArea::fromJson(v));
    return std::optional<LastArea>(area);
}

json::R<std::optional<QStringList>> decodeToolBar(const QJsonValue &v)
{
    // Null means no stored tool bar and is different from an empty array, which decodes to a
    // present but empty list. setReviewToolBar() writes the two apart in the same way.
    if (v.isNull())
        return std::optional<QStringList>();
    JSON_TRY(a, json::toArray(v, u"reviewToolBar"));
    QStringList tools;
    for (const QJsonValue &item : std::as_const(a)) {
        JSON_TRY(tool, json::toString(item, u"reviewToolBar"));
        tools.append(tool);
    }
    return std::optional<QStringList>(tools);
}

QJsonObject shortcutsToJson(const AppSettings::ShortcutMap &map)
{
    QJsonObject o;
    // A cleared shortcut is written as null instead of being left out; otherwise decodeShortcuts()
    // would restore its default at the next launch.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        o.insert(rawValue(it.key()), it.value() ? QJsonValue(it.value()->toJson()) : QJsonValue(QJsonValue::Null));
    return o;
}

QJsonObject secondShortcutsToJson(const AppSettings::SecondShortcutMap &map)
{
    QJsonObject o;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        o.insert(rawValue(it.key()), it.value().toJson());
    return o;
}

QJsonObject saveAsChoicesToJson(const AppSettings::SaveAsChoices &map)
{
    QJsonObject o;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        o.insert(it.key(), rawValue(it.value()));
    return o;
}

// Asks the user database for the home folder of the real user id, so a changed HOME variable has
// no effect unless the lookup fails or gives no absolute path.
QString homeFromUserDatabase()
{
    // sysconf() gives -1 when the system names no limit; 16384 bytes are used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? size : 16384, Qt::Uninitialized);
    passwd entry{};
    passwd *found = nullptr;
    // getpwuid_r() returns 0 also when no entry exists, with found left null, so both are tested.
    // pw_dir points into buffer, and decodeName() makes a QString of it before buffer is
    // destroyed.
    if (getpwuid_r(getuid(), &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found && found->pw_dir
        && found->pw_dir[0] == '/')
        return QFile::decodeName(found->pw_dir);
    return QDir::homePath();
}

} // namespace

AppSettings::AppSettings(SettingsStore store, QObject *parent) : QObject(parent), m_store(std::move(store))
{
    // Many members are plain enums, numbers and booleans without an initializer in the class, so
    // read() must give each of them a value; a new setting needs a line there.
    read();
}

void AppSettings::read()
{
    const SettingsStore &s = m_store;
    // The keys and value forms used below must match those the setters write, since nothing else
    // ties the two sides together.
    auto at = [&](const char *key) { return s.value(QString::fromLatin1(key)); };

    m_saveFolderBookmark = SettingsStore::toData(at("saveFolderBookmark"));
    // The default is worked out only when no text is stored, since it looks up the user database
    // and reads a file. A stored empty text is kept as it is.
    m_saveFolderPath = at("saveFolderPath").isString() ? at("saveFolderPath").toString() : defaultSaveFolderPath();
    m_namePattern = readJson(at("namePattern"), NameToken::patternFromJson, FileNamer::defaultPattern());
    m_nameStyle = readJson(at("nameStyle"), NameStyle::fromJson, NameStyle::defaultStyle());
    m_format = readEnum(at("format"), ImageFormat::png);
    m_exportSize = readEnum(at("exportSize"), ExportSize::full);
    m_add2xSuffix = platformBool(at("add2xSuffix"));
    m_idleGap = readIdleGap(at("idleGap"));
    m_includeWindowShadow = trueUnlessFalse(at("includeWindowShadow"));
    m_loupeMode = readEnum(at("loupeMode"), LoupeMode::always);
    m_showPositionRow = trueUnlessFalse(at("showPositionRow"));
    m_showKeyHintRow = trueUnlessFalse(at("showKeyHintRow"));
    m_adjustKey = readJson(at("adjustKey"), AdjustKey::fromJson, AdjustKey::option());
    // This setting has its own parser instead of readEnum(); both a value that is not text and an
    // unknown text give white.
    m_crosshair = at("crosshair").isString()
        ? crosshairStyleKindFromRaw(at("crosshair").toString()).value_or(CrosshairStyleKind::white)
        : CrosshairStyleKind::white;
    m_ratios = readJson(at("ratios"), [](const QJsonValue &v) { return AspectRatio::listFromJson(v); },
                        AspectRatio::defaults());
    m_showInCaptures = platformBool(at("showInCaptures"));
    m_animations = trueUnlessFalse(at("animations"));
    // No signal is emitted while loading, so the process-wide flag is set here directly.
    setAnimationsEnabled(m_animations);
    m_lastArea = readJson(at("lastArea"), decodeLastArea, std::optional<LastArea>());
    m_saveAsChoices = readJson(at("saveAsChoices"), decodeSaveAsChoices, SaveAsChoices());
    m_shortcuts = readJson(at("shortcuts"), decodeShortcuts, defaultShortcuts());
    m_secondShortcuts = readJson(at("secondShortcuts"), decodeSecondShortcuts, SecondShortcutMap());
    m_includePointer = platformBool(at("includePointer"));
    m_reviewToolBar = readJson(at("reviewToolBar"), decodeToolBar, std::optional<QStringList>());
    m_reviewTools = readJson(at("reviewTools"), ReviewToolMemory::fromJson, ReviewToolMemory());
    m_trayEdge = readEnum(at("trayEdge"), TrayEdge::right);
    m_trayDisplay = at("trayDisplay").isString() ? std::optional(at("trayDisplay").toString()) : std::nullopt;
    m_trayMinimised = platformBool(at("trayMinimised"));
    // An unknown corner name gives none, the same as a missing key.
    m_trayCorner = at("trayCorner").isString() ? fromRawValue<TrayCorner>(at("trayCorner").toString()) : std::nullopt;
    m_trayKeepOnTop = platformBool(at("trayKeepOnTop"));
    m_trayWidthLeft = readNumber(at("trayWidthLeft"), 288);
    m_trayWidthRight = readNumber(at("trayWidthRight"), 288);
    m_trayHeightBottom = readNumber(at("trayHeightBottom"), 176);
    m_batchIntoFinder = readEnum(at("batchIntoFinder"), BatchDrop::looseFiles);
}

// --- writing ----------------------------------------------------------------

void AppSettings::storeJSON(const QString &key, const QJsonValue &value)
{
    // The file holds every setting: one value that cannot be written (a
    // non-finite number) must not stop the others from being saved.
    if (json::encode(value, json::Style::Compact))
        m_store.setValue(key, value);
    else
        m_store.remove(key);
}

// None is stored as the absence of the key, not as null.
void AppSettings::writeData(const QString &key, const std::optional<QByteArray> &v)
{
    if (v)
        m_store.setValue(key, SettingsStore::dataValue(*v));
    else
        m_store.remove(key);
}

// An empty text is stored like any other and does not remove the key.
void AppSettings::writeString(const QString &key, const QString &v)
{
    m_store.setValue(key, v);
}

void AppSettings::writeOptString(const QString &key, const std::optional<QString> &v)
{
    if (v)
        m_store.setValue(key, *v);
    else
        m_store.remove(key);
}

// Stores a JSON boolean, the only form that trueUnlessFalse() can read back as false.
void AppSettings::writeBool(const QString &key, bool v)
{
    m_store.setValue(key, v);
}

// Read from the store on each call, with no member behind it. The setters of such settings
// therefore skip assign() and call reportWrite() themselves, and no changed signal exists for
// them.
bool AppSettings::showReadyAfterRelaunch() const
{
    return platformBool(m_store.value(showReadyAfterRelaunchKey()));
}

void AppSettings::setShowReadyAfterRelaunch(bool v)
{
    writeBool(showReadyAfterRelaunchKey(), v);
    reportWrite();
}

void AppSettings::removeShowReadyAfterRelaunch()
{
    m_store.remove(showReadyAfterRelaunchKey());
    reportWrite();
}

// Text that names no format, or a value that is not text, gives hex.
ColorFormat AppSettings::reviewPickerFormat() const
{
    const QJsonValue v = m_store.value(reviewPickerFormatKey());
    return v.isString() ? ColorFormat::fromRawValue(v.toString()).value_or(ColorFormat::hex) : ColorFormat(ColorFormat::hex);
}

void AppSettings::setReviewPickerFormat(ColorFormat v)
{
    writeString(reviewPickerFormatKey(), v.rawValue());
    reportWrite();
}

bool AppSettings::reviewShowsCropSize() const
{
    return platformBool(m_store.value(reviewShowsCropSizeKey()));
}

void AppSettings::setReviewShowsCropSize(bool v)
{
    writeBool(reviewShowsCropSizeKey(), v);
    reportWrite();
}

// JSON has no form for NaN or infinity. Such a value removes the key, so the next launch reads the
// default, for example 288 for a tray width.
void AppSettings::writeNumber(const QString &key, double v)
{
    if (std::isfinite(v))
        m_store.setValue(key, v);
    else
        m_store.remove(key);
}

// The gap is stored as a number, whereas the other enums are stored as text; readIdleGap() accepts
// nothing but a number.
void AppSettings::writeIdleGap(const QString &key, IdleGap v)
{
    m_store.setValue(key, rawValue(v));
}

// The pattern for the setters below: assign() sets the member, runs the lambda, and then asks the
// store whether the last change failed. The lambda must therefore change the store under the
// setting's own key; without that, assign() would judge by the result of an earlier change.
void AppSettings::setSaveFolderBookmark(const std::optional<QByteArray> &v)
{
    assign(m_saveFolderBookmark, v, [&] { writeData(QStringLiteral("saveFolderBookmark"), v); }, &AppSettings::saveFolderBookmarkChanged);
}

void AppSettings::setSaveFolderPath(const QString &v)
{
    assign(m_saveFolderPath, v, [&] { writeString(QStringLiteral("saveFolderPath"), v); }, &AppSettings::saveFolderPathChanged);
}

void AppSettings::setNamePattern(const QList<NameToken> &v)
{
    assign(m_namePattern, v, [&] { storeJSON(QStringLiteral("namePattern"), NameToken::patternToJson(v)); }, &AppSettings::namePatternChanged);
}

void AppSettings::setNameStyle(const NameStyle &v)
{
    assign(m_nameStyle, v, [&] { storeJSON(QStringLiteral("nameStyle"), v.toJson()); }, &AppSettings::nameStyleChanged);
}

void AppSettings::setFormat(ImageFormat v)
{
    assign(m_format, v, [&] { writeEnum(QStringLiteral("format"), v); }, &AppSettings::formatChanged);
}

void AppSettings::setExportSize(ExportSize v)
{
    assign(m_exportSize, v, [&] { writeEnum(QStringLiteral("exportSize"), v); }, &AppSettings::exportSizeChanged);
}

void AppSettings::setAdd2xSuffix(bool v)
{
    assign(m_add2xSuffix, v, [&] { writeBool(QStringLiteral("add2xSuffix"), v); }, &AppSettings::add2xSuffixChanged);
}

void AppSettings::setIdleGap(IdleGap v)
{
    assign(m_idleGap, v, [&] { writeIdleGap(QStringLiteral("idleGap"), v); }, &AppSettings::idleGapChanged);
}

void AppSettings::setIncludeWindowShadow(bool v)
{
    assign(m_includeWindowShadow, v, [&] { writeBool(QStringLiteral("includeWindowShadow"), v); }, &AppSettings::includeWindowShadowChanged);
}

void AppSettings::setLoupeMode(LoupeMode v)
{
    assign(m_loupeMode, v, [&] { writeEnum(QStringLiteral("loupeMode"), v); }, &AppSettings::loupeModeChanged);
}

void AppSettings::setShowPositionRow(bool v)
{
    assign(m_showPositionRow, v, [&] { writeBool(QStringLiteral("showPositionRow"), v); }, &AppSettings::showPositionRowChanged);
}

void AppSettings::setShowKeyHintRow(bool v)
{
    assign(m_showKeyHintRow, v, [&] { writeBool(QStringLiteral("showKeyHintRow"), v); }, &AppSettings::showKeyHintRowChanged);
}

void AppSettings::setAdjustKey(const AdjustKey &v)
{
    assign(m_adjustKey, v, [&] { storeJSON(QStringLiteral("adjustKey"), v.toJson()); }, &AppSettings::adjustKeyChanged);
}

// The text written here must be one that crosshairStyleKindFromRaw() accepts, as read() does not
// use the general enum reader for this key.
void AppSettings::setCrosshair(CrosshairStyleKind v)
{
    assign(m_crosshair, v, [&] { writeEnum(QStringLiteral("crosshair"), v); }, &AppSettings::crosshairChanged);
}

void AppSettings::setRatios(const QList<AspectRatio> &v)
{
    assign(m_ratios, v, [&] { storeJSON(QStringLiteral("ratios"), AspectRatio::listToJson(v)); }, &AppSettings::ratiosChanged);
}

void AppSettings::setShowInCaptures(bool v)
{
    // The notice below follows once assign() has settled the member, so a listener that asks
    // showInCaptures() gets the value that holds, be it the new one or the old one taken back.
    assign(m_showInCaptures, v, [&] { writeBool(QStringLiteral("showInCaptures"), v); }, &AppSettings::showInCapturesChanged);
    // Posted on every assignment, also of the same value.
    Notices::instance().post(Notices::captureVisibility);
}

void AppSettings::setAnimations(bool v)
{
    // The flag follows before observers hear of the change, and stays when
    // the change was not written.
    assign(
        m_animations, v,
        [&] {
            writeBool(QStringLiteral("animations"), v);
            // assign() makes its own check only after this lambda returns, so the failure has to
            // be tested here as well to keep the flag equal to a member that is about to be
            // restored.
            if (!m_store.writeFailure())
                setAnimationsEnabled(v);
        },
        &AppSettings::animationsChanged);
}

// None is written as null, which decodeLastArea() turns back into none.
void AppSettings::setLastArea(const std::optional<LastArea> &v)
{
    assign(m_lastArea, v, [&] { storeJSON(QStringLiteral("lastArea"), v ? QJsonValue(v->toJson()) : QJsonValue(QJsonValue::Null)); }, &AppSettings::lastAreaChanged);
}

void AppSettings::setSaveAsChoices(const AppSettings::SaveAsChoices &v)
{
    assign(m_saveAsChoices, v, [&] { storeJSON(QStringLiteral("saveAsChoices"), saveAsChoicesToJson(v)); }, &AppSettings::saveAsChoicesChanged);
}

// The map should hold every id. One that is missing is not written, and decodeShortcuts() would
// give that action its default at the next launch; an action without a shortcut needs an entry of
// none.
void AppSettings::setShortcuts(const AppSettings::ShortcutMap &v)
{
    assign(m_shortcuts, v, [&] { storeJSON(QStringLiteral("shortcuts"), shortcutsToJson(v)); }, &AppSettings::shortcutsChanged);
}

void AppSettings::setSecondShortcuts(const AppSettings::SecondShortcutMap &v)
{
    assign(m_secondShortcuts, v, [&] { storeJSON(QStringLiteral("secondShortcuts"), secondShortcutsToJson(v)); }, &AppSettings::secondShortcutsChanged);
}

void AppSettings::setIncludePointer(bool v)
{
    assign(m_includePointer, v, [&] { writeBool(QStringLiteral("includePointer"), v); }, &AppSettings::includePointerChanged);
}

// None becomes null and an empty list becomes an empty array, so the two stay distinct across a
// restart.
void AppSettings::setReviewToolBar(const std::optional<QStringList> &v)
{
    assign(m_reviewToolBar, v, [&] { storeJSON(QStringLiteral("reviewToolBar"), v ? QJsonValue(QJsonArray::fromStringList(*v)) : QJsonValue(QJsonValue::Null)); }, &AppSettings::reviewToolBarChanged);
}

void AppSettings::setReviewTools(const ReviewToolMemory &v)
{
    // Removing the key, as other settings do, would lose every remembered
    // look and custom colour for one bad width.
    const QJsonObject encoded = v.toJson();
    // Tested before assign() so that neither the member nor the store is touched by a refused
    // value. No signal is emitted on this path.
    if (!json::encode(encoded, json::Style::Compact)) {
        qCWarning(lc) << "review tool memory refused: it holds a width that is not a finite number";
        return;
    }
    // Written directly, as the encoding has already been proved possible and storeJSON() would
    // remove the key on failure.
    assign(m_reviewTools, v, [&] { m_store.setValue(QStringLiteral("reviewTools"), encoded); }, &AppSettings::reviewToolsChanged);
}

void AppSettings::setTrayEdge(TrayEdge v)
{
    assign(m_trayEdge, v, [&] { writeEnum(QStringLiteral("trayEdge"), v); }, &AppSettings::trayEdgeChanged);
}

void AppSettings::setTrayDisplay(const std::optional<QString> &v)
{
    assign(m_trayDisplay, v, [&] { writeOptString(QStringLiteral("trayDisplay"), v); }, &AppSettings::trayDisplayChanged);
}

void AppSettings::setTrayMinimised(bool v)
{
    assign(m_trayMinimised, v, [&] { writeBool(QStringLiteral("trayMinimised"), v); }, &AppSettings::trayMinimisedChanged);
}

// None removes the key, and read() takes a missing key as none.
void AppSettings::setTrayCorner(const std::optional<TrayCorner> &v)
{
    assign(m_trayCorner, v, [&] { writeOptEnum(QStringLiteral("trayCorner"), v); }, &AppSettings::trayCornerChanged);
}

void AppSettings::setTrayKeepOnTop(bool v)
{
    assign(m_trayKeepOnTop, v, [&] { writeBool(QStringLiteral("trayKeepOnTop"), v); }, &AppSettings::trayKeepOnTopChanged);
}

void AppSettings::setTrayWidthLeft(double v)
{
    assign(m_trayWidthLeft, v, [&] { writeNumber(QStringLiteral("trayWidthLeft"), v); }, &AppSettings::trayWidthLeftChanged);
}

void AppSettings::setTrayWidthRight(double v)
{
    assign(m_trayWidthRight, v, [&] { writeNumber(QStringLiteral("trayWidthRight"), v); }, &AppSettings::trayWidthRightChanged);
}

void AppSettings::setTrayHeightBottom(double v)
{
    assign(m_trayHeightBottom, v, [&] { writeNumber(QStringLiteral("trayHeightBottom"), v); }, &AppSettings::trayHeightBottomChanged);
}

void AppSettings::setBatchIntoFinder(BatchDrop v)
{
    assign(m_batchIntoFinder, v, [&] { writeEnum(QStringLiteral("batchIntoFinder"), v); }, &AppSettings::batchIntoFinderChanged);
}

// --- shortcuts and structured settings -----------------------------------------

AppSettings::ShortcutMap AppSettings::defaultShortcuts()
{
    ShortcutMap map;
    // Each id gets an entry, which decodeShortcuts() relies on when it starts from this map and
    // replaces only the stored ones.
    for (ShortcutID id : allCases<ShortcutID>())
        map.insert(id, defaultShortcut(id));
    return map;
}

std::optional<KeyCombo> AppSettings::combo(ShortcutID id, bool second) const
{
    if (second) {
        const auto it = m_secondShortcuts.constFind(id);
        return it == m_secondShortcuts.constEnd() ? std::nullopt : std::optional(*it);
    }
    // An id with an entry of none and an id without an entry both give none.
    return m_shortcuts.value(id, std::nullopt);
}

void AppSettings::setCombo(const std::optional<KeyCombo> &combo, ShortcutID id, bool second)
{
    // Observers of the map are told whatever the old value was, also when
    // the change was not written and the map stays as it was.
    if (second) {
        // A QMap copy shares its data until one side changes, so keeping the old map for a
        // rollback costs little.
        const SecondShortcutMap before = m_secondShortcuts;
        if (combo)
            m_secondShortcuts.insert(id, *combo);
        else
            m_secondShortcuts.remove(id);
        storeJSON(QStringLiteral("secondShortcuts"), secondShortcutsToJson(m_secondShortcuts));
        // Restored before the signal, so that observers read the map that is really stored; the
        // reason for the failure follows from reportWrite().
        if (m_store.writeFailure())
            m_secondShortcuts = before;
        emit secondShortcutsChanged();
        reportWrite();
        return;
    }
    const ShortcutMap before = m_shortcuts;
    // Inserts even when combo is none. Clearing a first shortcut thus leaves an entry that is
    // written as null and read back as none, where removing it would let the default return.
    m_shortcuts.insert(id, combo);
    storeJSON(QStringLiteral("shortcuts"), shortcutsToJson(m_shortcuts));
    if (m_store.writeFailure())
        m_shortcuts = before;
    emit shortcutsChanged();
    reportWrite();
}

QList<AppSettings::AssignedCombo> AppSettings::assignedCombos() const
{
    QList<AssignedCombo> out;
    for (ShortcutID id : allCases<ShortcutID>()) {
        // Combinations are not compared with each other: if two slots hold the same one, both are
        // listed, each under its own key.
        if (const auto first = combo(id, false))
            out.append({ShortcutSlot{id, 0}.key(), *first});
        if (const auto second = combo(id, true))
            out.append({ShortcutSlot{id, 1}.key(), *second});
    }
    return out;
}

std::optional<SaveAsConflictChoice> AppSettings::saveAsChoice(const QString &folder) const
{
    // The folder is matched as exact text, so it must be spelled the same way as when the choice
    // was saved.
    const auto it = m_saveAsChoices.constFind(folder);
    return it == m_saveAsChoices.constEnd() ? std::nullopt : std::optional(*it);
}

void AppSettings::setSaveAsChoice(const QString &folder, SaveAsConflictChoice choice)
{
    const SaveAsChoices before = m_saveAsChoices;
    m_saveAsChoices.insert(folder, choice);
    storeJSON(QStringLiteral("saveAsChoices"), saveAsChoicesToJson(m_saveAsChoices));
    if (m_store.writeFailure())
        m_saveAsChoices = before;
    // Emitted on each call, also when the folder already had this choice or the write failed and
    // the old map is back.
    emit saveAsChoicesChanged();
    reportWrite();
}

// Must run after the store was changed. Two failures followed by two good writes give writeFailed
// twice, and writeFailureChanged three times: once for each failure and once for the first good
// write. The second good write is silent.
void AppSettings::reportWrite()
{
    if (const std::optional<QString> &failure = m_store.writeFailure()) {
        m_hadWriteFailure = true;
        emit writeFailureChanged();
        emit writeFailed(*failure);
    } else if (m_hadWriteFailure) {
        // Cleared before the signal, so a slot that successfully changes another setting does not
        // cause a second announcement.
        m_hadWriteFailure = false;
        emit writeFailureChanged();
    }
}

OverlayOptions AppSettings::overlayOptions() const
{
    // The values are matched by position. Three booleans stand side by side, and swapping them
    // would still compile.
    return OverlayOptions{m_loupeMode,  m_showPositionRow, m_showKeyHintRow, m_includeWindowShadow, m_adjustKey,
                          m_crosshair, m_lastArea,        m_ratios,         m_includePointer};
}

// --- the default save folder ----------------------------------------------------

QString AppSettings::userDatabaseHome()
{
    return homeFromUserDatabase();
}

QString AppSettings::defaultSaveFolderPath()
{
    const QString home = homeFromUserDatabase();
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset or relative XDG_CONFIG_HOME is ignored in favour of .config in the home folder.
    if (!configHome.startsWith(u'/'))
        configHome = home + QStringLiteral("/.config");
    QFile file(configHome + QStringLiteral("/user-dirs.dirs"));
    QString text;
    // A missing or unreadable file leaves the text empty, which leads to the plain Pictures
    // folder.
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    return defaultSaveFolderPath(home, text);
}

// Works on its arguments alone, without touching the disk. With home "/home/u" and the line
// XDG_PICTURES_DIR="$HOME/Bilder" the result is "/home/u/Bilder/Tobrinel"; with an empty text it
// is "/home/u/Pictures/Tobrinel".
QString AppSettings::defaultSaveFolderPath(const QString &home, const QString &userDirs)
{
    // xdg-user-dirs writes XDG_PICTURES_DIR="$HOME/Pictures" or an absolute
    // path; a folder set to the home folder itself means "disabled".
    QString pictures = QDir::cleanPath(home + QStringLiteral("/Pictures"));
    // With the multiline option ^ and $ match at each line, and only white space may come before
    // the name, so a line commented out with # does not count. The value must be in double quotes
    // and may contain escaped characters, including an escaped quote.
    static const QRegularExpression line(QStringLiteral(R"(^\s*XDG_PICTURES_DIR\s*=\s*"((?:[^"\\]|\\.)*)\"\s*$)"),
                                         QRegularExpression::MultilineOption);
    QRegularExpressionMatchIterator it = line.globalMatch(userDirs);
    QString value;
    bool found = false;
    while (it.hasNext()) { // the last definition wins, as in the shell
        value = it.next().captured(1);
        found = true;
    }
    if (found) {
        // Drops each escaping backslash and keeps the character after it, so an escaped quote
        // becomes a plain one.
        value.replace(QRegularExpression(QStringLiteral(R"(\\(.))")), QStringLiteral("\\1"));
        QString path;
        if (value.startsWith(QStringLiteral("$HOME")))
            path = home + value.mid(5);
        else if (value.startsWith(u'/'))
            path = value;
        // Both sides are cleaned before comparing, so "$HOME/" counts as the home folder too and
        // leaves Pictures in place. A value that is neither under $HOME nor absolute leaves path
        // empty and has the same result.
        if (!path.isEmpty() && QDir::cleanPath(path) != QDir::cleanPath(home))
            pictures = QDir::cleanPath(path);
    }
    return pictures + QStringLiteral("/Tobrinel");
}
