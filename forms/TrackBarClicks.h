#pragma once

#include <QProxyStyle>

// A style as the platform picks it, but for one thing: a left click beside a
// slider's thumb moves it a page towards the click, as Windows' trackbar
// does, where Windows 11's style would put the thumb where the click is.
class TrackBarClicks : public QProxyStyle {
    Q_OBJECT

public:
    // The base style by its key, made anew: a proxy owns its base.
    explicit TrackBarClicks(const QString& key);

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
};
