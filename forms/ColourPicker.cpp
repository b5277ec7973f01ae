/*
 * Builds the picker's window in its constructor and keeps one current colour in step across the
 * swatches, the three spin boxes and the preview. A click on a filled swatch goes through Choose,
 * which loads the spin boxes and then calls ShowChosen; an edit of a spin box goes straight to
 * ShowChosen with the colour the three boxes make up. The custom colours are worked on as a copy,
 * which the caller reads back once the dialog has ended.
 */
#include "ColourPicker.h"

#include <QButtonGroup>
#include <QColor>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ColourSwatch.h"
#include "DialogTitleBar.h"
#include "SystemColours.h"

namespace {

constexpr int GridColumns = 8;

// Packs red into the lowest byte, green into the next and blue above it: 255, 128, 0 gives
// 0x0080FF. Choose unpacks in the same order.
ColourValue FromRgb(int red, int green, int blue)
{
    return red | (green << 8) | (blue << 16);
}

ColourValue FromQColor(const QColor& colour)
{
    return FromRgb(colour.red(), colour.green(), colour.blue());
}

// Eight hues in five shades, and a row of greys from black to white.
std::vector<ColourValue> MakeBasicColours()
{
    const int hues[GridColumns] = {0, 30, 60, 120, 180, 210, 270, 300};
    const struct {
        int saturation;
        int value;
    } shades[] = {{128, 255}, {255, 255}, {255, 192}, {255, 128}, {255, 64}};
    std::vector<ColourValue> colours;
    // The hue runs in the inner loop, so each shade fills one row of the grid when the constructor
    // lays the colours out in order.
    for (const auto& shade : shades)
        for (int hue : hues)
            colours.push_back(FromQColor(QColor::fromHsv(hue, shade.saturation, shade.value)));
    for (int grey : {0x00, 0x20, 0x40, 0x60, 0x80, 0xA0, 0xC0, 0xFF})
        colours.push_back(FromRgb(grey, grey, grey));
    return colours;
}

QSpinBox* ChannelBox(QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    // One byte per channel: FromRgb masks nothing, so a larger value would spill into the next
    // channel.
    box->setRange(0, 255);
    return box;
}

}

const std::vector<ColourValue>& ColourPicker::BasicColours()
{
    static const std::vector<ColourValue> colours = MakeBasicColours();
    return colours;
}

ColourPicker::ColourPicker(ColourValue colour, const ColorDialog::CustomColours& customColours, QWidget* owner)
    : QDialog(owner), chosen(colour), custom(customColours), swatches(new QButtonGroup(this))
{
    setWindowTitle(tr("Color"));
    setWindowModality(Qt::ApplicationModal);
    // Comes before the window is shown, as it may change the window's flags and its top margin.
    DialogTitleBar::Decorate(this);

    auto* layout = new QGridLayout(this);
    // Ties the window to its layout's size hint: it grows when the definition part appears, and
    // the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* choosing = new QVBoxLayout;
    layout->addLayout(choosing, 0, 0);

    auto* basicGrid = new QGridLayout;
    basicGrid->setSpacing(0);
    for (ColourValue basic : BasicColours()) {
        auto* swatch = new ColourSwatch(this);
        swatch->SetColour(basic);
        // The number of swatches made so far gives the cell: with nine before it, a swatch goes to
        // row 9 / 8 = 1, column 9 % 8 = 1.
        basicGrid->addWidget(swatch, static_cast<int>(basicSwatches.size()) / GridColumns,
                             static_cast<int>(basicSwatches.size()) % GridColumns);
        swatches->addButton(swatch);
        connect(swatch, &QAbstractButton::clicked, this, [this, basic] { Choose(basic); });
        basicSwatches.push_back(swatch);
    }
    auto* basicLabel = new QLabel(tr("&Basic colors:"), this);
    basicLabel->setBuddy(basicSwatches.front());
    choosing->addWidget(basicLabel);
    choosing->addLayout(basicGrid);

    auto* customGrid = new QGridLayout;
    customGrid->setSpacing(0);
    for (int index = 0; index < ColorDialog::CustomColourCount; ++index) {
        auto* swatch = new ColourSwatch(this);
        swatch->SetColour(custom[static_cast<std::size_t>(index)]);
        customGrid->addWidget(swatch, index / GridColumns, index % GridColumns);
        swatches->addButton(swatch);
        connect(swatch, &QAbstractButton::clicked, this, [this, index] {
            // Even an empty box becomes the one that AddCustomColour fills next; having no colour
            // to choose, it leaves the current one as it is.
            customTarget = index;
            if (const auto defined = custom[static_cast<std::size_t>(index)])
                Choose(*defined);
        });
        customSwatches.push_back(swatch);
    }
    auto* customLabel = new QLabel(tr("&Custom colors:"), this);
    customLabel->setBuddy(customSwatches.front());
    choosing->addWidget(customLabel);
    choosing->addLayout(customGrid);

    defineButton = new QPushButton(tr("&Define Custom Colors >>"), this);
    defineButton->setObjectName(QStringLiteral("DefineButton"));
    choosing->addWidget(defineButton);
    connect(defineButton, &QPushButton::clicked, this, [this] { ShowDefinition(true); });

    definition = new QWidget(this);
    auto* defining = new QGridLayout(definition);
    red = ChannelBox(definition);
    green = ChannelBox(definition);
    blue = ChannelBox(definition);
    red->setObjectName(QStringLiteral("Red"));
    green->setObjectName(QStringLiteral("Green"));
    blue->setObjectName(QStringLiteral("Blue"));
    int row = 0;
    for (auto [caption, box] : {std::pair{tr("&Red:"), red}, std::pair{tr("&Green:"), green}, std::pair{tr("Bl&ue:"), blue}}) {
        auto* label = new QLabel(caption, definition);
        label->setBuddy(box);
        defining->addWidget(label, row, 0);
        defining->addWidget(box, row, 1);
        connect(box, &QSpinBox::valueChanged, this, [this] { ShowChosen(DefinedColour()); });
        ++row;
    }
    preview = new QLabel(definition);
    preview->setObjectName(QStringLiteral("Preview"));
    // ShowChosen shows the colour through the label's background role, which is painted only with
    // this set.
    preview->setAutoFillBackground(true);
    preview->setMinimumSize(64, 40);
    preview->setFrameStyle(QFrame::Box);
    defining->addWidget(preview, 0, 2, 3, 1);
    auto* addButton = new QPushButton(tr("&Add to Custom Colors"), definition);
    addButton->setObjectName(QStringLiteral("AddButton"));
    // The loop leaves row at 3, so the button lies below the three boxes and the preview that
    // spans them.
    defining->addWidget(addButton, row, 0, 1, 3);
    connect(addButton, &QPushButton::clicked, this, &ColourPicker::AddCustomColour);
    layout->addWidget(definition, 0, 1);
    // Only hidden: Choose goes on setting its boxes, so they hold the current colour when the part
    // is shown.
    definition->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons, 1, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Comes last because it needs the spin boxes, the preview and both sets of swatches.
    Choose(colour);
}

