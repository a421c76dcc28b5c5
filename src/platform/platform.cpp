#include "platform/platform.h"

#include "platform/clock.h"
#include "platform/displays.h"
#include "platform/inputstate.h"
#include "platform/permission.h"
#include "platform/screengrabber.h"
#include "platform/windowcapture.h"
#include "platform/windowframes.h"
#include "platform/windowlist.h"
#include "platform/workspace.h"

Platform::Platform() = default;

// Members go in reverse order: the clock last.
Platform::~Platform() = default;
