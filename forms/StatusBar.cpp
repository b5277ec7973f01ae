/*
 * Keeps a row of labels matched to a list of widths and places them beside a size grip. Setting
 * the widths replaces the labels, and both that and a resize lay them out afresh. The widths and
 * panels lists run in parallel, one entry each per panel.
 */
#include "StatusBar.h"

#include <QFrame>
#include <QLabel>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace {

constexpr int PanelGap = 2;

}

StatusBar::StatusBar(QWidget* parent) : QWidget(parent), grip(new QSizeGrip(this))
{
}

QString StatusBar::panelWidths() const
{
    QStringList texts;
    for (int width : widths)
        texts << QString::number(width);
    return texts.join(QLatin1Char(','));
}

void StatusBar::setPanelWidths(const QString& text)
{
    // The old labels go with their texts, so pointers obtained from Panel() are invalid
    // afterwards.
    qDeleteAll(panels);
    panels.clear();
    widths.clear();
    for (const QString& width : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        widths.push_back(width.trimmed().toInt());
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("Panel%1").arg(panels.size()));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        panel->setTextFormat(Qt::PlainText);
        // A child added to a parent already on screen stays hidden until shown.
        panel->show();
        panels.push_back(panel);
    }
    LayOutPanels();
}

void StatusBar::SetPanelText(int index, const QString& text)
{
    QLabel* panel = Panel(index);
    if (panel->text() != text)
        panel->setText(text);
}

QString StatusBar::PanelText(int index) const
{
    return Panel(index)->text();
}

void StatusBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOutPanels();
}

void StatusBar::LayOutPanels()
{
    const int gripWidth = grip->sizeHint().width();
    grip->setGeometry(width() - gripWidth, 0, gripWidth, height());
    int left = 0;
    for (std::size_t index = 0; index < panels.size(); ++index) {
        const bool last = index + 1 == panels.size();
        // The last panel ignores its own width: widths 100,50 in a bar 300 wide with a grip of 16
        // give panels from 0 to 98 and from 100 to 282.
        const int right = last ? width() - gripWidth : left + widths[index];
        panels[index]->setGeometry(left, PanelGap, std::max(0, right - left - PanelGap), height() - PanelGap);
        left = right;
    }
}
