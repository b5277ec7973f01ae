#pragma once

#include <QWidget>

#include <vector>

class QLabel;
class QSizeGrip;

// A status line of text panels with lowered borders, laid out from the left by
// their widths; the last panel runs to the size grip at the right end.
class StatusBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString panelWidths READ panelWidths WRITE setPanelWidths)

public:
    explicit StatusBar(QWidget* parent = nullptr);

    // The widths as a comma-separated list, one panel each.
    QString panelWidths() const;
    void setPanelWidths(const QString& widths);

    int PanelCount() const { return static_cast<int>(panels.size()); }
    QLabel* Panel(int index) const { return panels.at(static_cast<std::size_t>(index)); }

    // Writing the text a panel already has changes nothing.
    void SetPanelText(int index, const QString& text);
    QString PanelText(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOutPanels();

    std::vector<int> widths;
    std::vector<QLabel*> panels;
    QSizeGrip* grip;
};
