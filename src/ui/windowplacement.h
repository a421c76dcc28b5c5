#pragma once

class QWidget;

// Shows one of our ordinary windows: centred in the primary screen's
// available area the first time (`placed` remembers it), then raised and
// asked to be activated.
void presentWindow(QWidget *window, bool &placed);
