#pragma once

#include "tray/views/trayelement.h"

#include <QList>
#include <QString>

class TrayController;
class TrayScene;

// The tray actions button's menu, built anew at each opening.
class TrayMenuButton
{
public:
    [[nodiscard]] static QList<PopupMenu::Item> items(TrayController &controller);
    [[nodiscard]] static TrayElement make(TrayScene &scene, QString key, QPointF topLeft, qreal size);
};

// The pin that keeps the tray over other windows, drawn from the setting.
class KeepOnTopButton
{
public:
    [[nodiscard]] static TrayElement make(TrayScene &scene, QString key, QPointF topLeft, qreal size);
};

// The button that minimises the tray, with its key in the help text.
class TrayMinimiseButton
{
public:
    [[nodiscard]] static QString help();
    [[nodiscard]] static TrayElement make(TrayScene &scene, QString key, QPointF topLeft, qreal size);
};

// The selection footer's copy, save and discard, each offered to the review
// window first.
class TrayFooterButtons
{
public:
    static constexpr qreal button = 28;
    static constexpr qreal spacing = 6;
    static constexpr qreal width = 3 * button + 2 * spacing;
    enum class Button { copy, save, discard };
    [[nodiscard]] static QString text(Button b);
    // What pressing the button does with the selection.
    static void press(TrayController &controller, Button b);
    [[nodiscard]] static TrayElement make(TrayScene &scene, QString key, QPointF topLeft);
};

// "1 new capture", "4 new captures": jumps to the newest when clicked.
class NewCapturePill
{
public:
    static constexpr qreal height = 28;
    [[nodiscard]] static QString text(int count);
    [[nodiscard]] static qreal width(int count);
    [[nodiscard]] static TrayElement make(TrayScene &scene, QString key, QPointF topLeft, int count);
};

// The toast: an optional icon, up to three lines of text and an optional
// action button, at least 44 high. It is as wide as the room allows, up to
// 264 (widthIn): the text takes what the icon and the button leave.
class FeedbackToast
{
public:
    static constexpr qreal maxWidth = 264;
    static constexpr qreal minHeight = 44;
    static constexpr qreal leading = 12;
    static constexpr qreal trailing = 7;
    static constexpr qreal vertical = 7;
    static constexpr int maxLines = 3;
    static constexpr qreal lineSpacing = 2; // added between wrapped lines
    struct Geometry
    {
        QSizeF size;
        QRectF icon; // empty without an icon
        QRectF text;
        QRectF button; // empty without a button
        int lines = 1;
        bool buttonBelow = false; // under the text: beside it a word would break
        int maxLines = FeedbackToast::maxLines; // more in a toast narrower than its widest
    };
    static constexpr qreal buttonBelowGap = 6;
    // The toast's width in a card or strip `width` wide: 12 points of room
    // on either side, at most maxWidth. A toast whose widest word needs more
    // is wider (geometry's size).
    [[nodiscard]] static qreal widthIn(qreal width);
    // Relative to the toast's top-left corner, for a toast `width` wide.
    [[nodiscard]] static Geometry geometry(const TrayFeedback &feedback, qreal width = maxWidth);
    // With `controller`, the toast stays while the pointer rests on it
    // (TrayController::holdFeedback).
    [[nodiscard]] static TrayElement make(QString key, QPointF topLeft, const TrayFeedback &feedback,
                                          qreal width = maxWidth, TrayController *controller = nullptr);
};
