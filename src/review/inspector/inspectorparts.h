#pragma once

#include "review/chrome/reviewicon.h"
#include "review/inspector/segmentedrow.h"

#include <QAbstractButton>
#include <QColor>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;

// The pieces every inspector row is made of.

// Pure white at an opacity: the inspector's control fills and thin borders.
[[nodiscard]] QColor whiteAt(double opacity);

// One row: its label (11 pt semibold, tertiary) over its content, 10 points
// above and below, with a 1-point divider over its top edge. The row's
// widget reaches `reach` beyond its drawn width on either side, into the
// panel's padding, so that content drawn outside its own edge (the rings of
// a selected sample) can lie there; the label, the divider and content
// that stays within line up with the drawn width.
class InspectorRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int reach = 4;
    // Whether the content's widget stays within the drawn width or takes
    // the room beyond it too (its own drawing then starts `reach` in).
    enum class Extent { within, beyond };

    InspectorRow(const QString &label, QWidget *content, bool fill = true, QWidget *parent = nullptr);
    InspectorRow(const QString &label, QWidget *content, Extent extent, QWidget *parent = nullptr);

    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build(QWidget *content, bool fill, Extent extent);

    QString m_label;
    QWidget *m_content;
};

// A wrapping text in the panel's 12-point font with 3 points of extra line
// spacing; as tall as its lines at the width it is given.
// Text whose digits take one advance, in the panel's 12-point font.
class DigitsText : public QWidget
{
    Q_OBJECT
public:
    explicit DigitsText(const QString &text, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

class HintText : public QWidget
{
    Q_OBJECT
public:
    HintText(const QString &text, const QColor &colour, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QColor colour() const { return m_colour; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_colour;
};

// A small button drawn as a pill: the title 8 points in from each side, 24
// points high, on a rounded fill of white at 0.08; the pill is the hit area.
class PillButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PillButton(const QString &title, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};

// A rounded colour square (corner radius 4) of a 0xRRGGBB value.
class ColourSquare : public QWidget
{
    Q_OBJECT
public:
    ColourSquare(quint32 rgb, qreal side, QWidget *parent = nullptr);

    [[nodiscard]] quint32 rgb() const { return m_rgb; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    quint32 m_rgb;
};

// A tool's icon at 16 points with a 1.4-point line.
class IconView : public QWidget
{
public:
    explicit IconView(ReviewIcon::Icon icon, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ReviewIcon::Icon m_icon;
};

// The panel's header: icon and semibold title, then the subtitle when a
// mark is being edited.
class InspectorHeader : public QWidget
{
    Q_OBJECT
public:
    InspectorHeader(ReviewIcon::Icon icon, const QString &title, const std::optional<QString> &subtitle,
                    QWidget *parent = nullptr);

    [[nodiscard]] QString title() const;
    [[nodiscard]] std::optional<QString> subtitle() const;

private:
    QLabel *m_title;
    QLabel *m_subtitle = nullptr;
};

namespace InspectorText {
// A raw value as a title: its first letter in upper case ("lavender" → "Lavender").
[[nodiscard]] QString titleCase(const QString &raw);
// Segment labels: each text on one line with its digits at one advance,
// centred in its segment.
[[nodiscard]] SegmentedRow::Label segmentLabels(QStringList texts);
// A text segmented row whose segments carry their texts as names too.
[[nodiscard]] SegmentedRow *segmentedRow(const QStringList &texts, std::optional<int> selected,
                                         std::function<void(int)> choose, QWidget *parent = nullptr);
} // namespace InspectorText
