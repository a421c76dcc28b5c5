#pragma once

class TrayScene;

// Exposes a scene's elements to assistive technology as the scene's
// accessible children: each element with a role, by its name, help text,
// role, state and frame. Installing is done once per process.
void installTrayAccessibility();
// The scene's elements changed: interfaces of elements gone are released.
void trayAccessibilityChanged(TrayScene *scene);
