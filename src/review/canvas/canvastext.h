#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;

// One line of a readout chip's text in view points: the interface font with
// its digits at one advance, or the fixed-pitch font. A font's pixel size is
// whole once Qt loads it, so a fractional size is drawn from a font a whole
// multiple larger (unhinted, so that it scales exactly) under a scale that
// brings it back; its measures come from the same font and scale.
class CanvasText
{
public:
    struct Face
    {
        QFont font;  // at `magnification` times the size
        bool monoDigits = false;
        int magnification = 1;
    };
    [[nodiscard]] static Face monoDigits(double size, QFont::Weight weight);
    [[nodiscard]] static Face monospaced(double size, QFont::Weight weight);

    CanvasText(QString text, Face face, QColor color);

    [[nodiscard]] const QString &text() const { return m_text; }
    [[nodiscard]] double width() const { return m_width; }
    // From the top of the ascent to the bottom of the descent.
    [[nodiscard]] double height() const { return m_ascent + m_descent; }
    // Draws the text with the top of its line box at `topLeft`.
    void draw(QPainter &p, QPointF topLeft) const;

private:
    QString m_text;
    Face m_face;
    QColor m_color;
    double m_width = 0;
    double m_ascent = 0;
    double m_descent = 0;
};
