#pragma once

#include "review/canvas/canvasfixture.h"
#include "review/canvas/labeltextview.h"

#include <QKeyEvent>

namespace testsupport {

// The real canvas offscreen; keys go to its window, as the desktop sends
// them: the review's key table sees them first, then the focused editor.
struct TypingCanvas : PressCanvas
{
    using PressCanvas::PressCanvas;

    [[nodiscard]] LabelTextView *editor() const { return canvas->textView(); }

    void type(const QString &text)
    {
        for (const QChar c : text) {
            if (c == u'\n')
                key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            else
                key(c.isLetter() ? c.toUpper().unicode() : c.unicode(), Qt::NoModifier, QString(c));
        }
    }
    // A click with the text tool, then typing.
    void startText(Point at)
    {
        controller->setTool(ReviewTool::text);
        click(at);
    }
    [[nodiscard]] QString typedString() const
    {
        const std::optional<Mark> &typing = canvas->state().typing;
        if (!typing)
            return QStringLiteral("<none>");
        if (const auto *t = typing->kind.get<Mark::Kind::Text>())
            return t->string;
        if (const auto *c = typing->kind.get<Mark::Kind::Callout>())
            return c->string;
        return QStringLiteral("<other>");
    }
    [[nodiscard]] static QString ownString(const Mark &m)
    {
        if (const auto *t = m.kind.get<Mark::Kind::Text>())
            return t->string;
        if (const auto *c = m.kind.get<Mark::Kind::Callout>())
            return c->string;
        return {};
    }
};

} // namespace testsupport
