#include <QTest>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>

#include <optional>
#include <utility>

#include "Application.h"
#include "ColorDialog.h"
#include "ColourPicker.h"
#include "Contrast.h"
#include "DialogTitleBar.h"
#include "GroupBox.h"
#include "MessageWindow.h"
#include "WindowFixture.h"

// Every caption, label, title and read-out of the window and of its dialogs
// stands out from what it is drawn on by at least 4.5 to 1, as rendered,
// under a light palette and under dark ones: a dark palette of the test's
// own, the Adwaita-Dark style where it is installed, and whatever palette
// the desktop gives (GTK's dark theme, where a run asks for it). The silver
// panel stays silver under all of them, and its text takes a colour that
// reads on it.
namespace {

// Dark greys with light text, as dark themes have them.
QPalette DarkPalette()
{
    QPalette palette(QColor(0x35, 0x35, 0x35), QColor(0x2a, 0x2a, 0x2a));
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        palette.setColor(group, QPalette::Text, QColor(0xee, 0xee, 0xee));
        palette.setColor(group, QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
        palette.setColor(group, QPalette::Base, QColor(0x23, 0x23, 0x23));
        palette.setColor(group, QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    return palette;
}

// The part of a control in which its text is drawn, where it has text.
std::optional<QRect> TextRect(const QWidget* control)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        if (button->text().isEmpty())
            return std::nullopt;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QRadioButton*>(button) != nullptr)
            contents = QStyle::SE_RadioButtonContents;
        else if (qobject_cast<const QCheckBox*>(button) != nullptr)
            contents = QStyle::SE_CheckBoxContents;
        return button->style()->subElementRect(contents, &option, button);
    }
    if (const auto* label = qobject_cast<const QLabel*>(control); label != nullptr && !label->text().isEmpty())
        return label->contentsRect();
    if (const auto* edit = qobject_cast<const QLineEdit*>(control); edit != nullptr && !edit->text().isEmpty())
        return edit->contentsRect();
    if (const auto* group = qobject_cast<const GroupBox*>(control); group != nullptr && !group->title().isEmpty())
        return group->CaptionRect();
    if (const auto* bar = qobject_cast<const DialogTitleBar*>(control)) {
        const QStyleOptionTitleBar option = bar->Option();
        return bar->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, bar);
    }
    return std::nullopt;
}

QString TextOf(const QWidget* control)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (const auto* group = qobject_cast<const GroupBox*>(control))
        return group->title();
    return control->window()->windowTitle();
}

// The text's contrast in a part of the picture: its commonest colour is what
// the text is drawn on, and the text's own colour the one that stands out
// from it most (the middle of a stroke, not its smoothed edge).
double TextContrast(const QImage& picture, const QRect& part)
{
    QHash<QRgb, int> counts;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb ground = 0;
    int most = 0;
    for (auto count = counts.begin(); count != counts.end(); ++count) {
        if (count.value() > most) {
            most = count.value();
            ground = count.key();
        }
    }
    double best = 1;
    for (auto count = counts.begin(); count != counts.end(); ++count)
        best = std::max(best, ContrastRatio(QColor(count.key()), QColor(ground)));
    return best;
}

// Every text of a shown window that stands out less than it must, each with
// its contrast, and the picture of the window where there is any.
QStringList Faint(QWidget* window, const QString& what)
{
    // A focused control's focus frame would stand in for its text.
    if (QWidget* focused = window->focusWidget())
        focused->clearFocus();
    QApplication::processEvents();
    const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = picture.devicePixelRatio();
    QStringList found;
    for (const QWidget* control : window->findChildren<const QWidget*>()) {
        // A control that cannot be used needs no contrast: it is drawn faint
        // to say so.
        if (!control->isVisibleTo(window) || !control->isEnabled())
            continue;
        const std::optional<QRect> text = TextRect(control);
        if (!text || text->isEmpty())
            continue;
        const QRect inWindow(control->mapTo(window, text->topLeft()), text->size());
        const QRect part = QRect((QRectF(inWindow).topLeft() * ratio).toPoint(), (QSizeF(inWindow.size()) * ratio).toSize())
                               .intersected(picture.rect());
        const double contrast = TextContrast(picture, part);
        if (contrast < ReadableContrast)
            found << QStringLiteral("%1 \"%2\": %3:1").arg(control->objectName(), TextOf(control)).arg(contrast, 0, 'f', 2);
    }
    if (!found.isEmpty()) {
        const QString name = QStringLiteral("%1/tst_contrast-%2-%3.png")
                                 .arg(QDir::currentPath(), QString::fromLatin1(QTest::currentDataTag()), what)
                                 .replace(QLatin1Char(' '), QLatin1Char('-'));
        picture.save(name);
        found << QStringLiteral("the window: ") + name;
    }
    return found;
}

}

