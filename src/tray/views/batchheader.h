#pragma once

#include "model/batch.h"
#include "tray/views/trayelement.h"
#include "ui/boardicon.h"

#include <QLineEdit>
#include <QPointer>
#include <QRectF>
#include <QUuid>

class TrayController;
class TrayScene;

// The header line of a batch: fold chevron, title, count, "Current" tag and
// the batch menu; while the batch's name is edited, the name field in place
// of the title. It reaches 12 points beyond its list column on both sides.
class BatchHeader
{
public:
    static constexpr qreal height = 34;
    static constexpr qreal outset = 12; // beyond the column on either side
    static constexpr qreal menuButton = 28;

    // Which title row fits `available` points beside the chevron: 1 title,
    // count and tag; 2 title and tag; 3 the title alone, truncated.
    [[nodiscard]] static int variant(qreal available, qreal title, qreal count, std::optional<qreal> tag);
    [[nodiscard]] static QString countText(int count);
    [[nodiscard]] static BoardGlyph chevronGlyph(bool open)
    {
        return open ? BoardGlyph::chevronDown : BoardGlyph::chevronRight;
    }
    [[nodiscard]] static QString key(const QUuid &batch);
    // `column`: the list column's left and width, the header's top.
    [[nodiscard]] static TrayElement make(TrayScene &scene, const Batch &batch, qreal left, qreal top, qreal width);
    // The batch menu, built anew each time it opens.
    [[nodiscard]] static QList<PopupMenu::Item> menu(TrayController &controller, const Batch &batch);
    [[nodiscard]] static bool isCurrent(const TrayController &controller, const QUuid &batch);
};

// A text field drawn on the tray's own surface: no frame, no fill, the
// tray's text colours, in `font`.
void styleTrayField(QLineEdit &field, const QFont &font);

// The batch name being typed, a real text field bound to the controller's
// editing state: Return commits, Escape drops the typed name, and losing
// the focus commits while the batch is still the one being edited.
class BatchNameField : public QLineEdit
{
    Q_OBJECT
public:
    static constexpr qreal width = 128;
    static constexpr qreal height = 24;

    BatchNameField(TrayController &controller, const QUuid &batch, QWidget *parent = nullptr);
    [[nodiscard]] QUuid batch() const { return m_batch; }
    // What lies under the field: its fill, and the accent focus ring 3
    // points out, always shown while the field is.
    static void paintSurface(QPainter &p, const QRectF &frame);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    QPointer<TrayController> m_controller;
    QUuid m_batch;
};
