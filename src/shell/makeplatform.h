#pragma once

#include "model/result.h"

#include <QString>

#include <memory>

class GlobalHotKeys;
class Platform;
class RunningProcesses;

// The desktop services the application runs on. Declared so that the ones
// that use the platform's clock go before it.
struct PlatformServices
{
    std::unique_ptr<Platform> platform;
    // One per process: every HotKeyCenter registers through it.
    std::unique_ptr<GlobalHotKeys> hotKeys;
    std::unique_ptr<RunningProcesses> processes;
};

// The real desktop: the X server named by $DISPLAY. Needs the QGuiApplication
// (its scale is Qt's). Fails with a plain message when no X server answers.
[[nodiscard]] Result<PlatformServices, QString> makePlatform();
