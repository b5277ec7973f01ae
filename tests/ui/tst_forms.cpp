/*
 * Checks the pieces behind the dialogs and pictures without opening the main window: the wording
 * of error reports, the turning of colour numbers into screen colours, JPEG decoding, and the
 * title bar a dialog draws for itself. Most cases are driven by a table: a slot ending in _data
 * fills it, and Qt Test then calls the slot of the same name once for each row, which fetches its
 * columns by name. The picture and dialog cases build their own objects for each row, so no row
 * depends on one before it.
 */
#include <QTest>

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QFile>
#include <QObject>
#include <QPalette>
#include <QPushButton>
#include <QSet>
#include <QString>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <memory>

#include "Application.h"
#include "DialogTitleBar.h"
#include "ExpectedSystemColour.h"
#include "JpegPicture.h"
#include "SystemColours.h"

class TestForms : public QObject {
    Q_OBJECT

private slots:
    void reportText_data()
    {
        // The rows lie on both sides of a border in character order. Space, '!', '-' and '.' (0x20
        // to 0x2E) at the end leave the text alone, while '/' (0x2F), a digit or a letter gets a
        // full stop. An empty text stays empty.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Cannot open clipboard" << "Cannot open clipboard.";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("exclamation") << "Done!" << "Done!";
        QTest::newRow("hyphen") << "Done-" << "Done-";
        QTest::newRow("space") << "Done " << "Done ";
        QTest::newRow("slash") << "a/" << "a/.";
        QTest::newRow("digit") << "Error 5" << "Error 5.";
    }

