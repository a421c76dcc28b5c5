#pragma once

#include "support/xclient.h"
#include "support/xsession.h"

#include <gtest/gtest.h>

#include <memory>

class X11Platform;

namespace testsupport {

// The tests of a suite share one X session (it takes seconds to start);
// each test gets a fresh X11 backend and test client on it. A suite starts
// the session in its SetUpTestSuite with startSession.
class X11SuiteTest : public testing::Test
{
protected:
    static void startSession(const XSession::Options &options);
    static void TearDownTestSuite();

    X11SuiteTest();
    ~X11SuiteTest() override;
    void SetUp() override;

    static XSession *s_session;
    std::unique_ptr<X11Platform> platform;
    std::unique_ptr<TestClient> client;
};

} // namespace testsupport
