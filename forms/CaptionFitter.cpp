#include "CaptionFitter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "GroupBox.h"

namespace {

// Controls keep this far inside a frame's etched edge, and at least this far
// apart where the layout set them further apart.
constexpr int FrameInset = 4;
constexpr int MinimumGap = 2;

bool Docked(const QWidget* widget)
{
    return widget->property("Align").isValid();
}

int TextWidth(const QWidget* control, const QString& text)
{
    return static_cast<int>(std::ceil(QFontMetricsF(control->font()).size(Qt::TextShowMnemonic, text).width()));
}

QStyleOptionButton ButtonOption(const QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (button->isCheckable())
        option.state |= button->isChecked() ? QStyle::State_On : QStyle::State_Off;
    if (const auto* push = qobject_cast<const QPushButton*>(button)) {
        if (push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
    }
    return option;
}

// How many columns of pixels a button's caption takes as the style draws the
// button at the given width: where the button drawn with its caption differs
// from the button drawn without it. What a style reports of the room it
// leaves a caption is not always where it draws it.
int CaptionColumns(const QAbstractButton* button, int width)
{
    QStyle::ControlElement element = QStyle::CE_PushButton;
    if (qobject_cast<const QRadioButton*>(button) != nullptr)
        element = QStyle::CE_RadioButton;
    else if (qobject_cast<const QCheckBox*>(button) != nullptr)
        element = QStyle::CE_CheckBox;
    QStyleOptionButton option = ButtonOption(button);
    option.rect = QRect(0, 0, width, button->height());
    const qreal ratio = button->devicePixelRatioF();
    const auto draw = [&](const QString& text) {
        QImage image((QSizeF(option.rect.size()) * ratio).toSize(), QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(button->palette().color(QPalette::Window));
        QPainter painter(&image);
        painter.setFont(button->font());
        option.text = text;
        button->style()->drawControl(element, &option, &painter, button);
        return image;
    };
    const QImage with = draw(button->text());
    const QImage without = draw(QString());
    int first = with.width();
    int last = -1;
    for (int y = 0; y < with.height(); ++y) {
        const auto* withRow = reinterpret_cast<const QRgb*>(with.constScanLine(y));
        const auto* withoutRow = reinterpret_cast<const QRgb*>(without.constScanLine(y));
        for (int x = 0; x < with.width(); ++x) {
            if (withRow[x] != withoutRow[x]) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return last < first ? 0 : last - first + 1;
}

// How many columns of the caption a button of the given width hides: those
// that a button far wider shows. That one is wider by an even number of
// pixels, so that a centred caption falls on the same fractions of a pixel.
int HiddenColumns(const QAbstractButton* button, int width)
{
    constexpr int Spare = 512;
    return std::max(0, CaptionColumns(button, width + Spare) - CaptionColumns(button, width));
}

// The narrowest width from the given one on at which the style draws the
// whole caption. Each hidden column asks for a pixel more; a centred caption
// may then show whole a pixel sooner.
int ButtonNeed(const QAbstractButton* button, int width)
{
    constexpr int Attempts = 8;
    const qreal ratio = button->devicePixelRatioF();
    int tried = width;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const int hidden = HiddenColumns(button, tried);
        if (hidden == 0)
            break;
        tried += std::max(1, static_cast<int>(std::ceil(hidden / ratio)));
    }
    while (tried > width && HiddenColumns(button, tried - 1) == 0)
        --tried;
    return tried;
}

// A label draws inside its frame and margins, after its indent: half an "x"
// where a framed label sets none.
int LabelRoom(const QLabel* label)
{
    int indent = label->indent();
    if (indent < 0)
        indent = label->frameWidth() > 0 ? label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    return label->contentsRect().width() - 2 * label->margin() - indent;
}

// Groups controls into rows: two are in one row where the middle of either
// lies within the other's height. Each row runs from left to right.
template <class Item>
std::vector<std::vector<Item*>> Rows(const std::vector<Item*>& items)
{
    std::vector<std::size_t> row(items.size());
    std::iota(row.begin(), row.end(), 0);
    const auto find = [&row](std::size_t index) {
        while (row[index] != index)
            index = row[index] = row[row[index]];
        return index;
    };
    for (std::size_t first = 0; first < items.size(); ++first) {
        for (std::size_t second = first + 1; second < items.size(); ++second) {
            const QRect a = items[first]->layout;
            const QRect b = items[second]->layout;
            const auto within = [](const QRect& outer, const QRect& inner) {
                const int middle = inner.top() + inner.height() / 2;
                return middle >= outer.top() && middle <= outer.bottom();
            };
            if (within(a, b) || within(b, a))
                row[find(first)] = find(second);
        }
    }
    std::vector<std::vector<Item*>> rows;
    std::vector<std::size_t> rowOf(items.size(), items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        const std::size_t root = find(index);
        if (rowOf[root] == items.size()) {
            rowOf[root] = rows.size();
            rows.emplace_back();
        }
        rows[rowOf[root]].push_back(items[index]);
    }
    for (auto& each : rows)
        std::sort(each.begin(), each.end(), [](const Item* a, const Item* b) { return a->layout.x() < b->layout.x(); });
    return rows;
}

}

void CaptionFitter::Install(QWidget* form)
{
    auto* fitter = new CaptionFitter(form);
    form->installEventFilter(fitter);
    fitter->Fit();
}

CaptionFitter::CaptionFitter(QWidget* form) : QObject(form)
{
    QList<QWidget*> candidates = form->findChildren<QWidget*>();
    candidates.prepend(form);
    for (QWidget* candidate : candidates) {
        if (candidate != form && qobject_cast<GroupBox*>(candidate) == nullptr)
            continue;
        Container container{candidate, {}, {}};
        for (QObject* child : candidate->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget == nullptr || widget->isWindow() || Docked(widget))
                continue;
            container.controls.push_back(
                Control{widget, widget->geometry(), qobject_cast<QPushButton*>(widget) != nullptr, {}});
        }
        if (container.controls.empty())
            continue;
        // A frame without controls of its own holds the controls drawn over
        // it, each in the smallest such frame around it.
        for (Control& control : container.controls) {
            Control* frame = nullptr;
            for (Control& other : container.controls) {
                const bool emptyFrame = qobject_cast<GroupBox*>(other.widget) != nullptr
                                        && other.widget->findChildren<QWidget*>().isEmpty();
                if (&other != &control && emptyFrame && other.layout.contains(control.layout)
                    && (frame == nullptr || frame->layout.contains(other.layout)))
                    frame = &other;
            }
            if (frame != nullptr)
                frame->members.push_back(&control);
            else
                container.outermost.push_back(&control);
        }
        containers.push_back(std::move(container));
    }
}

bool CaptionFitter::eventFilter(QObject* watched, QEvent* event)
{
    // A style may give its controls other metrics as it polishes them,
    // which it does as the form is first shown.
    const QEvent::Type type = event->type();
    if (type == QEvent::StyleChange || type == QEvent::FontChange || type == QEvent::Show)
        Fit();
    return QObject::eventFilter(watched, event);
}

void CaptionFitter::Fit()
{
    for (Container& container : containers)
        Fit(container);
}

int CaptionFitter::NeededWidth(const QWidget* control, int width)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text().isEmpty() ? width : ButtonNeed(button, width);
    int room = 0;
    int text = 0;
    if (const auto* label = qobject_cast<const QLabel*>(control);
        label != nullptr && !label->wordWrap() && !label->text().isEmpty()) {
        room = LabelRoom(label);
        text = TextWidth(label, label->text());
    } else if (const auto* group = qobject_cast<const GroupBox*>(control); group != nullptr && !group->title().isEmpty()) {
        // Set into the top edge, as far from the right corner as from the left.
        room = group->width() - 2 * group->CaptionRect().left();
        text = TextWidth(group, group->title());
    } else {
        return width;
    }
    return std::max(width, control->width() - room + text);
}

// Every control starts again from the layout's geometry: what a caption
// needs depends on the style and font now in force, not on what an earlier
// one needed.
void CaptionFitter::Fit(Container& container)
{
    for (Control& control : container.controls)
        control.widget->setGeometry(control.layout);
    for (Control* control : container.outermost)
        Need(*control);
    const QWidget* widget = container.widget;
    const int inset = qobject_cast<const GroupBox*>(widget) != nullptr ? FrameInset : 0;
    PlaceAll(container.outermost, 0, inset, widget->width() - inset, false, true);
}

// A frame needs what its caption needs, or more where the controls drawn over
// it find no room in it.
int CaptionFitter::Need(Control& control)
{
    control.need = NeededWidth(control.widget, control.layout.width());
    if (!control.members.empty()) {
        for (Control* member : control.members)
            Need(*member);
        const int lacking = PlaceAll(control.members, 0, control.layout.left() + FrameInset,
                                     control.layout.left() + control.layout.width() - FrameInset, true, false);
        control.need = std::max(control.need, control.layout.width() + lacking);
    }
    return control.need;
}

// Places the controls, shifted with their frame, in the room from left to
// right, row by row; gives the width by which the widest row overran it, and
// with apply set, moves them there and places the controls of each frame
// inside it. A frame's room can grow; a panel's cannot.
int CaptionFitter::PlaceAll(const std::vector<Control*>& controls, int shift, int left, int right, bool growable,
                            bool apply)
{
    int lacking = 0;
    for (const std::vector<Control*>& row : Rows(controls)) {
        const std::size_t count = row.size();
        const bool grows = std::any_of(row.begin(), row.end(),
                                       [](const Control* control) { return control->need > control->layout.width(); });
        std::vector<int> x(count);
        std::vector<int> gap(count);
        for (std::size_t index = 0; index < count; ++index) {
            x[index] = row[index]->layout.x() + shift;
            if (index + 1 < count)
                gap[index] = std::min(MinimumGap, row[index + 1]->layout.x() - row[index]->layout.x()
                                                      - row[index]->layout.width());
        }
        if (grows) {
            // Into the free room beside it: a centred caption grows to both
            // sides alike; any other to the right, and to the left only in
            // a room that cannot grow, where a frame would grow instead.
            for (std::size_t index = 0; index < count; ++index) {
                const Control& control = *row[index];
                const int extra = control.need - control.layout.width();
                if (extra <= 0)
                    continue;
                const int rightEnd = index + 1 < count ? x[index + 1] - gap[index] : right;
                const int leftEnd = index > 0 ? x[index - 1] + row[index - 1]->need + gap[index - 1] : left;
                const int freeRight = std::max(0, rightEnd - x[index] - control.layout.width());
                const int freeLeft = control.centred || !growable ? std::max(0, x[index] - leftEnd) : 0;
                int toRight = std::min(freeRight, control.centred ? extra - extra / 2 : extra);
                const int toLeft = std::min(freeLeft, extra - toRight);
                toRight = std::min(freeRight, extra - toLeft);
                x[index] -= toLeft;
            }
            // Then along the row: neighbours pushed to the right; what runs
            // past the room's right end is what a frame lacks, and comes back
            // from there.
            for (std::size_t index = 0; index < count; ++index)
                x[index] = std::max(x[index], index > 0 ? x[index - 1] + row[index - 1]->need + gap[index - 1] : left);
            lacking = std::max(lacking, x.back() + row.back()->need - right);
            for (std::size_t index = count; index-- > 0;)
                x[index] = std::min(x[index], index + 1 < count ? x[index + 1] - gap[index] - row[index]->need
                                                                : right - row[index]->need);
        }
        if (!apply)
            continue;
        for (std::size_t index = 0; index < count; ++index) {
            Control& control = *row[index];
            const int width = grows ? control.need : control.layout.width();
            control.widget->setGeometry(x[index], control.layout.y(), width, control.layout.height());
            if (!control.members.empty())
                PlaceAll(control.members, x[index] - control.layout.x(), x[index] + FrameInset,
                         x[index] + width - FrameInset, true, true);
        }
    }
    return lacking;
}
