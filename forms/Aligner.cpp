/*
 * Lays out child widgets by their "Align" property, docking them to the edges of their container.
 * Install aligns each container under the root that has docked children and filters its events, so
 * that a later resize runs Align again. A docked child that is itself such a container is laid out
 * anew through its own resize event.
 */
#include "Aligner.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace {

// A framed panel docks its controls inside its border; a window to its edges.
constexpr int PanelBorder = 2;

enum class Dock { None, Top, Bottom, Left, Right, Client };

Dock DockOf(const QObject* child)
{
    if (!child->isWidgetType())
        return Dock::None;
    // A widget without the property gives an empty string, which falls through to None.
    const QString align = child->property("Align").toString();
    if (align == QLatin1String("alTop"))
        return Dock::Top;
    if (align == QLatin1String("alBottom"))
        return Dock::Bottom;
    if (align == QLatin1String("alLeft"))
        return Dock::Left;
    if (align == QLatin1String("alRight"))
        return Dock::Right;
    if (align == QLatin1String("alClient"))
        return Dock::Client;
    return Dock::None;
}

bool HasAlignedChildren(const QWidget* container)
{
    const QObjectList& children = container->children();
    return std::any_of(children.begin(), children.end(),
                       [](const QObject* child) { return DockOf(child) != Dock::None; });
}

}

void Aligner::Install(QWidget* root)
{
    auto* aligner = new Aligner(root);
    QList<QWidget*> containers = root->findChildren<QWidget*>();
    // findChildren leaves out the root itself.
    containers.prepend(root);
    for (QWidget* container : containers) {
        // Decided once: a container with no docked child at this point gets no filter.
        if (!HasAlignedChildren(container))
            continue;
        container->installEventFilter(aligner);
        Align(container);
    }
}

void Aligner::Align(QWidget* container)
{
    const int border = container->isWindow() ? 0 : PanelBorder;
    int left = border;
    int top = border;
    int right = container->width() - border;
    int bottom = container->height() - border;
    // The order settles who gets the corners: top and bottom take the full width, left and right
    // the height between them, and the client the rest. In a 400 by 300 window with a top of 30, a
    // bottom of 20 and a left of 100, the client gets 300 by 250 at (100, 30).
    for (Dock dock : {Dock::Top, Dock::Bottom, Dock::Left, Dock::Right, Dock::Client}) {
        for (QObject* child : container->children()) {
            if (DockOf(child) != dock)
                continue;
            auto* widget = static_cast<QWidget*>(child);
            // Never negative, even when the docked children need more room than the container has.
            const int width = std::max(0, right - left);
            const int height = std::max(0, bottom - top);
            switch (dock) {
            case Dock::Top:
                widget->setGeometry(left, top, width, widget->height());
                top += widget->height();
                break;
            case Dock::Bottom:
                // The edge moves before placing, so the first bottom child lies lowest and the
                // next above it.
                bottom -= widget->height();
                widget->setGeometry(left, bottom, width, widget->height());
                break;
            case Dock::Left:
                widget->setGeometry(left, top, widget->width(), height);
                left += widget->width();
                break;
            case Dock::Right:
                right -= widget->width();
                widget->setGeometry(right, top, widget->width(), height);
                break;
            case Dock::Client:
            case Dock::None:
                widget->setGeometry(left, top, width, height);
                break;
            }
        }
    }
}

bool Aligner::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends the resize event after the new size is set, so Align reads the current width and
    // height.
    if (event->type() == QEvent::Resize)
        Align(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}
