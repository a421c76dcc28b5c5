#pragma once

#include "tray/controller/traytypes.h"
#include "tray/views/trayelement.h"
#include "ui/buttons.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class SizedFont;
class TrayController;
class TrayScene;

// The small dialogs drawn over the tray (never windows of their own): start
// a named batch, confirm discarding everything, pick the batch to merge into.
// They keep nothing themselves: the typed name and the merge choice live on
// the controller, where the tray's keys reach them too.
class TraySheetView
{
public:
    static constexpr qreal width = 288;
    static constexpr qreal padding = 16;
    static constexpr qreal radius = 16;
    static constexpr qreal contentWidth = width - 2 * padding;
    static constexpr qreal textLineSpacing = 3;
    static inline const QString key = QStringLiteral("sheet");

    // The sheet's element with its top-left corner at `topLeft`, as high as
    // its content.
    [[nodiscard]] static TrayElement make(TrayScene &scene, const TraySheet &sheet, QPointF topLeft);
    // The layer a host draws over its content while a sheet is open: black
    // at 0.35 over `frame` (`dimKey`; a click on it closes the sheet) and the
    // sheet above it, centred across a `room`-wide column and at the top
    // (`atTop`) or in the middle; both cut to the host's rounded outline.
    [[nodiscard]] static TrayElement layer(TrayScene &scene, const TraySheet &sheet, const QString &dimKey,
                                           const QRectF &frame, qreal outlineRadius, bool atTop);

    // Words wrapped greedily to `width` in `font`; a word longer than the
    // width stands alone on its line.
    [[nodiscard]] static QStringList wrap(const QString &text, const SizedFont &font, qreal width);
};

// A button of a sheet's button row (pushed to the trailing side, 8 apart).
struct SheetButton
{
    QString key;
    QString text;
    BoardButtonStyle::Kind kind = BoardButtonStyle::Kind::normal;
    std::function<void()> action;
    // Drawn after the text, 6 apart, in the return hint's colour.
    QString hint;
};

class StartBatchSheet
{
public:
    static constexpr qreal fieldHeight = 30;
    static inline const QString fieldKey = QStringLiteral("sheet/name/input");
    static inline const QString placeholderKey = QStringLiteral("sheet/name/placeholder");
    [[nodiscard]] static QString placeholder();
    [[nodiscard]] static QList<SheetButton> buttons(TrayController &controller);
    static void add(TrayScene &scene, TrayElement &sheet, QPointF topLeft);
};

class DiscardAllSheet
{
public:
    [[nodiscard]] static QString title(int total);
    [[nodiscard]] static QString text(int unsaved);
    [[nodiscard]] static QList<SheetButton> buttons(TrayController &controller);
    static void add(TrayScene &scene, TrayElement &sheet, QPointF topLeft);
};

class MergeSheet
{
public:
    static constexpr qreal rowHeight = 32;
    static constexpr qreal rowSpacing = 2;
    static constexpr qreal listPadding = 4;
    static constexpr int rowsWithoutScrolling = 6;
    static inline const QString listKey = QStringLiteral("sheet/merge/list");

    // "Merge Alpha into"; "Merge batch into" once the source has gone.
    [[nodiscard]] static QString title(const TrayController &controller, const QUuid &source);
    [[nodiscard]] static qreal listHeight(int targets);
    [[nodiscard]] static QString rowKey(const QUuid &batch);
    [[nodiscard]] static QList<SheetButton> buttons(TrayController &controller);
    static void add(TrayScene &scene, TrayElement &sheet, QPointF topLeft, const QUuid &source);
};

// The start-batch sheet's name field: typing sets the controller's name,
// Return confirms and Escape closes the sheet. It takes the keyboard one
// turn after it is made.
class StartBatchField : public QLineEdit
{
    Q_OBJECT
public:
    explicit StartBatchField(TrayController &controller, QWidget *parent = nullptr);

Q_SIGNALS:
    void focusChanged();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    QPointer<TrayController> m_controller;
};
