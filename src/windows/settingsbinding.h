#pragma once

#include <QList>

class AppSettings;
class QWidget;
class SwitchRow;

// Small helpers the settings pages share.

// The children in a row, centred vertically, `spacing` apart, at the leading
// edge.
[[nodiscard]] QWidget *settingsHBox(const QList<QWidget *> &children, int spacing);

// A switch that shows a Boolean setting (and every later change of it) and
// writes it when flipped.
void bindSwitch(SwitchRow *row, AppSettings &settings, bool (AppSettings::*read)() const,
                void (AppSettings::*write)(bool), void (AppSettings::*changed)());
