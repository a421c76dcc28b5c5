#pragma once

#include "app/settingsstore.h"
#include "export/filenamer.h"
#include "export/saveasplan.h"
#include "model/adjustkey.h"
#include "model/aspectratio.h"
#include "model/crosshairstylekind.h"
#include "model/keycombo.h"
#include "model/lastarea.h"
#include "model/overlayoptions.h"
#include "model/reviewtoolmemory.h"
#include "model/settingsenums.h"
#include "model/shortcutslot.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

// Every preference of the application and the state other parts keep
// between launches. Created once at start over the user's settings file; it
// reads every key once and is from then on the only reader and writer.
// Assigning a setting writes its key at once (also when the value is equal)
// and emits its changed signal only when the value differs.
//
// A change the settings file cannot take (a full disk) is taken back: the
// setting keeps its value (its changed signal is emitted all the same, so that
// a control the user moved shows it again), and writeFailed gives the reason,
// so that what is shown is what the next launch reads.
//
// Two settings reach code that does not observe this object: `animations` is
// mirrored into the process-wide flag of app/animations.h, and assigning
// `showInCaptures` posts Notices::captureVisibility. Main thread only.
class AppSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(std::optional<QByteArray> saveFolderBookmark READ saveFolderBookmark WRITE setSaveFolderBookmark NOTIFY saveFolderBookmarkChanged)
    Q_PROPERTY(QString saveFolderPath READ saveFolderPath WRITE setSaveFolderPath NOTIFY saveFolderPathChanged)
    Q_PROPERTY(QList<NameToken> namePattern READ namePattern WRITE setNamePattern NOTIFY namePatternChanged)
    Q_PROPERTY(NameStyle nameStyle READ nameStyle WRITE setNameStyle NOTIFY nameStyleChanged)
    Q_PROPERTY(ImageFormat format READ format WRITE setFormat NOTIFY formatChanged)
    Q_PROPERTY(ExportSize exportSize READ exportSize WRITE setExportSize NOTIFY exportSizeChanged)
    Q_PROPERTY(bool add2xSuffix READ add2xSuffix WRITE setAdd2xSuffix NOTIFY add2xSuffixChanged)
    Q_PROPERTY(IdleGap idleGap READ idleGap WRITE setIdleGap NOTIFY idleGapChanged)
    Q_PROPERTY(bool includeWindowShadow READ includeWindowShadow WRITE setIncludeWindowShadow NOTIFY includeWindowShadowChanged)
    Q_PROPERTY(LoupeMode loupeMode READ loupeMode WRITE setLoupeMode NOTIFY loupeModeChanged)
    Q_PROPERTY(bool showPositionRow READ showPositionRow WRITE setShowPositionRow NOTIFY showPositionRowChanged)
    Q_PROPERTY(bool showKeyHintRow READ showKeyHintRow WRITE setShowKeyHintRow NOTIFY showKeyHintRowChanged)
    Q_PROPERTY(AdjustKey adjustKey READ adjustKey WRITE setAdjustKey NOTIFY adjustKeyChanged)
    Q_PROPERTY(CrosshairStyleKind crosshair READ crosshair WRITE setCrosshair NOTIFY crosshairChanged)
    Q_PROPERTY(QList<AspectRatio> ratios READ ratios WRITE setRatios NOTIFY ratiosChanged)
    Q_PROPERTY(bool showInCaptures READ showInCaptures WRITE setShowInCaptures NOTIFY showInCapturesChanged)
    Q_PROPERTY(bool animations READ animations WRITE setAnimations NOTIFY animationsChanged)
    Q_PROPERTY(std::optional<LastArea> lastArea READ lastArea WRITE setLastArea NOTIFY lastAreaChanged)
    Q_PROPERTY(AppSettings::SaveAsChoices saveAsChoices READ saveAsChoices WRITE setSaveAsChoices NOTIFY saveAsChoicesChanged)
    Q_PROPERTY(AppSettings::ShortcutMap shortcuts READ shortcuts WRITE setShortcuts NOTIFY shortcutsChanged)
    Q_PROPERTY(AppSettings::SecondShortcutMap secondShortcuts READ secondShortcuts WRITE setSecondShortcuts NOTIFY secondShortcutsChanged)
    Q_PROPERTY(bool includePointer READ includePointer WRITE setIncludePointer NOTIFY includePointerChanged)
    Q_PROPERTY(std::optional<QStringList> reviewToolBar READ reviewToolBar WRITE setReviewToolBar NOTIFY reviewToolBarChanged)
    Q_PROPERTY(ReviewToolMemory reviewTools READ reviewTools WRITE setReviewTools NOTIFY reviewToolsChanged)
    Q_PROPERTY(TrayEdge trayEdge READ trayEdge WRITE setTrayEdge NOTIFY trayEdgeChanged)
    Q_PROPERTY(std::optional<QString> trayDisplay READ trayDisplay WRITE setTrayDisplay NOTIFY trayDisplayChanged)
    Q_PROPERTY(bool trayMinimised READ trayMinimised WRITE setTrayMinimised NOTIFY trayMinimisedChanged)
    Q_PROPERTY(std::optional<TrayCorner> trayCorner READ trayCorner WRITE setTrayCorner NOTIFY trayCornerChanged)
    Q_PROPERTY(bool trayKeepOnTop READ trayKeepOnTop WRITE setTrayKeepOnTop NOTIFY trayKeepOnTopChanged)
    Q_PROPERTY(double trayWidthLeft READ trayWidthLeft WRITE setTrayWidthLeft NOTIFY trayWidthLeftChanged)
    Q_PROPERTY(double trayWidthRight READ trayWidthRight WRITE setTrayWidthRight NOTIFY trayWidthRightChanged)
    Q_PROPERTY(double trayHeightBottom READ trayHeightBottom WRITE setTrayHeightBottom NOTIFY trayHeightBottomChanged)
    Q_PROPERTY(BatchDrop batchIntoFinder READ batchIntoFinder WRITE setBatchIntoFinder NOTIFY batchIntoFinderChanged)

