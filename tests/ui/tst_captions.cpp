#include <QTest>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QXmlStreamReader>

#include <cmath>
#include <optional>

#include "Application.h"
#include "ColorDialog.h"
#include "ColourPicker.h"
#include "DialogTitleBar.h"
#include "GroupBox.h"
#include "MessageWindow.h"
#include "TrackBar.h"
#include "WindowFixture.h"

// Every caption, read-out and title shows whole in the room its control
// leaves it, in every style that this Qt has of those a desktop may give it:
// Qt's own, which the platform picks where the desktop names none (Fusion on
// Linux, windowsvista on Windows 10, windows11 on Windows 11), KDE's Breeze
// and Oxygen and GNOME's Adwaita; and in the layout's font as well as in one
// wider than it, as where the system has neither the layout's font nor its
// stand-in. Where a caption fits, its control keeps the layout's size; where
// it does not, the control grows, no more than it needs, and nothing of the
// window's arrangement changes for it.
namespace {

const QStringList KnownStyles = {QStringLiteral("Fusion"),       QStringLiteral("Windows"),
                                 QStringLiteral("windowsvista"), QStringLiteral("windows11"),
                                 QStringLiteral("Breeze"),       QStringLiteral("Oxygen"),
                                 QStringLiteral("Adwaita")};

// Wider than the layout's at the same size: DejaVu Sans on Debian, Verdana
// or Tahoma on Windows and under Wine.
const QStringList WideFonts = {QStringLiteral("DejaVu Sans"), QStringLiteral("Verdana"), QStringLiteral("Tahoma")};

QString WideFont()
{
    for (const QString& family : WideFonts)
        if (QFontDatabase::hasFamily(family))
            return family;
    return {};
}

// A control as the layout places it.
struct Placed {
    QString parent;
    QRect geometry;
    bool docked = false;
};

// The layout's own geometry of every control, read from the layout itself.
QHash<QString, Placed> ReadLayout()
{
    QHash<QString, Placed> layout;
    QFile file(QStringLiteral(SALTINO_LAYOUT));
    if (!file.open(QIODevice::ReadOnly))
        return layout;
    QXmlStreamReader xml(&file);
    QStringList widgets;
    QString property;
    QRect rect;
    while (!xml.atEnd()) {
        xml.readNext();
        const auto name = xml.name();
        if (xml.isStartElement()) {
            if (name == QLatin1String("widget")) {
                Placed placed;
                placed.parent = widgets.isEmpty() ? QString() : widgets.back();
                widgets << xml.attributes().value(QLatin1String("name")).toString();
                layout.insert(widgets.back(), placed);
            } else if (name == QLatin1String("property")) {
                property = xml.attributes().value(QLatin1String("name")).toString();
                if (property == QLatin1String("Align") && !widgets.isEmpty())
                    layout[widgets.back()].docked = true;
            } else if (property == QLatin1String("geometry")) {
                const int value = name == QLatin1String("rect") ? 0 : xml.readElementText().toInt();
                if (name == QLatin1String("x"))
                    rect.moveLeft(value);
                else if (name == QLatin1String("y"))
                    rect.moveTop(value);
                else if (name == QLatin1String("width"))
                    rect.setWidth(value);
                else if (name == QLatin1String("height"))
                    rect.setHeight(value);
            }
        } else if (xml.isEndElement()) {
            if (name == QLatin1String("widget"))
                widgets.removeLast();
            else if (name == QLatin1String("property")) {
                if (property == QLatin1String("geometry") && !widgets.isEmpty())
                    layout[widgets.back()].geometry = rect;
                property.clear();
            }
        }
    }
    return layout;
}

qreal TextWidth(const QWidget* control, const QString& text)
{
    return QFontMetricsF(control->font()).size(Qt::TextShowMnemonic, text).width();
}

// How many columns of pixels a control's caption takes, as the control is
// drawn: those in which it differs from the control drawn without its caption.
int CaptionColumns(QAbstractButton* button)
{
    const QString caption = button->text();
    const QImage with = button->grab().toImage();
    button->setText(QString());
    const QImage without = button->grab().toImage();
    button->setText(caption);
    int first = with.width();
    int last = -1;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) != without.pixel(x, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return last < first ? 0 : last - first + 1;
}

// A button's caption as the style draws it at a width: how many columns it
// shows, and how many in a button far wider, by an even number of pixels so
// that a centred caption falls on the same fractions of a pixel. The style
// alone knows where it draws a button's caption: what it reports of the room
// for it, Oxygen's push buttons show, is not always that.
struct Shown {
    int columns;
    int whole;
};

Shown ShownAt(QAbstractButton* button, int width)
{
    const QSize size = button->size();
    button->resize(width, size.height());
    const int columns = CaptionColumns(button);
    button->resize(width + 512, size.height());
    const int whole = CaptionColumns(button);
    button->resize(size);
    return Shown{columns, whole};
}

// A label draws inside its frame, after the indent that a framed label takes
// by itself: half an "x".
int LabelRoom(const QLabel* label)
{
    int indent = label->indent();
    if (indent < 0)
        indent = label->frameWidth() > 0 ? label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    return label->contentsRect().width() - 2 * label->margin() - indent;
}

// A one-line caption of a control: how wide it is and how much room it has.
struct Caption {
    QString text;
    qreal width;
    int room;
};

std::optional<Caption> CaptionOf(const QWidget* control)
{
    if (const auto* label = qobject_cast<const QLabel*>(control); label != nullptr && !label->text().isEmpty()
                                                                   && !label->wordWrap())
        return Caption{label->text(), TextWidth(label, label->text()), LabelRoom(label)};
    if (const auto* group = qobject_cast<const GroupBox*>(control); group != nullptr && !group->title().isEmpty()) {
        // Set into the frame's top edge, inside its corners: as far from
        // the right one as it starts from the left.
        const int left = group->CaptionRect().left();
        return Caption{group->title(), TextWidth(group, group->title()), group->width() - 2 * left};
    }
    if (const auto* bar = qobject_cast<const DialogTitleBar*>(control)) {
        const QStyleOptionTitleBar option = bar->Option();
        return Caption{option.text, TextWidth(bar, option.text),
                       bar->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, bar).width()};
    }
    return std::nullopt;
}

