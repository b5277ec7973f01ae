#include "SystemColours.h"

#include <QPalette>
#include <QWidget>

#include "DesktopColours.h"

namespace {

struct SystemColourRole {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// By index: scroll bar, desktop, active caption, inactive caption, menu, window,
// window frame, menu text, window text, caption text, active border, inactive
// border, application workspace, highlight, highlight text, button face, button
// shadow, grey text, button text, inactive caption text, button highlight, 3-D
// dark shadow, 3-D light, tooltip text, tooltip background, (none), hot light,
// active and inactive caption gradients, menu highlight, menu bar.
constexpr SystemColourRole Roles[] = {
    {QPalette::Active, QPalette::Button},        {QPalette::Active, QPalette::Dark},
    {QPalette::Active, QPalette::Highlight},     {QPalette::Inactive, QPalette::Mid},
    {QPalette::Active, QPalette::Window},        {QPalette::Active, QPalette::Base},
    {QPalette::Active, QPalette::Shadow},        {QPalette::Active, QPalette::WindowText},
    {QPalette::Active, QPalette::Text},          {QPalette::Active, QPalette::HighlightedText},
    {QPalette::Active, QPalette::Window},        {QPalette::Inactive, QPalette::Window},
    {QPalette::Active, QPalette::Mid},           {QPalette::Active, QPalette::Highlight},
    {QPalette::Active, QPalette::HighlightedText}, {QPalette::Active, QPalette::Button},
    {QPalette::Active, QPalette::Dark},          {QPalette::Disabled, QPalette::Text},
    {QPalette::Active, QPalette::ButtonText},    {QPalette::Inactive, QPalette::WindowText},
    {QPalette::Active, QPalette::Light},         {QPalette::Active, QPalette::Shadow},
    {QPalette::Active, QPalette::Midlight},      {QPalette::Active, QPalette::ToolTipText},
    {QPalette::Active, QPalette::ToolTipBase},   {QPalette::Active, QPalette::NoRole},
    {QPalette::Active, QPalette::Link},          {QPalette::Active, QPalette::Highlight},
    {QPalette::Inactive, QPalette::Mid},         {QPalette::Active, QPalette::Highlight},
    {QPalette::Active, QPalette::Window},
};
static_assert(std::size(Roles) == 31);

}

SystemColourTable MakeSystemColourTable(const QPalette& palette)
{
    SystemColourTable table;
    table.fill(OpaqueAlpha);
    for (std::size_t index = 0; index < std::size(Roles); ++index)
        if (Roles[index].role != QPalette::NoRole)
            table[index] = OpaqueAlpha | palette.color(Roles[index].group, Roles[index].role).rgb();
    return table;
}

QColor ColourToQColor(ColourValue colour)
{
    // Only a system colour needs the table.
    if (colour >= 0)
        return QColor::fromRgb(ColourToArgb(colour, nullptr));
    const SystemColourTable table = DesktopColours();
    return QColor::fromRgb(ColourToArgb(colour, table.data()));
}

void SetWidgetColour(QWidget* widget, ColourValue colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ColourToQColor(colour));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}
