#include "platform/x11/selectiontimes.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QList>

#include <cstdint>
#include <optional>

namespace {

xcb_generic_event_t *asEvent(void *e)
{
    return static_cast<xcb_generic_event_t *>(e);
}

xcb_selection_request_event_t request(xcb_timestamp_t time)
{
    xcb_selection_request_event_t e{};
    e.response_type = XCB_SELECTION_REQUEST;
    e.time = time;
    return e;
}

xcb_key_press_event_t keyPress(xcb_timestamp_t time, bool sent = false)
{
    xcb_key_press_event_t e{};
    e.response_type = std::uint8_t(XCB_KEY_PRESS | (sent ? 0x80 : 0));
    e.time = time;
    return e;
}

using Outcome = x11::SelectionTimeGuard::Outcome;

// Whether the guard changed the event's time for Qt.
bool mended(x11::SelectionTimeGuard &guard, xcb_generic_event_t *event)
{
    return guard.mend(event) == Outcome::mended;
}

// A guard whose server answers `now`, counting the questions.
struct Guard
{
    xcb_timestamp_t now = 0;
    int asked = 0;
    x11::SelectionTimeGuard guard{[this] {
        ++asked;
        return now;
    }};
};

struct MendCase
{
    const char *name;
    std::optional<xcb_timestamp_t> seen;  // a key press the server stamped first
    xcb_timestamp_t serverNow;
    xcb_timestamp_t asked;                // the request's time
    xcb_timestamp_t kept;                 // its time as Qt gets it
    int questions;
};

void PrintTo(const MendCase &c, std::ostream *os)
{
    *os << c.name;
}

class SelectionTimes : public testing::TestWithParam<MendCase>
{};

} // namespace

