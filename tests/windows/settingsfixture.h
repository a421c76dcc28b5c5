#pragma once

#include "app/appsettings.h"
#include "platform/virtual/virtualplatform.h"
#include "support/tempdir.h"
#include "support/virtualdesktop.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace testsupport {

// Settings over a real file in a fresh folder, and a virtual platform.
struct SettingsFixture
{
    TempDir dir;
    std::unique_ptr<VirtualPlatform> platform = makeVirtualPlatform({{Rect{0, 0, 1440, 900}}});
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>(SettingsStore::open(settingsPath()));

    [[nodiscard]] QString settingsPath() const { return dir.file(QStringLiteral("settings.json")); }
    [[nodiscard]] VirtualWorkspace &workspace() const { return platform->virtualWorkspace(); }
    // The settings file as written.
    [[nodiscard]] QJsonObject stored() const
    {
        QFile file(settingsPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // A new reader of the same file.
    [[nodiscard]] std::unique_ptr<AppSettings> reread() const
    {
        return std::make_unique<AppSettings>(SettingsStore::open(settingsPath()));
    }
};

} // namespace testsupport
