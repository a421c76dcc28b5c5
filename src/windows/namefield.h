#pragma once

#include <QLineEdit>
#include <QWidget>

#include <functional>

// The text field inside a NameField: frameless, on the field's own face. It
// takes the focus and selects all of its text one event-loop turn after it
// first shows (typing then replaces the whole name), reports gaining and
// losing the focus, calls `onCancel` on Esc and leaves Return to its window.
class SelectingTextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit SelectingTextField(QWidget *parent = nullptr);

    std::function<void(bool)> onFocus = [](bool) {};
    std::function<void()> onCancel = [] {};

protected:
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_selectedOnce = false;
};

// A name entry: the field on a rounded face, with the accent focus ring
// 3 points outside it while it has the focus (shown from the first frame).
// `text` is set from outside only when it differs, so typing never loses the
// caret; every edit is reported through `edited`.
class NameField : public QWidget
{
    Q_OBJECT
public:
    static constexpr int fieldWidth = 236;
    static constexpr int fieldHeight = 30;
    static constexpr int ringOutset = 3;

    explicit NameField(QWidget *parent = nullptr);

    [[nodiscard]] SelectingTextField *lineEdit() const { return m_edit; }
    [[nodiscard]] bool isFocused() const { return m_focused; }
    void setText(const QString &text);
    void setOnCancel(std::function<void()> onCancel) { m_edit->onCancel = std::move(onCancel); }
    // The field's face, in this widget's coordinates.
    [[nodiscard]] QRectF faceRect() const;

signals:
    void edited(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SelectingTextField *m_edit = nullptr;
    bool m_focused = true;
};
