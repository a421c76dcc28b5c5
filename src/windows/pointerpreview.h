#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

class QPainter;
class QVariantAnimation;

// A fixed picture of what the capture overlay draws near the pointer: the
// crosshair, the loupe and, under it, the position row and the key-hint row
// when they are switched on. Nothing is read from the screen. A row that is
// switched appears or goes with the tray's spring while motion is allowed
// (read at each change), else at once.
class PointerPreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize frameSize{216, 150};
    static constexpr qreal loupeSide = 58;
    static constexpr qreal loupeTop = 30;
    static constexpr qreal rowHeight = 14;
    static constexpr qreal rowGap = 4;

    [[nodiscard]] static QColor backdrop() { return QColor(58, 65, 82); }
    [[nodiscard]] static QColor loupeBlue() { return QColor(75, 107, 176); }
    [[nodiscard]] static QColor loupeLight() { return QColor::fromRgbF(0.95f, 0.95f, 0.95f); }

    PointerPreview(bool position, bool keyHint, QWidget *parent = nullptr);

    void setPosition(bool on);
    void setKeyHint(bool on);
    [[nodiscard]] bool position() const { return m_position; }
    [[nodiscard]] bool keyHint() const { return m_keyHint; }

    // The loupe's cells on a surface `side` wide: nine by nine, the centre
    // cell and those below and right of it blue, the centre outlined.
    static void loupeGrid(QPainter &p, qreal side);

    struct Row
    {
        QRectF rect;        // where it stands now
        QStringList parts;  // its texts and chips, in order
        qreal opacity = 1;
    };
    // The label rows as they stand now, top to bottom.
    [[nodiscard]] QList<Row> rows() const;

    [[nodiscard]] QSize sizeHint() const override { return frameSize; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void animate(QPointer<QVariantAnimation> &animation, qreal &shown, bool on);

    bool m_position;
    bool m_keyHint;
    qreal m_positionShown;  // 0 gone, 1 fully there
    qreal m_keyHintShown;
    QPointer<QVariantAnimation> m_positionAnimation;
    QPointer<QVariantAnimation> m_keyHintAnimation;
};