// A text that does not fit: where, what, how wide and in what room.
QString Overflow(const QWidget* control, const QString& text, qreal width, int room)
{
    return QStringLiteral("%1 \"%2\" in %3: %4 px in %5")
        .arg(control->objectName(), text, QFontInfo(control->font()).family())
        .arg(width)
        .arg(room);
}

// What does not fit of the captions of a window and of its controls, the
// hidden ones left out.
QStringList Overflows(QWidget* window)
{
    QStringList found;
    QList<QWidget*> controls{window};
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->isVisibleTo(window))
            controls << child;
    for (QWidget* control : controls) {
        if (auto* button = qobject_cast<QAbstractButton*>(control); button != nullptr && !button->text().isEmpty()) {
            if (const Shown shown = ShownAt(button, button->width()); shown.columns < shown.whole)
                found << QStringLiteral("%1 \"%2\" in %3: %4 of its %5 columns shown")
                             .arg(button->objectName(), button->text(), QFontInfo(button->font()).family())
                             .arg(shown.columns)
                             .arg(shown.whole);
        } else if (const auto* label = qobject_cast<const QLabel*>(control);
            label != nullptr && label->wordWrap() && !label->text().isEmpty()) {
            // Lines break between words; a word longer than the line would be cut.
            const int room = LabelRoom(label);
            const QRect box(0, 0, room, label->contentsRect().height());
            const QRectF needed = QFontMetricsF(label->font()).boundingRect(
                box, Qt::TextWordWrap | Qt::TextShowMnemonic, label->text());
            if (needed.width() > room || needed.height() > box.height())
                found << Overflow(label, label->text(), needed.width(), room);
        } else if (const std::optional<Caption> caption = CaptionOf(control); caption && caption->width > caption->room) {
            found << Overflow(control, caption->text, caption->width, caption->room);
        }
    }
    return found;
}

