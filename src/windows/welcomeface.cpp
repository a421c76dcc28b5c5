/*
 * Builds everything the welcome view shows from two flags, as a plain value without widgets. The
 * view compares a new face with the one it holds to see whether anything changed, so make must
 * give equal faces for equal flags. The step texts are kept apart from the face and match its
 * steps array by index.
 */
#include "windows/welcomeface.h"

WelcomeFace WelcomeFace::make(bool granted, bool offAgain)
{
    WelcomeFace face;
    face.granted = granted;
    // Once granted, offAgain no longer matters: both values give the same face.
    if (granted) {
        face.title = QStringLiteral("One more step: reopen Tobrinel");
        face.subtitle = QStringLiteral("The desktop applies Screen Recording once Tobrinel opens again.");
        // Only the relaunch is left, so the third step is the current one.
        face.steps = {Step::done, Step::done, Step::current};
        face.status = QStringLiteral("Screen Recording is on");
        face.firstButton = QStringLiteral("Reopen later");
        face.secondButton = QStringLiteral("Reopen Tobrinel");
        return face;
    }
    if (offAgain) {
        face.title = QStringLiteral("Screen Recording is off");
        face.subtitle = QStringLiteral("The desktop turned off Screen Recording for Tobrinel.");
    } else {
        face.title = QStringLiteral("Tobrinel needs to see your screen");
        face.subtitle = QStringLiteral(
            "Screen Recording lets Tobrinel capture what you select. Nothing leaves your computer.");
    }
    face.steps = {Step::current, Step::plain, Step::plain};
    face.status = QStringLiteral("Waiting for permission");
    face.firstButton = QStringLiteral("Later");
    face.secondButton = QStringLiteral("Open Settings");
    return face;
}

QStringList WelcomeFace::stepTexts()
{
    // No desktop settings page of X11 gates screen capture, so the first step
    // names the settings application alone.
    return {
        QStringLiteral("Open Settings."),
        QStringLiteral("Turn on Tobrinel."),
        QStringLiteral("Reopen Tobrinel when asked. Your tray and open review are kept."),
    };
}

QString WelcomeFace::stepAccessibleValue(int index, Step step)
{
    // The cases follow what make hands out: the first step is done or current, the second done or
    // plain, the third current or plain. Another index gives an empty text.
    switch (index) {
    case 0:
        return step == Step::done ? QStringLiteral("done") : QStringLiteral("current step");
    case 1:
        return step == Step::done ? QStringLiteral("done") : QString();
    case 2:
        return step == Step::current ? QStringLiteral("current step") : QString();
    default:
        return {};
    }
}
