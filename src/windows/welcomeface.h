#pragma once

#include <QString>
#include <QStringList>

#include <array>

// What the welcome view shows in one of its faces: waiting for the
// Screen Recording permission (gently at first, sharper when it was taken
// away), or granted and asking for a relaunch.
struct WelcomeFace
{
    enum class Step { plain, current, done };

    bool granted = false;
    QString title;
    QString subtitle;
    std::array<Step, 3> steps{};
    QString status;
    QString firstButton;  // -> later
    QString secondButton; // the default button: openSettings, or relaunch once granted

    friend bool operator==(const WelcomeFace &, const WelcomeFace &) = default;

    [[nodiscard]] static WelcomeFace make(bool granted, bool offAgain);
    // The three steps' texts, the same in every face.
    [[nodiscard]] static QStringList stepTexts();
    // What a screen reader says of a step's state, empty for none.
    [[nodiscard]] static QString stepAccessibleValue(int index, Step step);
};