void ColourPicker::Choose(ColourValue colour)
{
    // Unblocked, the first box set would report a colour mixed with the old values of the other
    // two: going from black to white would pass through 0x0000FF and 0x00FFFF.
    for (QSpinBox* box : {red, green, blue})
        box->blockSignals(true);
    red->setValue(colour & 0xFF);
    green->setValue((colour >> 8) & 0xFF);
    blue->setValue((colour >> 16) & 0xFF);
    for (QSpinBox* box : {red, green, blue})
        box->blockSignals(false);
    ShowChosen(colour);
}

// Marks the first box that holds the colour, if any.
void ColourPicker::ShowChosen(ColourValue colour)
{
    chosen = colour;
    QPalette shown = preview->palette();
    shown.setColor(preview->backgroundRole(), ColourToQColor(chosen));
    preview->setPalette(shown);
    // An exclusive group does not let its checked button be unchecked, so that rule is lifted
    // while all are cleared; a colour that no swatch holds then leaves none marked.
    swatches->setExclusive(false);
    for (QAbstractButton* swatch : swatches->buttons())
        swatch->setChecked(false);
    swatches->setExclusive(true);
    // Basic boxes come first, so a custom colour equal to a basic one marks the basic box. An
    // empty swatch equals no colour, black included.
    for (const auto* group : {&basicSwatches, &customSwatches}) {
        for (ColourSwatch* swatch : *group) {
            if (swatch->Colour() == colour) {
                swatch->setChecked(true);
                return;
            }
        }
    }
}

ColourValue ColourPicker::DefinedColour() const
{
    return FromRgb(red->value(), green->value(), blue->value());
}

void ColourPicker::ShowDefinition(bool shown)
{
    definition->setVisible(shown);
    defineButton->setEnabled(!shown);
}

void ColourPicker::AddCustomColour()
{
    const ColourValue colour = DefinedColour();
    custom[static_cast<std::size_t>(customTarget)] = colour;
    // The array is what Custom returns and the swatch is what ShowChosen searches, so both must
    // change together.
    customSwatches[static_cast<std::size_t>(customTarget)]->SetColour(colour);
    // Repeated additions fill the boxes in turn, wrapping from 15 to 0 and replacing what is
    // there.
    customTarget = (customTarget + 1) % ColorDialog::CustomColourCount;
    Choose(colour);
}

// Centred across the owner's monitor, a third of the spare height from its top.
void ColourPicker::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Later showings leave the window where the user moved it.
    if (placed)
        return;
    placed = true;
    const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : this->screen();
    const QRect monitor = screen->geometry();
    const QSize outer = frameGeometry().size();
    // A 400 by 480 frame on a 1920 by 1080 monitor at 0, 0 goes to x = 1520 / 2 = 760, y = 600 / 3
    // = 200.
    move(monitor.x() + (monitor.width() - outer.width()) / 2, monitor.y() + (monitor.height() - outer.height()) / 3);
}
