#include "Accessibility.h"

#include <QAccessibleWidget>

#include <algorithm>
#include <cmath>

#include "Application.h"
#include "NumberFormat.h"
#include "TrackBar.h"

namespace {

// A slider read and set in the units of its value, position / divisor.
class AccessibleTrackBar : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleTrackBar(TrackBar* trackBar) : QAccessibleWidget(trackBar, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return FormatGeneral(InUnits(trackBar()->Position()), Application::DecimalSeparator());
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return InUnits(trackBar()->Position()); }
    QVariant maximumValue() const override { return InUnits(trackBar()->maximum()); }
    QVariant minimumValue() const override { return InUnits(trackBar()->minimum()); }
    QVariant minimumStepSize() const override { return InUnits(trackBar()->singleStep()); }

    // As the user would move it: the nearest position, and its change event.
    void setCurrentValue(const QVariant& value) override
    {
        const double position = std::round(value.toDouble() * trackBar()->valueDivisor());
        if (std::isfinite(position))
            trackBar()->SetPosition(static_cast<int>(
                std::clamp(position, double(trackBar()->minimum()), double(trackBar()->maximum()))));
    }

private:
    TrackBar* trackBar() const { return static_cast<TrackBar*>(widget()); }
    double InUnits(int position) const { return double(position) / trackBar()->valueDivisor(); }
};

// A window named by its title, as its title bar shows it. Qt's own interface
// names a window in different ways from one version to the next (6.11 gives
// it no name at all), so this one says it outright.
class AccessibleForm : public QAccessibleWidget {
public:
    explicit AccessibleForm(QWidget* form) : QAccessibleWidget(form, QAccessible::Window) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->windowTitle();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* CreateInterface(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("TrackBar"))
        return new AccessibleTrackBar(static_cast<TrackBar*>(widget));
    if (className == QLatin1String("Form") && widget->isWindow())
        return new AccessibleForm(widget);
    if (className == QLatin1String("StatusBar"))
        return new QAccessibleWidget(widget, QAccessible::StatusBar);
    if (className == QLatin1String("PaintBox") || className == QLatin1String("PictureBox"))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    return nullptr;
}

}

// Qt keeps a factory once, however often it is installed.
void InstallAccessibility()
{
    QAccessible::installFactory(CreateInterface);
}
