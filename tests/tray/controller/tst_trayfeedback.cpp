// The tray's toasts on the virtual clock, and the low-disk warning.
#include "trayfixture.h"

#include <QSignalSpy>

using namespace trayfixture;
using namespace std::chrono_literals;

namespace {

class Toasts : public TrayTest
{
protected:
    // Toasts expire by the platform's virtual clock, so time passes only through this call and the
    // tests can check exact moments without sleeping.
    void advance(Duration d) { platform->virtualClock().advance(d); }
    // Gives an empty optional when no toast is shown, so one comparison covers both the wrong text
    // and a missing toast.
    [[nodiscard]] std::optional<QString> shownText()
    {
        const std::optional<TrayFeedback> &f = tray().feedback();
        return f ? std::optional<QString>(f->text) : std::nullopt;
    }
};

} // namespace

// A starts at 0 s for 30 s and B at 2 s for 3 s. B must still show at 4.9 s and be gone at 5 s.
// The last step goes to 65 s, well past A's own end at 30 s.
TEST_F(Toasts, ANewerToastReplacesTheOldOneWhoseTimerThenClearsNothing)
{
    TrayController &t = tray();
    t.showFeedback(TrayFeedback::make(QStringLiteral("A")), 30s);
    EXPECT_EQ(shownText(), QStringLiteral("A"));
    advance(2s);
    t.showFeedback(TrayFeedback::make(QStringLiteral("B")), 3s);
    EXPECT_EQ(shownText(), QStringLiteral("B"));
    advance(2900ms);
    EXPECT_EQ(shownText(), QStringLiteral("B"));
    advance(100ms);
    EXPECT_EQ(shownText(), std::nullopt) << "gone at 5 s";
    advance(60s);
    EXPECT_EQ(shownText(), std::nullopt) << "A never returns";
}

TEST_F(Toasts, AToastClearedByHandLeavesItsTimerNothingToClear)
{
    TrayController &t = tray();
    t.showFeedback(TrayFeedback::make(QStringLiteral("A")), 3s);
    t.setFeedback(std::nullopt);
    // Created after the toast was cleared by hand, so that change is not counted and any signal
    // seen must come from the timer at 3 s.
    QSignalSpy changed(&t, &TrayController::feedbackChanged);
    advance(10s);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(t.feedback());
}

TEST_F(Toasts, EachToastHasAFreshId)
{
    EXPECT_NE(TrayFeedback::make(QStringLiteral("A")).id, TrayFeedback::make(QStringLiteral("A")).id);
}

struct DiskCase
{
    const char *name;
    // Empty means the free space could not be told, which must give no warning.
    std::optional<std::int64_t> free;
    std::optional<QString> text; // none: no warning
};

class DiskWarning : public Toasts, public testing::WithParamInterface<DiskCase>
{};

TEST_P(DiskWarning, ShowsTheFreeGigabytesForTenSecondsBelowTwoBillionBytes)
{
    platform->virtualWorkspace().setFreeDiskSpace(GetParam().free);
    TrayController &t = tray();
    t.warnIfDiskLow();
    // Checked before the early return, so the silent cases also prove that the tray folder was
    // asked about, exactly once.
    EXPECT_EQ(platform->virtualWorkspace().freeSpaceQueries(), QList<QString>{model.trayFolder()});
    if (!GetParam().text) {
        EXPECT_FALSE(t.feedback());
        return;
    }
    ASSERT_TRUE(t.feedback());
    EXPECT_EQ(t.feedback()->text, *GetParam().text);
    EXPECT_EQ(t.feedback()->icon, TrayFeedback::Icon::warning);
    EXPECT_FALSE(t.feedback()->actionTitle);
    EXPECT_FALSE(t.feedback()->action);
    // Still shown at 9.9 s and gone at 10 s, which pins the duration from both sides.
    advance(9900ms);
    EXPECT_TRUE(t.feedback());
    advance(100ms);
    EXPECT_FALSE(t.feedback());
}

// The limit is tested on bytes and not on the rounded text: 1,999,999,999 is 1.999999999 GB,
// prints as 2.0 and still warns, while 2,000,000,000 does not.
INSTANTIATE_TEST_SUITE_P(
    All, DiskWarning,
    testing::Values(DiskCase{"OnePointFive", 1'500'000'000, QStringLiteral("1.5 GB left. New captures may fail.")},
                    DiskCase{"RoundsUpToTwo", 1'999'999'999, QStringLiteral("2.0 GB left. New captures may fail.")},
                    DiskCase{"ExactlyTwoBillion", 2'000'000'000, std::nullopt},
                    DiskCase{"Unknown", std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<DiskCase> &info) { return std::string(info.param.name); });
