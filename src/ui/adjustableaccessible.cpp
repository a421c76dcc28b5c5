/*
 * Connects widgets that also derive from AccessibleAdjustable to Qt's accessibility. Once install
 * has registered the factory, Qt can ask it for an interface, and a matching widget gets one that
 * forwards text, range and actions to the widget, so no value is kept here. Changes travel the
 * other way through valueChanged, which has to be called after the value has moved, because it
 * reads the range at that moment.
 */
#include "ui/adjustableaccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

// Takes one step whatever the distance: at 0.5 with a step of 0.01, a request for 0.8 leads to a
// single adjustBy(1). An equal value or NaN fails both comparisons and changes nothing.
void AccessibleAdjustable::setAdjustableValue(double value)
{
    const Range r = adjustableRange();
    if (value > r.value)
        adjustBy(1);
    else if (value < r.value)
        adjustBy(-1);
}

namespace {

class AdjustableInterface : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    AdjustableInterface(QWidget *widget, AccessibleAdjustable *adjustable)
        : QAccessibleWidget(widget, QAccessible::Slider), m_adjustable(adjustable)
    {}

    // One element: what it is drawn of stays out of the tree.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return m_adjustable->adjustableText();
        return QAccessibleWidget::text(t);
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The value interface is a second base class, so the pointer has to be converted to that
        // base before it becomes a void pointer.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString &name) override
    {
        if (name == increaseAction())
            m_adjustable->adjustBy(1);
        else if (name == decreaseAction())
            m_adjustable->adjustBy(-1);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    QVariant currentValue() const override { return m_adjustable->adjustableRange().value; }
    void setCurrentValue(const QVariant &value) override { m_adjustable->setAdjustableValue(value.toDouble()); }
    QVariant maximumValue() const override { return m_adjustable->adjustableRange().maximum; }
    QVariant minimumValue() const override { return m_adjustable->adjustableRange().minimum; }
    QVariant minimumStepSize() const override { return m_adjustable->adjustableRange().step; }

private:
    AccessibleAdjustable *m_adjustable;
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (auto *adjustable = dynamic_cast<AccessibleAdjustable *>(widget))
        return new AdjustableInterface(widget, adjustable);
    // Null lets Qt go on to its other factories, so ordinary widgets keep their usual interface.
    return nullptr;
}

} // namespace

namespace AdjustableAccessible {

void install()
{
    // The static's initialiser runs once, so later calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

void valueChanged(QWidget *widget)
{
    auto *adjustable = dynamic_cast<AccessibleAdjustable *>(widget);
    if (!adjustable || !QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(widget, adjustable->adjustableRange().value);
    QAccessible::updateAccessibility(&event);
}

} // namespace AdjustableAccessible