QString Describe(const QString& name, const QRect& rect)
{
    return QStringLiteral("%1 at %2, %3, %4 x %5").arg(name).arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// How the window's controls differ from the layout beyond what their
// captions ask for. The window, the drawing area and every docked control
// keep the layout's geometry; every other control keeps its row and height,
// and its width where its caption fits that width, or grows to the width its
// caption needs; a frame may grow around the controls drawn over it; no two
// controls apart in the layout meet, none changes sides with another, and
// each stays inside its parent and inside the frame it was drawn over.
QStringList Departures(QWidget* window, const QHash<QString, Placed>& layout)
{
    QStringList found;
    QHash<QString, QRect> now;
    QStringList grownFrames;
    for (auto entry = layout.begin(); entry != layout.end(); ++entry) {
        QWidget* control = entry.key() == window->objectName() ? window : Find<QWidget>(window, qPrintable(entry.key()));
        if (control == nullptr) {
            found << QStringLiteral("%1 missing").arg(entry.key());
            continue;
        }
        const QRect rect = control->isWindow() ? QRect(QPoint(), control->size()) : control->geometry();
        now.insert(entry.key(), rect);
        const Placed& placed = entry.value();
        const QRect expected = control->isWindow() ? QRect(QPoint(), placed.geometry.size()) : placed.geometry;
        if (control->isWindow() || placed.docked || control->objectName() == QLatin1String("PaintBox1")) {
            if (rect != expected)
                found << Describe(entry.key(), rect) + QStringLiteral(", laid out ") + Describe(entry.key(), expected);
            continue;
        }
        if (rect.top() != expected.top() || rect.height() != expected.height())
            found << Describe(entry.key(), rect) + QStringLiteral(": its row or height moved");
        if (qobject_cast<const GroupBox*>(control) != nullptr) {
            if (rect.width() < expected.width())
                found << Describe(entry.key(), rect) + QStringLiteral(": narrower than laid out");
            if (rect.width() > expected.width())
                grownFrames << entry.key();
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            const Shown laidOut = ShownAt(button, expected.width());
            const bool fits = laidOut.columns >= laidOut.whole;
            if (fits && rect.width() != expected.width())
                found << Describe(entry.key(), rect)
                             + QStringLiteral(": its caption fits the layout's width %1").arg(expected.width());
            // A pixel less may still show it all, where a centred caption
            // shifts by half a pixel; two less may not.
            const Shown narrower = ShownAt(button, rect.width() - 2);
            if (!fits && narrower.columns >= narrower.whole)
                found << Describe(entry.key(), rect) + QStringLiteral(": wider than its caption needs");
        } else if (const std::optional<Caption> caption = CaptionOf(control)) {
            const int roomAsLaidOut = caption->room - rect.width() + expected.width();
            if (caption->width <= roomAsLaidOut && rect.width() != expected.width())
                found << Describe(entry.key(), rect)
                             + QStringLiteral(": its caption fits the layout's width %1").arg(expected.width());
            if (caption->width > roomAsLaidOut && caption->room - caption->width >= 1)
                found << Describe(entry.key(), rect)
                             + QStringLiteral(": wider than its caption needs (%1 px in %2)").arg(caption->width).arg(caption->room);
        } else if (rect.width() != expected.width()) {
            found << Describe(entry.key(), rect) + QStringLiteral(": no caption, yet not the layout's width");
        }
    }
    for (auto first = layout.begin(); first != layout.end(); ++first) {
        const Placed& a = first.value();
        if (a.parent.isEmpty())
            continue;
        const QRect inParent(QPoint(), now.value(a.parent).size());
        if (!inParent.contains(now.value(first.key())))
            found << Describe(first.key(), now.value(first.key())) + QStringLiteral(": outside ") + a.parent;
        for (auto second = layout.begin(); second != layout.end(); ++second) {
            const Placed& b = second.value();
            if (first.key() == second.key() || b.parent != a.parent)
                continue;
            const QRect nowA = now.value(first.key());
            const QRect nowB = now.value(second.key());
            if (b.geometry.contains(a.geometry) && !nowB.contains(nowA))
                found << Describe(first.key(), nowA) + QStringLiteral(": no longer over ") + Describe(second.key(), nowB);
            if (!a.geometry.intersects(b.geometry) && nowA.intersects(nowB) && first.key() < second.key())
                found << Describe(first.key(), nowA) + QStringLiteral(" meets ") + Describe(second.key(), nowB);
            const bool sideBySide = a.geometry.top() <= b.geometry.bottom() && b.geometry.top() <= a.geometry.bottom();
            if (sideBySide && a.geometry.right() < b.geometry.left() && nowA.right() >= nowB.left())
                found << Describe(first.key(), nowA) + QStringLiteral(" no longer left of ") + Describe(second.key(), nowB);
        }
    }
    // A frame grows only for a control drawn over it that grew.
    for (const QString& frame : grownFrames) {
        const Placed& placed = layout.value(frame);
        bool memberGrew = false;
        for (auto member = layout.begin(); member != layout.end(); ++member)
            memberGrew = memberGrew
                         || (member.key() != frame && member.value().parent == placed.parent
                             && placed.geometry.contains(member.value().geometry)
                             && now.value(member.key()).width() > member.value().geometry.width());
        if (!memberGrew)
            found << Describe(frame, now.value(frame)) + QStringLiteral(": grown with nothing over it grown");
    }
    return found;
}

// Shows a dialog without a loop of its own, with the title bar that Qt's
// Wayland platform would give it, and tells what does not fit.
QStringList DialogOverflows(QDialog* dialog, const QFont& font)
{
    new DialogTitleBar(dialog);
    dialog->setFont(font);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog))
        return {QStringLiteral("%1 never shown").arg(dialog->metaObject()->className())};
    return Overflows(dialog);
}

}

