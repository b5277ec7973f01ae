#include "SystemColours.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "Contrast.h"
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

// Text drawn on a colour of the layout's own takes the desktop's text colour
// where that reads on it, and otherwise black or white, as Windows' own text
// on such a panel is the window-text colour chosen against it. Styles draw
// the captions of radio buttons and check boxes in the window's text colour
// or in the one for text on a field; where the panel's text differs from the
// desktop's, the fields drawn on the panel, their indicators among them, take
// the panel's look too: text of that colour on white or black. On a system
// colour, text starts from the desktop's colours, not those chosen for a fixed
// colour around it, and they read there where the system colours come from
// the palette; Windows' come from the system, which a dark palette (its dark
// mode's, or the application's) leaves light, so there the same choice holds.
void SetWidgetColour(QWidget* widget, ColourValue colour)
{
    const QColor surface = ColourToQColor(colour);
    const QPalette desktop = QApplication::palette(widget);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, surface);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::Base})
            palette.setColor(group, role, desktop.color(group, role));
        if (group == QPalette::Disabled)
            continue;
        const QColor text = ReadableTextColour(surface, desktop.color(group, QPalette::WindowText));
        if (text == desktop.color(group, QPalette::WindowText))
            continue;
        const QColor field = ContrastRatio(text, Qt::white) >= ContrastRatio(text, Qt::black) ? Qt::white : Qt::black;
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Base, field);
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}
