#pragma once

#include "app/appmodel.h"
#include "platform/virtual/virtualplatform.h"
#include "review/editor/reviewcontroller.h"
#include "support/tempdir.h"

#include "recordingtraylink.h"

#include <memory>

namespace testsupport {

// A review controller over a real settings file and tray folder in a fresh
// temporary folder, a virtual platform and a recording tray link.
struct ReviewFixture
{
    TempDir dir;
    VirtualPlatform platform;
    RecordingTrayLink link;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ReviewController> controller;

    ReviewFixture() { open(); }

    [[nodiscard]] QString settingsPath() const { return dir.file(QStringLiteral("settings.json")); }
    [[nodiscard]] QString trayFolder() const { return dir.file(QStringLiteral("tobrinel")); }

    // A new model and controller over the same files, as at the next launch.
    void open()
    {
        controller.reset();
        model.reset();
        model = std::make_unique<AppModel>(platform, SettingsStore::open(settingsPath()), trayFolder());
        controller = std::make_unique<ReviewController>(*model, link);
    }
};

} // namespace testsupport
