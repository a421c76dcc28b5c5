/*
 * Lays widgets out in a row, and ties a switch to a setting in both directions through the getter,
 * setter and signal the caller names.
 */
#include "windows/settingsbinding.h"

#include "app/appsettings.h"
#include "ui/settingskit.h"

#include <QHBoxLayout>

QWidget *settingsHBox(const QList<QWidget *> &children, int spacing)
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (QWidget *child : children)
        row->addWidget(child, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return holder;
}

void bindSwitch(SwitchRow *row, AppSettings &settings, bool (AppSettings::*read)() const,
                void (AppSettings::*write)(bool), void (AppSettings::*changed)())
{
    auto show = [row, &settings, read] { row->setOn((settings.*read)()); };
    show();
    // `row` is the context of both connections, so they end with it. `settings` is held by
    // reference and must outlive the row's last flip.
    QObject::connect(&settings, changed, row, show);
    QObject::connect(row, &SwitchRow::flipped, row, [&settings, write](bool on) { (settings.*write)(on); });
}
