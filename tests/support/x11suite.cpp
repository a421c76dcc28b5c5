/*
 * Shares one X session among a suite's tests, with a fresh backend and client for each.
 */
#include "support/x11suite.h"

#include "platform/x11/x11platform.h"

namespace testsupport {

XSession *X11SuiteTest::s_session = nullptr;

void X11SuiteTest::startSession(const XSession::Options &options)
{
    QString error;
    // The static pointer owns the session from here until TearDownTestSuite deletes it.
    s_session = XSession::start(options, &error).release();
    ASSERT_TRUE(s_session) << error.toStdString();
}

void X11SuiteTest::TearDownTestSuite()
{
    delete s_session;
    // A later suite that starts no session then fails SetUp's first assertion.
    s_session = nullptr;
}

X11SuiteTest::X11SuiteTest() = default;
X11SuiteTest::~X11SuiteTest() = default;

void X11SuiteTest::SetUp()
{
    ASSERT_TRUE(s_session);
    auto opened = X11Platform::open({s_session->displayName(), 1});
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    platform = std::move(opened.value());
    client = std::make_unique<TestClient>(s_session->displayName());
    ASSERT_TRUE(client->ok());
}

} // namespace testsupport
