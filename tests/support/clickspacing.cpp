#include "support/clickspacing.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

#include <algorithm>
#include <optional>

namespace testsupport {

namespace {

std::optional<QElapsedTimer> lastPressDone;

// Qt's own interval, which the program takes as no desktop setting (no
// XSETTINGS manager runs in the tests' sessions) says otherwise; the margin
// covers the clocks' granularity.
qint64 singleClickGap()
{
    constexpr int qtDefault = 400;
    const int hinted = qGuiApp ? QGuiApplication::styleHints()->mouseDoubleClickInterval() : qtDefault;
    return std::max(hinted, qtDefault) + 50;
}

} // namespace

void awaitSingleClick()
{
    if (!lastPressDone)
        return;
    // The server stamped the last press before the call that sent it
    // returned, and stamps the next one after it is sent; both clocks run at
    // the same rate, so this much time here is at least as much there.
    const qint64 left = singleClickGap() - lastPressDone->elapsed();
    // Events go on being handled meanwhile: some tests run the program in
    // this process.
    if (left > 0)
        QTest::qWait(int(left));
}

void notePress()
{
    lastPressDone.emplace();
    lastPressDone->start();
}

} // namespace testsupport