public:
    using ShortcutMap = QMap<ShortcutID, std::optional<KeyCombo>>; // every id; none: no shortcut
    using SecondShortcutMap = QMap<ShortcutID, KeyCombo>; // an absent id has none
    using SaveAsChoices = QMap<QString, SaveAsConflictChoice>; // by standardized folder path

    // Reads every setting from `store` (missing or unreadable keys give the
    // defaults) and sets the animations flag. Writes nothing.
    explicit AppSettings(SettingsStore store, QObject *parent = nullptr);

    [[nodiscard]] const SettingsStore &store() const { return m_store; }
    // Why the last change could not be written; none once a change is.
    [[nodiscard]] const std::optional<QString> &writeFailure() const { return m_store.writeFailure(); }

    [[nodiscard]] const std::optional<QByteArray> &saveFolderBookmark() const { return m_saveFolderBookmark; }
    void setSaveFolderBookmark(const std::optional<QByteArray> &v);
    [[nodiscard]] const QString &saveFolderPath() const { return m_saveFolderPath; }
    void setSaveFolderPath(const QString &v);
    [[nodiscard]] const QList<NameToken> &namePattern() const { return m_namePattern; }
    void setNamePattern(const QList<NameToken> &v);
    [[nodiscard]] const NameStyle &nameStyle() const { return m_nameStyle; }
    void setNameStyle(const NameStyle &v);
    [[nodiscard]] ImageFormat format() const { return m_format; }
    void setFormat(ImageFormat v);
    [[nodiscard]] ExportSize exportSize() const { return m_exportSize; }
    void setExportSize(ExportSize v);
    [[nodiscard]] bool add2xSuffix() const { return m_add2xSuffix; }
    void setAdd2xSuffix(bool v);
    [[nodiscard]] IdleGap idleGap() const { return m_idleGap; }
    void setIdleGap(IdleGap v);
    [[nodiscard]] bool includeWindowShadow() const { return m_includeWindowShadow; }
    void setIncludeWindowShadow(bool v);
    [[nodiscard]] LoupeMode loupeMode() const { return m_loupeMode; }
    void setLoupeMode(LoupeMode v);
    [[nodiscard]] bool showPositionRow() const { return m_showPositionRow; }
    void setShowPositionRow(bool v);
    [[nodiscard]] bool showKeyHintRow() const { return m_showKeyHintRow; }
    void setShowKeyHintRow(bool v);
    [[nodiscard]] const AdjustKey &adjustKey() const { return m_adjustKey; }
    void setAdjustKey(const AdjustKey &v);
    [[nodiscard]] CrosshairStyleKind crosshair() const { return m_crosshair; }
    void setCrosshair(CrosshairStyleKind v);
    [[nodiscard]] const QList<AspectRatio> &ratios() const { return m_ratios; }
    void setRatios(const QList<AspectRatio> &v);
    [[nodiscard]] bool showInCaptures() const { return m_showInCaptures; }
    void setShowInCaptures(bool v);
    [[nodiscard]] bool animations() const { return m_animations; }
    void setAnimations(bool v);
    [[nodiscard]] const std::optional<LastArea> &lastArea() const { return m_lastArea; }
    void setLastArea(const std::optional<LastArea> &v);
    [[nodiscard]] const AppSettings::SaveAsChoices &saveAsChoices() const { return m_saveAsChoices; }
    void setSaveAsChoices(const AppSettings::SaveAsChoices &v);
    [[nodiscard]] const AppSettings::ShortcutMap &shortcuts() const { return m_shortcuts; }
    void setShortcuts(const AppSettings::ShortcutMap &v);
    [[nodiscard]] const AppSettings::SecondShortcutMap &secondShortcuts() const { return m_secondShortcuts; }
    void setSecondShortcuts(const AppSettings::SecondShortcutMap &v);
    [[nodiscard]] bool includePointer() const { return m_includePointer; }
    void setIncludePointer(bool v);
    [[nodiscard]] const std::optional<QStringList> &reviewToolBar() const { return m_reviewToolBar; }
    void setReviewToolBar(const std::optional<QStringList> &v);
    [[nodiscard]] const ReviewToolMemory &reviewTools() const { return m_reviewTools; }
    // A memory that cannot be encoded (a width that is not a finite number)
    // is refused: the previous one stays stored and in use, and nobody is told.
    void setReviewTools(const ReviewToolMemory &v);
    [[nodiscard]] TrayEdge trayEdge() const { return m_trayEdge; }
    void setTrayEdge(TrayEdge v);
    [[nodiscard]] const std::optional<QString> &trayDisplay() const { return m_trayDisplay; }
    void setTrayDisplay(const std::optional<QString> &v);
    [[nodiscard]] bool trayMinimised() const { return m_trayMinimised; }
    void setTrayMinimised(bool v);
    [[nodiscard]] const std::optional<TrayCorner> &trayCorner() const { return m_trayCorner; }
    void setTrayCorner(const std::optional<TrayCorner> &v);
    [[nodiscard]] bool trayKeepOnTop() const { return m_trayKeepOnTop; }
    void setTrayKeepOnTop(bool v);
    [[nodiscard]] double trayWidthLeft() const { return m_trayWidthLeft; }
    void setTrayWidthLeft(double v);
    [[nodiscard]] double trayWidthRight() const { return m_trayWidthRight; }
    void setTrayWidthRight(double v);
    [[nodiscard]] double trayHeightBottom() const { return m_trayHeightBottom; }
    void setTrayHeightBottom(double v);
    [[nodiscard]] BatchDrop batchIntoFinder() const { return m_batchIntoFinder; }
    void setBatchIntoFinder(BatchDrop v);

    // The second shortcut of an action when `second`, else its first.
    [[nodiscard]] std::optional<KeyCombo> combo(ShortcutID id, bool second) const;
    // Sets or clears one shortcut and writes its map. A cleared first
    // shortcut stays in the map as none (written null); a cleared second one
    // leaves the map. Observers of the map are always told.
    void setCombo(const std::optional<KeyCombo> &combo, ShortcutID id, bool second);

    struct AssignedCombo
    {
        QString key; // the slot key, "captureArea" or "captureArea.2"
        KeyCombo combo;
        friend bool operator==(const AssignedCombo &, const AssignedCombo &) = default;
    };
    // Every shortcut that is set, by slot key: per action in case order its
    // first, then its second shortcut.
    [[nodiscard]] QList<AssignedCombo> assignedCombos() const;

    // The conflict choice remembered for a folder, and remembering one (the
    // whole map is written once).
    [[nodiscard]] std::optional<SaveAsConflictChoice> saveAsChoice(const QString &folder) const;
    void setSaveAsChoice(const QString &folder, SaveAsConflictChoice choice);

    // The settings one capture overlay runs with, as they are now.
    [[nodiscard]] OverlayOptions overlayOptions() const;

    // The user's home folder from the user database, else Qt's home path.
    [[nodiscard]] static QString userDatabaseHome();
    // The user's Pictures folder (xdg-user-dirs) plus "Tobrinel", in the
    // home folder from the user database.
    [[nodiscard]] static QString defaultSaveFolderPath();
    // The same from a home folder and the text of a user-dirs.dirs file.
    [[nodiscard]] static QString defaultSaveFolderPath(const QString &home, const QString &userDirs);

    [[nodiscard]] static ShortcutMap defaultShortcuts();

    // The relaunch's word to the next launch: show the ready message once the
    // permission is on. Absent by default; read, set and removed by the shell.
    [[nodiscard]] bool showReadyAfterRelaunch() const;
    void setShowReadyAfterRelaunch(bool v);
    void removeShowReadyAfterRelaunch();
    [[nodiscard]] static QString showReadyAfterRelaunchKey() { return QStringLiteral("showReadyAfterRelaunch"); }

    // The review's colour-value format: exactly one of the four raw values,
    // else hex. Written as its raw value on every assignment; no observer.
    [[nodiscard]] ColorFormat reviewPickerFormat() const;
    void setReviewPickerFormat(ColorFormat v);
    [[nodiscard]] static QString reviewPickerFormatKey() { return QStringLiteral("reviewPickerFormat"); }
    // Whether the review's crop overlay shows its size; false when missing.
    [[nodiscard]] bool reviewShowsCropSize() const;
    void setReviewShowsCropSize(bool v);
    [[nodiscard]] static QString reviewShowsCropSizeKey() { return QStringLiteral("reviewShowsCropSize"); }

