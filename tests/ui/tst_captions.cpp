#include <QTest>

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>

#include "Application.h"
#include "ColorDialog.h"
#include "ColourPicker.h"
#include "DialogTitleBar.h"
#include "GroupBox.h"
#include "MessageWindow.h"
#include "TrackBar.h"
#include "WindowFixture.h"

// Every caption, read-out and title shows whole in the room its control
// leaves it, in every style of Qt's own that this Qt has: the platform picks
// one of them where the desktop names none of its own (Fusion on Linux,
// windowsvista on Windows 10, windows11 on Windows 11). The layout's sizes
// are fixed; what must fit into them is the text in the control's own font.
// Desktops' own styles are left out: KDE's Breeze, GNOME's Adwaita and
// Oxygen draw radio buttons larger than the layout leaves room for, and cut
// the third caption even in the layout's own font.
namespace {

const QStringList QtStyles = {QStringLiteral("Fusion"), QStringLiteral("Windows"), QStringLiteral("windowsvista"),
                              QStringLiteral("windows11")};

// A text that does not fit: where, what, how wide and in what room.
QString Overflow(const QWidget* control, const QString& text, qreal width, int room)
{
    return QStringLiteral("%1 \"%2\" in %3: %4 px in %5")
        .arg(control->objectName(), text, QFontInfo(control->font()).family())
        .arg(width)
        .arg(room);
}

qreal TextWidth(const QWidget* control, const QString& text)
{
    return QFontMetricsF(control->font()).size(Qt::TextShowMnemonic, text).width();
}

QStyleOptionButton ButtonOption(const QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (const auto* push = qobject_cast<const QPushButton*>(button)) {
        if (push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
    }
    return option;
}

// A radio button's caption has the width less the indicator and the space
// after it; a push button's, what the style leaves inside its frame.
int ButtonRoom(const QAbstractButton* button)
{
    const QStyleOptionButton option = ButtonOption(button);
    const QStyle* style = button->style();
    if (qobject_cast<const QRadioButton*>(button) != nullptr)
        return button->width() - style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, button)
               - style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &option, button);
    return style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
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

// What does not fit of the captions of a window and of its controls, the
// hidden ones left out.
QStringList Overflows(const QWidget* window)
{
    QStringList found;
    QList<const QWidget*> controls{window};
    for (const QWidget* child : window->findChildren<const QWidget*>())
        if (child->isVisibleTo(window))
            controls << child;
    for (const QWidget* control : controls) {
        if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
            const qreal width = TextWidth(button, button->text());
            if (width > ButtonRoom(button))
                found << Overflow(button, button->text(), width, ButtonRoom(button));
        } else if (const auto* label = qobject_cast<const QLabel*>(control); label != nullptr && !label->text().isEmpty()) {
            const int room = LabelRoom(label);
            if (label->wordWrap()) {
                // Lines break between words; a word longer than the line would be cut.
                const QRect box(0, 0, room, label->contentsRect().height());
                const QRectF needed = QFontMetricsF(label->font()).boundingRect(
                    box, Qt::TextWordWrap | Qt::TextShowMnemonic, label->text());
                if (needed.width() > room || needed.height() > box.height())
                    found << Overflow(label, label->text(), needed.width(), room);
            } else if (const qreal width = TextWidth(label, label->text()); width > room) {
                found << Overflow(label, label->text(), width, room);
            }
        } else if (const auto* group = qobject_cast<const GroupBox*>(control)) {
            // The caption is set into the frame's top edge, inside its corners.
            const int room = group->contentsRect().width();
            if (const qreal width = TextWidth(group, group->title()); width > room)
                found << Overflow(group, group->title(), width, room);
        } else if (const auto* bar = qobject_cast<const DialogTitleBar*>(control)) {
            const QStyleOptionTitleBar option = bar->Option();
            const int room = bar->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, bar).width();
            if (const qreal width = TextWidth(bar, option.text); width > room)
                found << Overflow(bar, option.text, width, room);
        }
    }
    return found;
}

// Shows a dialog without a loop of its own, with the title bar that Qt's
// Wayland platform would give it, and tells what does not fit.
QStringList DialogOverflows(QDialog* dialog)
{
    new DialogTitleBar(dialog);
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
    }

    void init()
    {
        FailOnConnectionWarnings();
        PlotState = PlotStateRecord();
        QFETCH(QString, style);
        QApplication::setStyle(style);
        QCOMPARE(QApplication::style()->name(), style.toLower());
    }

    void captionsAndReadOutsFit_data() { Styles(); }

    // The window's, and its read-outs at their widest: three digits before the
    // point, or a sign and three digits for the point's coordinates.
    void captionsAndReadOutsFit()
    {
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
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
        const QStringList overflows = Overflows(window.get());
        QVERIFY2(overflows.isEmpty(), qPrintable(overflows.join(QStringLiteral("; "))));
    }

    void dialogsFit_data() { Styles(); }

    // The colour picker with its definition part open, the about message and
    // the error report.
    void dialogsFit()
    {
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        ColourPicker picker(0, ColorDialog::CustomColours{}, window.get());
        picker.findChild<QPushButton*>(QStringLiteral("DefineButton"))->click();
        MessageWindow about(QMessageBox::NoIcon, AboutText());
        MessageWindow report(QMessageBox::Critical, Application::ReportText(QStringLiteral("Cannot open clipboard")));
        QStringList overflows;
        for (QDialog* dialog : std::initializer_list<QDialog*>{&picker, &about, &report}) {
            overflows << DialogOverflows(dialog);
            dialog->hide();
        }
        QVERIFY2(overflows.isEmpty(), qPrintable(overflows.join(QStringLiteral("; "))));
    }

private:
    static void Styles()
    {
        QTest::addColumn<QString>("style");
        for (const QString& style : QStyleFactory::keys())
            if (QtStyles.contains(style, Qt::CaseInsensitive))
                QTest::newRow(qPrintable(style)) << style;
    }
};

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