    void reportText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(Application::ReportText(message), shown);
    }

    void colourRendering_data()
    {
        const QPalette palette = QApplication::palette();
        QTest::addColumn<int>("colour");
        QTest::addColumn<QColor>("shown");
        QTest::newRow("white") << 0xFFFFFF << QColor(255, 255, 255);
        QTest::newRow("silver") << 0xC0C0C0 << QColor(0xC0, 0xC0, 0xC0);
        QTest::newRow("red is the low byte") << 0x0000FF << QColor(255, 0, 0);
        // Red is the low byte and blue the third, so 0x00FF00 is green; the 0x7F above it must not
        // change the result.
        QTest::newRow("top byte ignored") << 0x7F00FF00 << QColor(0, 255, 0);
        QTest::newRow("scroll bar") << SystemColour(0) << ExpectedSystemColour(0, palette.color(QPalette::Button));
        QTest::newRow("window") << SystemColour(5) << ExpectedSystemColour(5, palette.color(QPalette::Base));
        QTest::newRow("highlight") << SystemColour(13)
                                   << ExpectedSystemColour(13, palette.color(QPalette::Highlight));
        QTest::newRow("button face") << ButtonFaceColour << ExpectedSystemColour(15, palette.color(QPalette::Button));
        QTest::newRow("button text") << SystemColour(18)
                                     << ExpectedSystemColour(18, palette.color(QPalette::ButtonText));
        QTest::newRow("menu bar") << SystemColour(30) << ExpectedSystemColour(30, palette.color(QPalette::Window));
        QTest::newRow("undefined 25") << SystemColour(25) << ExpectedSystemColour(25, Qt::black);
        QTest::newRow("undefined 31") << SystemColour(31) << QColor(0, 0, 0);
        // All bits of -1 are set, so its low byte is 255, an index for which black is expected.
        QTest::newRow("-1 is index 255") << -1 << QColor(0, 0, 0);
        // The low byte 0x0D is 13, so this must give the same colour as the highlight row. The
        // literal does not fit an int, hence the cast to the column's type.
        QTest::newRow("only the low byte counts") << int(0xFFFFFF0Du)
                                                  << ExpectedSystemColour(13, palette.color(QPalette::Highlight));
    }

    void colourRendering()
    {
        QFETCH(int, colour);
        QFETCH(QColor, shown);
        // QColor's own equality also counts the alpha and the colour model; rgb() reduces both
        // sides to the three colour bytes.
        QCOMPARE(ColourToQColor(colour).rgb(), shown.rgb());
    }

    void systemColoursAreOpaque()
    {
        // Shifting right by 24 bits leaves just the alpha byte, which must be 0xFF in each table
        // entry.
        for (std::uint32_t argb : MakeSystemColourTable(QApplication::palette()))
            QCOMPARE(argb >> 24, 0xFFu);
    }

    void jpegDecoding_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("paletted");
        QTest::newRow("true colour") << 32 << false;
        QTest::newRow("16 bits") << 16 << false;
        QTest::newRow("8 bits") << 8 << true;
        QTest::newRow("4 bits") << 4 << true;
    }

    // On a display of 8 bits or less the picture gets a palette of its own of
    // at most 236 colours, and still looks the same.
    void jpegDecoding()
    {
        QFETCH(int, depth);
        QFETCH(bool, paletted);
        QFile file(QStringLiteral(SALTINO_FORMULA_PICTURE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        JpegPicture picture;
        QVERIFY(picture.Load(file.readAll()));
        const QImage image = picture.Decode(depth);
        QCOMPARE(image.size(), QSize(124, 28));
        QCOMPARE(image.format() == QImage::Format_Indexed8, paletted);
        if (paletted) {
            // A palette that had collapsed to a single colour would meet the upper limit below, so
            // the lower one is checked too.
            QVERIFY(image.colorCount() > 1);
            QVERIFY(image.colorCount() <= JpegPicture::MaxPaletteColours);
        }
        // The 32-bit decoding serves as the reference. Brightness is compared pixel by pixel and
        // the worst difference kept, so a single pixel that is 64 or more grey levels off fails
        // the row, even if the average is good.
        const QImage reference = picture.Decode(32);
        int largestDifference = 0;
        for (int row = 0; row < image.height(); ++row)
            for (int column = 0; column < image.width(); ++column)
                largestDifference = std::max(largestDifference,
                                             std::abs(qGray(image.pixel(column, row)) - qGray(reference.pixel(column, row))));
        QVERIFY2(largestDifference < 64, qPrintable(QString::number(largestDifference)));
    }

    void jpegRejectsOtherData_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("not a picture");
        // The length must be given because the data holds zero bytes: without it the array would
        // end after the first 8 bytes. The 16 are the 8 of the PNG signature, 4 of the chunk
        // length and 4 of the chunk name.
        QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    }

    void jpegRejectsOtherData()
    {
        QFETCH(QByteArray, data);
        JpegPicture picture;
        QVERIFY(!picture.Load(data));
        // A failed load must leave the picture in its unloaded state, in which decoding gives a
        // null image.
        QVERIFY(!picture.IsLoaded());
        QVERIFY(picture.Decode(32).isNull());
    }

    // A dialog's own title bar: across its top, above its contents, with a
    // close button that closes it once released over it and no button that
    // would maximise or minimise a dialog of a fixed size.
    void dialogTitleBar_data()
    {
        // The style decides where the parts of a title bar lie, so the checks are repeated under
        // two of them.
        QTest::addColumn<QString>("style");
        QTest::newRow("Fusion") << "Fusion";
        QTest::newRow("Windows") << "Windows";
    }

    void dialogTitleBar()
    {
        QFETCH(QString, style);
        // A widget does not own the style it is given; it must outlive the dialog.
        const std::unique_ptr<QStyle> dialogStyle(QStyleFactory::create(style));
        // Locals are destroyed in reverse order, so declaring the dialog after its style lets it
        // go first.
        QDialog dialog;
        dialog.setStyle(dialogStyle.get());
        dialog.setWindowTitle(QStringLiteral("Color"));
        auto* layout = new QVBoxLayout(&dialog);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        // Only the button is added to the layout. The bar's place, the frameless window and the
        // room left above the button must all follow from constructing the bar on the dialog.
        auto* bar = new DialogTitleBar(&dialog);
        auto* content = new QPushButton(QStringLiteral("OK"), &dialog);
        layout->addWidget(content);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(bar->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(bar->width(), dialog.width());
        QVERIFY(bar->height() > 0);
        QVERIFY(content->geometry().top() >= bar->height());

        const QStyleOptionTitleBar option = bar->Option();
        QCOMPARE(option.text, QStringLiteral("Color"));
        // Asking the style about every pixel finds an unwanted button wherever the style might put
        // it.
        for (int x = 0; x < bar->width(); ++x)
            for (int y = 0; y < bar->height(); ++y) {
                const QStyle::SubControl hit = bar->style()->hitTestComplexControl(
                    QStyle::CC_TitleBar, &option, QPoint(x, y), bar);
                QVERIFY2(hit != QStyle::SC_TitleBarMaxButton && hit != QStyle::SC_TitleBarMinButton &&
                             hit != QStyle::SC_TitleBarNormalButton,
                         qPrintable(QStringLiteral("a button at %1,%2").arg(x).arg(y)));
            }

        const QPoint close = bar->CloseButtonRect().center();
        QVERIFY(bar->rect().contains(close));
        // The press alone must not close the dialog; the release at the same point does.
        QTest::mousePress(bar, Qt::LeftButton, {}, close);
        QVERIFY(dialog.isVisible());
        QTest::mouseRelease(bar, Qt::LeftButton, {}, close);
        // The check is retried while events are processed, so the close may also arrive by way of
        // the event loop.
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestForms)
#include "tst_forms.moc"
