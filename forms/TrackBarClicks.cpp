/*
 * Overrides two of the slider's style hints and passes on the base style's answer to the rest.
 */
#include "TrackBarClicks.h"

TrackBarClicks::TrackBarClicks(const QString& key) : QProxyStyle(key)
{
}

int TrackBarClicks::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const
{
    const int buttons = QProxyStyle::styleHint(hint, option, widget, returnData);
    switch (hint) {
    case SH_Slider_AbsoluteSetButtons:
        // QSlider tests these buttons before the page ones, so the left button must go from here
        // too.
        return buttons & ~Qt::LeftButton;
    case SH_Slider_PageSetButtons:
        return buttons | Qt::LeftButton;
    default:
        return buttons;
    }
}
