#pragma once

#include "capture/overlaycontroller.h"
#include "capture/screencapturer.h"
#include "capture/shareablecontent.h"

#include "support/virtualdesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>

// The capture overlay as the application builds it, on a virtual desktop of
// these displays (identifiers 1, 2, … in order), its results and
// cancellations counted. At the end the run is torn down and the clock moved
// on, so that every pending freeze and capture finishes before the
// controller goes.
class OverlayFixture : public testing::Test
{
protected:
    explicit OverlayFixture(std::initializer_list<testsupport::DisplaySpec> displays)
        : platform(testsupport::makeVirtualPlatform(displays))
        , cache(std::make_unique<ShareableContentCache>(*platform))
        , capturer(std::make_unique<ScreenCapturer>(*platform, *cache))
        , controller(std::make_unique<OverlayController>(*platform, *capturer))
    {
        controller->onConfirm = [this](const OverlayResult &r) { results.append(r); };
        controller->onCancel = [this] { ++cancels; };
    }
    ~OverlayFixture() override { endOverlay(); }

    // Ends the overlay early, for a fixture that needs its own members alive
    // meanwhile (a log) or must undo something after.
    void endOverlay()
    {
        if (!controller)
            return;
        controller->teardown();
        advance(std::chrono::seconds(10));
        controller.reset();
    }

    void advance(Duration d) { platform->virtualClock().advance(d); }
    OverlaySession &session() { return controller->session(); }

    std::unique_ptr<VirtualPlatform> platform;
    std::unique_ptr<ShareableContentCache> cache;
    std::unique_ptr<ScreenCapturer> capturer;
    std::unique_ptr<OverlayController> controller;
    QList<OverlayResult> results;
    int cancels = 0;
};