TEST_P(SelectionTimes, ARequestStampedAheadOfTheServerCountsAsTheCurrentTime)
{
    const MendCase &c = GetParam();
    Guard g;
    g.now = c.serverNow;
    if (c.seen) {
        auto key = keyPress(*c.seen);
        EXPECT_FALSE(mended(g.guard, asEvent(&key)));
        EXPECT_EQ(key.time, *c.seen);
    }
    auto e = request(c.asked);
    EXPECT_EQ(mended(g.guard, asEvent(&e)), c.kept != c.asked);
    EXPECT_EQ(e.time, c.kept);
    EXPECT_EQ(g.asked, c.questions);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionTimes,
    testing::Values(
        // Seconds since 1970 where the server counts milliseconds since it began.
        MendCase{"SecondsSince1970", 15'239'634, 15'240'100, 1'797'412'940, XCB_CURRENT_TIME, 1},
        MendCase{"AheadBeforeAnyEvent", std::nullopt, 5'000, 9'000, XCB_CURRENT_TIME, 1},
        // A time the server gave already: it is not asked.
        MendCase{"EarlierThanAnEventSeen", 15'000, 99, 14'000, 14'000, 0},
        MendCase{"TheEventSeen", 15'000, 99, 15'000, 15'000, 0},
        // Another program saw a later event than we did.
        MendCase{"LaterThanSeenNotThanTheServer", 15'000, 16'000, 15'500, 15'500, 1},
        MendCase{"TheServersOwnNow", 15'000, 16'000, 16'000, 16'000, 1},
        // Across the wrap of the 32-bit clock.
        MendCase{"AcrossTheWrap", 0xFFFF'FF00u, 0x10, 0x8, 0x8, 1},
        MendCase{"AheadAcrossTheWrap", 0xFFFF'FF00u, 0x10, 0x5000, XCB_CURRENT_TIME, 1},
        // CurrentTime stays; a server that cannot be asked changes nothing.
        MendCase{"CurrentTime", 15'000, 16'000, XCB_CURRENT_TIME, XCB_CURRENT_TIME, 0},
        MendCase{"ServerUnknown", 15'000, 0, 1'797'412'940, 1'797'412'940, 1}),
    [](const testing::TestParamInfo<MendCase> &info) { return std::string(info.param.name); });

// The server's answer counts as a time it gave: a second request up to it
// asks no more.
TEST(SelectionTimesGuard, TheServersAnswerIsRemembered)
{
    Guard g;
    g.now = 20'000;
    auto key = keyPress(10'000);
    g.guard.mend(asEvent(&key));
    auto first = request(19'000);
    EXPECT_FALSE(mended(g.guard, asEvent(&first)));
    EXPECT_EQ(g.asked, 1);
    auto second = request(19'500);
    EXPECT_FALSE(mended(g.guard, asEvent(&second)));
    EXPECT_EQ(g.asked, 1);
}

// Events another program sent carry a time it chose, selection replies too;
// a sent key press ahead of the server is mended and teaches nothing.
TEST(SelectionTimesGuard, SentEventsAndRepliesAreCheckedToo)
{
    Guard g;
    g.now = 20'000;
    auto key = keyPress(10'000);
    g.guard.mend(asEvent(&key));

    auto sent = keyPress(500'000'000, true);
    EXPECT_TRUE(mended(g.guard, asEvent(&sent)));
    EXPECT_EQ(sent.time, XCB_CURRENT_TIME);

    xcb_selection_notify_event_t reply{};
    reply.response_type = XCB_SELECTION_NOTIFY;
    reply.time = 1'797'412'940;
    EXPECT_TRUE(mended(g.guard, asEvent(&reply)));
    EXPECT_EQ(reply.time, XCB_CURRENT_TIME);

    // The sent press taught nothing: a request just after the real one is
    // still checked against the server.
    auto req = request(10'001);
    g.guard.mend(asEvent(&req));
    EXPECT_EQ(req.time, 10'001u);
}

// Installed as a native event filter, it mends the event and lets it go on.
TEST(SelectionTimesGuard, AsAFilterItLetsEveryEventThrough)
{
    Guard g;
    g.now = 20'000;
    auto e = request(1'797'412'940);
    qintptr result = 0;
    EXPECT_FALSE(g.guard.nativeEventFilter(QByteArrayLiteral("xcb_generic_event_t"), &e, &result));
    EXPECT_EQ(e.time, XCB_CURRENT_TIME);
    auto other = request(1'797'412'940);
    EXPECT_FALSE(g.guard.nativeEventFilter(QByteArrayLiteral("windows_generic_MSG"), &other, &result));
    EXPECT_EQ(other.time, 1'797'412'940u);
}

namespace {

constexpr xcb_atom_t kDragSelection = 401;
constexpr xcb_atom_t kClipboard = 402;

// A guard over a drag whose data `answers` says it has, noting each request
// it was asked to answer.
struct DragGuard
{
    xcb_timestamp_t now = 0;
    bool answers = true;
    QList<xcb_timestamp_t> answered;
    x11::SelectionTimeGuard guard{[this] { return now; }, kDragSelection,
                                  [this](const xcb_selection_request_event_t &r) {
                                      if (answers)
                                          answered.append(r.time);
                                      return answers;
                                  }};
};

struct DragCase
{
    const char *name;
    xcb_timestamp_t serverNow;
    xcb_atom_t selection;
    xcb_timestamp_t asked;
    bool hasData;
    Outcome outcome;
    xcb_timestamp_t kept; // the time as Qt gets it (when it gets it)
};

void PrintTo(const DragCase &c, std::ostream *os)
{
    *os << c.name;
}

class DragRequestTimes : public testing::TestWithParam<DragCase>
{};

} // namespace

// A request for the drag's data with a time Qt never gave out is answered
// beside Qt, ahead of the server's clock or behind it; Qt's own times, and
// CurrentTime, go to Qt unchanged; without a drag's data, and for other
// selections, the clipboard's rule holds.
TEST_P(DragRequestTimes, ARequestForTheDragsDataWithATimeOfTheTargetsOwnIsAnsweredBesideQt)
{
    const DragCase &c = GetParam();
    DragGuard g;
    g.now = c.serverNow;
    g.answers = c.hasData;
    auto key = keyPress(c.serverNow - 2000);
    g.guard.mend(asEvent(&key));
    auto e = request(c.asked);
    e.selection = c.selection;
    EXPECT_EQ(g.guard.mend(asEvent(&e)), c.outcome);
    EXPECT_EQ(e.time, c.kept);
    const bool answered = c.outcome == Outcome::answered;
    EXPECT_EQ(g.answered, answered ? QList<xcb_timestamp_t>{c.asked} : QList<xcb_timestamp_t>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DragRequestTimes,
    testing::Values(
        // pcmanfm's seconds since 1970, while the server has run for hours...
        DragCase{"SecondsAheadOfTheServer", 15'240'100, kDragSelection, 1'797'412'940, true, Outcome::answered,
                 1'797'412'940},
        // ... and while it has run for weeks (they lie behind it then).
        DragCase{"SecondsBehindTheServer", 3'000'000'000u, kDragSelection, 1'797'412'940, true, Outcome::answered,
                 1'797'412'940},
        // The time of the drag's position or of its drop: Qt's own.
        DragCase{"ATimeQtSent", 15'240'100, kDragSelection, 15'239'000, true, Outcome::passed, 15'239'000},
        DragCase{"ATimeQtSentJustNow", 15'240'100, kDragSelection, 15'240'100, true, Outcome::passed, 15'240'100},
        // Older than any drop Qt still keeps.
        DragCase{"LongerAgoThanQtKeepsADrop", 15'240'100, kDragSelection,
                 15'240'100 - x11::SelectionTimeGuard::recentDragTime - 10'000, true, Outcome::answered,
                 15'240'100 - x11::SelectionTimeGuard::recentDragTime - 10'000},
        // The server's clock wraps every 49.7 days: Qt's time from just
        // before the wrap is still its own once events after it came...
        DragCase{"ATimeQtSentBeforeTheClockWrapped", 3'000, kDragSelection, 0xFFFF'F000u, true, Outcome::passed,
                 0xFFFF'F000u},
        // ... and a time older than Qt keeps a drop, across the wrap, is not.
        DragCase{"LongerAgoThanQtKeepsADropAcrossTheWrap", 1'000, kDragSelection,
                 xcb_timestamp_t(1'000 - x11::SelectionTimeGuard::recentDragTime - 10'000), true, Outcome::answered,
                 xcb_timestamp_t(1'000 - x11::SelectionTimeGuard::recentDragTime - 10'000)},
        // Qt finds the target by the requestor's window.
        DragCase{"CurrentTime", 15'240'100, kDragSelection, XCB_CURRENT_TIME, true, Outcome::passed, XCB_CURRENT_TIME},
        // No drag's data: Qt refuses, without taking that time.
        DragCase{"NoDataAhead", 15'240'100, kDragSelection, 1'797'412'940, false, Outcome::mended, XCB_CURRENT_TIME},
        DragCase{"NoDataBehind", 3'000'000'000u, kDragSelection, 1'797'412'940, false, Outcome::passed, 1'797'412'940},
        // The clipboard is Qt's to answer.
        DragCase{"TheClipboard", 15'240'100, kClipboard, 1'797'412'940, true, Outcome::mended, XCB_CURRENT_TIME}),
    [](const testing::TestParamInfo<DragCase> &info) { return std::string(info.param.name); });

// As a filter, an answered request goes no further: Qt would refuse it.
TEST(SelectionTimesGuard, AnAnsweredRequestStopsBeforeQt)
{
    DragGuard g;
    g.now = 20'000;
    auto e = request(1'797'412'940);
    e.selection = kDragSelection;
    qintptr result = 0;
    EXPECT_TRUE(g.guard.nativeEventFilter(QByteArrayLiteral("xcb_generic_event_t"), &e, &result));
    EXPECT_EQ(g.answered.size(), 1);
}
