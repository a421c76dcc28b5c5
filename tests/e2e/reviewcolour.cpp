// Copying a colour value from the review on a real X server: the text other
// programs read from the clipboard (xclip).
//
// The review controller runs in a child process of this test program that
// draws on the session's display, so that a real X client owns the clipboard.

#include "app/appmodel.h"
#include "review/editor/reviewcontroller.h"
#include "review/recordingtraylink.h"
#include "support/e2echildren.h"
#include "support/tempdir.h"
#include "support/virtualdesktop.h"
#include "support/xdotool.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

using testsupport::report;

namespace {

const char kReviewcolourChild[] = "TOBRINEL_REVIEWCOLOUR_E2E_CHILD";

} // namespace

// The child: copies 0x5B6A8F in the format its variable names ("hex" takes
// the stored picker format, which starts as hex), reports the toast, then
// serves the clipboard until its standard input closes.
TEST(ReviewColourOnX11Child, CopiesAndServes)
{
    const QByteArray mode = qgetenv(kReviewcolourChild);
    if (mode.isEmpty())
        GTEST_SKIP() << "started by ReviewColourOnX11 in its own process";
    auto platform = testsupport::makeVirtualPlatform({{{0, 0, 1024, 768}}});
    testsupport::LoadedModel loaded(*platform);
    AppModel &model = loaded.model();
    testsupport::RecordingTrayLink link;
    ReviewController review(model, link);
    if (mode == "rgb")
        review.copyColourValue(0x5B6A8F, ColorFormat::rgb);
    else
        review.copyColourValue(0x5B6A8F);
    report("TOAST " + (review.feedback() ? review.feedback()->text.toUtf8() : QByteArray("none")));
    testsupport::serveUntilInputCloses();
}

class ReviewColourOnX11 : public testing::TestWithParam<std::pair<const char *, const char *>>
{
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty(kReviewcolourChild))
            GTEST_SKIP() << "the child runs only its own part";
        QString error;
        session = testsupport::startSmallSession(&error);
        ASSERT_TRUE(session) << error.toStdString();
    }

    std::unique_ptr<testsupport::XSession> session;
    testsupport::ChildProcess child;
};

TEST_P(ReviewColourOnX11, PutsTheTextOnTheClipboardAndSaysSo)
{
    const auto [mode, text] = GetParam();
    const QProcessEnvironment env = testsupport::childWithoutLeakChecks(*session, kReviewcolourChild, mode);
    ASSERT_TRUE(child.startTestProgram(env, QStringLiteral("ReviewColourOnX11Child.*")));
    QByteArray toast;
    ASSERT_TRUE(child.waitForLine("TOAST", &toast, 20000)) << child.output().toStdString();
    EXPECT_EQ(toast, QByteArray("TOAST Copied ") + text);

    QByteArray out;
    ASSERT_TRUE(testsupport::readClipboard(*session, {}, &out));
    EXPECT_EQ(out, QByteArray(text));
    child.closeWriteChannel();
}

INSTANTIATE_TEST_SUITE_P(Formats, ReviewColourOnX11,
                         testing::Values(std::pair{"hex", "#5B6A8F"}, std::pair{"rgb", "rgb(91, 106, 143)"}),
                         [](const auto &info) { return std::string(info.param.first); });