class TestCaptions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        InitWindowTests();
        QVERIFY2(!ReadLayout().isEmpty(), SALTINO_LAYOUT);
        QVERIFY2(!WideFont().isEmpty(), qPrintable(QStringLiteral("none of %1 installed").arg(WideFonts.join(", "))));
    }

    void init()
    {
        FailOnConnectionWarnings();
        PlotState = PlotStateRecord();
        QFETCH(QString, style);
        QApplication::setStyle(style);
        QCOMPARE(QApplication::style()->name(), style.toLower());
    }

    void captionsAndReadOutsFit_data() { StylesAndFonts(); }

    // The window's, and its read-outs at their widest: three digits before the
    // point, or a sign and three digits for the point's coordinates.
    void captionsAndReadOutsFit()
    {
        QFETCH(QString, family);
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        if (!family.isEmpty())
            window->setFont(QFont(family, window->font().pointSize()));
        QFontInfo font(window->font());
        qInfo("%s at %d px", qPrintable(font.family()), font.pixelSize());
        for (const char* slider : {"TrackBarA", "TrackBarB", "TrackBarC"})
            Find<TrackBar>(window.get(), slider)->SetPosition(999);
        Find<TrackBar>(window.get(), "TrackBarFactor")->SetPosition(999);
        Find<QRadioButton>(window.get(), "RadioButtonbxc")->click();
        PlotState.x = -100.25;
        PlotState.y = -100.25;
        QTest::mouseClick(Find<QPushButton>(window.get(), "Button2"), Qt::LeftButton);
        QApplication::processEvents();
        const QStringList overflows = Overflows(window.get()) + Departures(window.get(), ReadLayout());
        if (!overflows.isEmpty()) {
            const QString picture = QStringLiteral("%1/tst_captions-%2.png")
                                        .arg(QDir::currentPath(), QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
            window->grab().save(picture);
            QFAIL(qPrintable(overflows.join(QStringLiteral("; ")) + QStringLiteral("; the window: ") + picture));
        }
    }

    void dialogsFit_data() { StylesAndFonts(); }

    // The colour picker with its definition part open, the about message and
    // the error report.
    void dialogsFit()
    {
        QFETCH(QString, family);
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        ColourPicker picker(0, ColorDialog::CustomColours{}, window.get());
        picker.findChild<QPushButton*>(QStringLiteral("DefineButton"))->click();
        MessageWindow about(QMessageBox::NoIcon, AboutText());
        MessageWindow report(QMessageBox::Critical, Application::ReportText(QStringLiteral("Cannot open clipboard")));
        QStringList overflows;
        for (QDialog* dialog : std::initializer_list<QDialog*>{&picker, &about, &report}) {
            const QFont font = family.isEmpty() ? dialog->font() : QFont(family, dialog->font().pointSize());
            overflows << DialogOverflows(dialog, font);
            dialog->hide();
        }
        QVERIFY2(overflows.isEmpty(), qPrintable(overflows.join(QStringLiteral("; "))));
    }

private:
    static void StylesAndFonts()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("family");
        const QStringList styles = QStyleFactory::keys();
        for (const QString& style : KnownStyles) {
            if (!styles.contains(style, Qt::CaseInsensitive))
                continue;
            QTest::addRow("%s, layout font", qPrintable(style)) << style << QString();
            QTest::addRow("%s, %s", qPrintable(style), qPrintable(WideFont())) << style << WideFont();
        }
    }
};

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