class TestContrast : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        desktopStyle = QApplication::style()->name();
        InitWindowTests();
        desktopPalette = QApplication::palette();
        const QColor text = desktopPalette.color(QPalette::WindowText);
        const QColor window = desktopPalette.color(QPalette::Window);
        qInfo("the desktop's style %s, window text %s on %s", qPrintable(desktopStyle), qPrintable(text.name()),
              qPrintable(window.name()));
        // A run that asks for the desktop's dark theme must get it.
        if (qEnvironmentVariableIsSet("SALTINO_DARK_DESKTOP"))
            QVERIFY2(text.lightness() > window.lightness(), "the desktop's palette is not dark");
    }

    void init()
    {
        FailOnConnectionWarnings();
        PlotState = PlotStateRecord();
        QFETCH(QString, style);
        QFETCH(QString, palette);
        QApplication::setStyle(style.isEmpty() ? desktopStyle : style);
        if (palette == QLatin1String("dark"))
            QApplication::setPalette(DarkPalette());
        else if (palette == QLatin1String("style's"))
            QApplication::setPalette(QApplication::style()->standardPalette());
        else
            QApplication::setPalette(desktopPalette);
    }

    void textsReadable_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("palette");
        QTest::newRow("Fusion, light") << QStringLiteral("Fusion") << QStringLiteral("style's");
        QTest::newRow("Fusion, dark") << QStringLiteral("Fusion") << QStringLiteral("dark");
        QTest::newRow("Windows, dark") << QStringLiteral("Windows") << QStringLiteral("dark");
        if (QStyleFactory::keys().contains(QStringLiteral("Adwaita-Dark"), Qt::CaseInsensitive))
            QTest::newRow("Adwaita-Dark") << QStringLiteral("Adwaita-Dark") << QStringLiteral("style's");
        QTest::newRow("the desktop's") << QString() << QStringLiteral("desktop's");
    }

    // The window with every read-out written, and its dialogs: the colour
    // picker with its definition part open, the about message and the error
    // report, each with the title bar that Qt's Wayland platform gives it.
    // Windows has no such platform: there every title bar is the desktop's,
    // drawn outside the program.
    void textsReadable()
    {
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        Find<QRadioButton>(window.get(), "RadioButtonbxc")->click();
        PlotState.StopFlag = false;
        Soon([] { PlotState.StopFlag = true; });
        PlotLoop();
        QTest::mouseClick(Find<QPushButton>(window.get(), "Button2"), Qt::LeftButton);
        QStringList faint = Faint(window.get(), QStringLiteral("window"));
        ColourPicker picker(0, ColorDialog::CustomColours{}, window.get());
        picker.findChild<QPushButton*>(QStringLiteral("DefineButton"))->click();
        MessageWindow about(QMessageBox::NoIcon, AboutText());
        MessageWindow report(QMessageBox::Critical, Application::ReportText(QStringLiteral("Cannot open clipboard")));
        const std::pair<QDialog*, QString> dialogs[] = {
            {&picker, QStringLiteral("picker")}, {&about, QStringLiteral("about")}, {&report, QStringLiteral("report")}};
        for (const auto& [dialog, what] : dialogs) {
            if (QGuiApplication::platformName() != QLatin1String("windows"))
                new DialogTitleBar(dialog);
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            faint << Faint(dialog, what);
            dialog->hide();
        }
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral("; "))));
    }

private:
    QString desktopStyle;
    QPalette desktopPalette;
};

QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
