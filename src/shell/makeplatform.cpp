#include "shell/makeplatform.h"

#include "platform/x11/procprocesses.h"
#include "platform/x11/x11hotkeys.h"
#include "platform/x11/x11platform.h"

#include <QGuiApplication>
#include <QScreen>

// The only place that chooses a backend: the application runs on X11, the
// tests build the virtual one themselves.
Result<PlatformServices, QString> makePlatform()
{
    X11Platform::Options options;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        options.scale = screen->devicePixelRatio();
    auto platform = X11Platform::open(options);
    if (!platform)
        return Failure(platform.error());
    PlatformServices services;
    services.processes = std::make_unique<ProcRunningProcesses>((*platform)->clock());
    services.hotKeys = std::make_unique<X11HotKeys>(options.displayName);
    services.platform = std::move(*platform);
    return services;
}