signals:
    void saveFolderBookmarkChanged();
    void saveFolderPathChanged();
    void namePatternChanged();
    void nameStyleChanged();
    void formatChanged();
    void exportSizeChanged();
    void add2xSuffixChanged();
    void idleGapChanged();
    void includeWindowShadowChanged();
    void loupeModeChanged();
    void showPositionRowChanged();
    void showKeyHintRowChanged();
    void adjustKeyChanged();
    void crosshairChanged();
    void ratiosChanged();
    void showInCapturesChanged();
    void animationsChanged();
    void lastAreaChanged();
    void saveAsChoicesChanged();
    void shortcutsChanged();
    void secondShortcutsChanged();
    void includePointerChanged();
    void reviewToolBarChanged();
    void reviewToolsChanged();
    void trayEdgeChanged();
    void trayDisplayChanged();
    void trayMinimisedChanged();
    void trayCornerChanged();
    void trayKeepOnTopChanged();
    void trayWidthLeftChanged();
    void trayWidthRightChanged();
    void trayHeightBottomChanged();
    void batchIntoFinderChanged();
    // A change was not written and was taken back; `reason` says why.
    void writeFailed(const QString &reason);
    // writeFailure() changed: a change failed, or one was written after a failure.
    void writeFailureChanged();

private:
    template<typename T>
    static bool sameValue(const T &a, const T &b)
    {
        return a == b;
    }
    // Qt 6.4 compares two empty lists of plain values with a memcmp on a
    // null pointer (undefined behaviour); std::equal does not.
    template<typename T>
    static bool sameValue(const QList<T> &a, const QList<T> &b)
    {
        return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend());
    }

    template<typename T, typename Write>
    void assign(T &member, const T &value, Write write, void (AppSettings::*changed)())
    {
        const bool differs = !sameValue(member, value);
        T before = member;
        member = value;
        write();
        if (m_store.writeFailure()) {
            member = std::move(before);
            emit(this->*changed)();
        } else if (differs) {
            emit(this->*changed)();
        }
        reportWrite();
    }
    // After each change: tells of a failed write, or of the first good one
    // after a failure.
    void reportWrite();
    bool m_hadWriteFailure = false;

    void read();
    // Encodes a JSON setting; a value that cannot be encoded removes its key.
    void storeJSON(const QString &key, const QJsonValue &value);
    void writeData(const QString &key, const std::optional<QByteArray> &v);
    void writeString(const QString &key, const QString &v);
    void writeOptString(const QString &key, const std::optional<QString> &v);
    void writeBool(const QString &key, bool v);
    void writeNumber(const QString &key, double v);
    void writeIdleGap(const QString &key, IdleGap v);
    template<typename E>
    void writeEnum(const QString &key, E v)
    {
        m_store.setValue(key, rawValue(v));
    }
    template<typename E>
    void writeOptEnum(const QString &key, const std::optional<E> &v)
    {
        if (v)
            m_store.setValue(key, rawValue(*v));
        else
            m_store.remove(key);
    }

    SettingsStore m_store;
    std::optional<QByteArray> m_saveFolderBookmark;
    QString m_saveFolderPath;
    QList<NameToken> m_namePattern;
    NameStyle m_nameStyle;
    ImageFormat m_format;
    ExportSize m_exportSize;
    bool m_add2xSuffix;
    IdleGap m_idleGap;
    bool m_includeWindowShadow;
    LoupeMode m_loupeMode;
    bool m_showPositionRow;
    bool m_showKeyHintRow;
    AdjustKey m_adjustKey;
    CrosshairStyleKind m_crosshair;
    QList<AspectRatio> m_ratios;
    bool m_showInCaptures;
    bool m_animations;
    std::optional<LastArea> m_lastArea;
    AppSettings::SaveAsChoices m_saveAsChoices;
    AppSettings::ShortcutMap m_shortcuts;
    AppSettings::SecondShortcutMap m_secondShortcuts;
    bool m_includePointer;
    std::optional<QStringList> m_reviewToolBar;
    ReviewToolMemory m_reviewTools;
    TrayEdge m_trayEdge;
    std::optional<QString> m_trayDisplay;
    bool m_trayMinimised;
    std::optional<TrayCorner> m_trayCorner;
    bool m_trayKeepOnTop;
    double m_trayWidthLeft;
    double m_trayWidthRight;
    double m_trayHeightBottom;
    BatchDrop m_batchIntoFinder;
};
