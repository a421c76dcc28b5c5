/*
 * Styles a label once, at construction, with the theme's font and tertiary colour, and lets it
 * wrap.
 */
#include "ui/note.h"

#include "ui/theme.h"

Note::Note(QWidget *parent) : Note(QString(), parent) {}

Note::Note(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setFont(Theme::font(pointSize));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Theme::tertiary());
    setPalette(pal);
    setWordWrap(true);
}
