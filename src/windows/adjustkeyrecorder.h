#pragma once

#include "model/adjustkey.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

class AppSettings;
class Note;
class OutsidePress;
class QKeyEvent;
class ThemeButton;
class Workspace;

// Chooses the adjust key of the capture overlay: Alt (the default) or one
// ordinary key, shown as a key chip. A click on the field records; the next
// key press or Alt decides, and keys the overlay itself uses are refused with
// a note and the beep. The fn key never reaches X clients, so it is never
// recorded; a stored `function` acts and shows as Alt.
class AdjustKeyRecorder : public QWidget
{
    Q_OBJECT
public:
    AdjustKeyRecorder(AppSettings &settings, Workspace &workspace, QWidget *parent = nullptr);

    // The key codes the overlay uses (Esc, Return, keypad Enter, Tab, Space,
    // the arrows, N, M, R and the main-row digits).
    [[nodiscard]] static const QSet<quint16> &takenKeyCodes();
    [[nodiscard]] static QString takenText();
    // What the chip shows for a key ("⌥" for Alt and for a stored fn).
    [[nodiscard]] static QString symbol(const AdjustKey &key);

    [[nodiscard]] bool isRecording() const { return m_recording; }
    [[nodiscard]] const QString &problem() const { return m_problem; }
    [[nodiscard]] QWidget *keyField() const;
    [[nodiscard]] QWidget *captureWidget() const;
    [[nodiscard]] ThemeButton *useOptionButton() const { return m_useOption; }
    [[nodiscard]] Note *note() const { return m_note; }
    // The chip's text, or the prompt while recording.
    [[nodiscard]] QString fieldText() const;

    // Recording ends with a key, Alt or Esc, and when the user turns away:
    // the focus leaves it, or the pointer is pressed elsewhere in the window.
    void startRecording();
    // One key press while recording.
    void handleKey(const QKeyEvent &event);
    // One modifier change while recording: Alt going down chooses Alt.
    void handleFlags(Qt::KeyboardModifiers modifiers);
    void useOption();

private:
    class Field;
    class CaptureWidget;
    void refuse();
    // With `keepFocus` the keyboard goes back where it was before recording
    // (the field, when Space or Return there started it).
    void stopRecording(bool keepFocus);
    void setProblem(const QString &problem);
    void updateView();

    AppSettings &m_settings;
    Workspace &m_workspace;
    bool m_recording = false;
    QString m_problem;
    Field *m_field = nullptr;
    CaptureWidget *m_capture = nullptr;
    ThemeButton *m_useOption = nullptr;
    Note *m_note = nullptr;
    OutsidePress *m_outside = nullptr;
    QPointer<QWidget> m_focusBefore;
};
