#include <QTest>

#include <QClipboard>
#include <QPushButton>

#include <cmath>

#include "JpegPicture.h"
#include "PaintBox.h"
#include "PictureBox.h"
#include "TrackBar.h"
#include "WindowFixture.h"

// The window on a scaled screen; the scale comes from QT_SCALE_FACTOR, and
// the suite runs this at 2 and at 1.5.
namespace {

constexpr QRgb White = 0xFFFFFFFF;

QSize Scaled(QSize size, qreal ratio)
{
    return (QSizeF(size) * ratio).toSize();
}

QImage Rgb32(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

}

class TestHighDpi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        InitWindowTests();
        QVERIFY2(qEnvironmentVariableIsSet("QT_SCALE_FACTOR"), "run with QT_SCALE_FACTOR");
        ratio = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    }

    void init()
    {
        FailOnConnectionWarnings();
        PlotState = PlotStateRecord();
    }

    // The layout keeps its design units and the screen scales them; the canvas
    // has a pixel for each screen pixel, and the first run centres in those.
    void layoutScalesAndTheCanvasHasScreenPixels()
    {
        auto window = ShowWindowAndRunFor(50);
        QVERIFY(window);
        QCOMPARE(window->devicePixelRatioF(), ratio);
        QCOMPARE(window->size(), QSize(700, 544));
        QCOMPARE(Find<QPushButton>(window.get(), "StartButton")->geometry(), QRect(22, 14, 44, 26));
        auto* area = Find<PaintBox>(window.get(), "PaintBox1");
        const QSize pixels = Scaled(QSize(512, 526), ratio);
        QCOMPARE(area->PixelSize(), pixels);
        QCOMPARE(area->Canvas().size(), pixels);
        QCOMPARE(PlotState.CentreX, pixels.width() / 2 + 2);
        QCOMPARE(PlotState.CentreY, pixels.height() / 2);

        window->resize(800, 600);
        const QSize resized = Scaled(QSize(800 - 188, 600 - 18), ratio);
        QCOMPARE(area->Canvas().size(), resized);
        QCOMPARE(PlotState.CentreX, resized.width() / 2);
        QCOMPARE(PlotState.CentreY, resized.height() / 2);
    }

    // At zoom 0 the whole orbit is one point: one screen pixel, nothing around it.
    void aPointIsOneScreenPixel()
    {
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        Find<TrackBar>(window.get(), "TrackBarFactor")->SetPosition(0);
        Find<PaintBox>(window.get(), "PaintBox1")->Erase();
        QTimer::singleShot(20, [] { PlotState.StopFlag = true; });
        Find<QPushButton>(window.get(), "StartButton")->click();
        const QImage shown = Rgb32(Find<PaintBox>(window.get(), "PaintBox1")->grab().toImage());
        QCOMPARE(CountOtherThan(shown, White), 1);
        QVERIFY(shown.pixel(PlotState.CentreX, PlotState.CentreY) != White);
    }

    // The screen shows the canvas as it is, and the capture is that.
    void screenAndCaptureShowTheCanvas()
    {
        auto window = ShowWindowAndRunFor(50);
        QVERIFY(window);
        auto* area = Find<PaintBox>(window.get(), "PaintBox1");
        const QImage shown = Rgb32(area->grab().toImage());
        QCOMPARE(shown.size(), area->Canvas().size());
        QVERIFY(shown == Rgb32(area->Canvas()));
        Find<QPushButton>(window.get(), "Button6")->click();
        QVERIFY(Rgb32(QGuiApplication::clipboard()->image()) == shown);
        QVERIFY(CountOtherThan(shown, White) > 100);
    }

    // The formula picture: at a whole scale every picture pixel is a block of
    // screen pixels of its colour; at any scale it keeps its frame's corner and
    // its silver strips.
    void formulaPicture()
    {
        auto window = ShowWindowAndRunFor(0);
        QVERIFY(window);
        auto* box = Find<PictureBox>(window.get(), "Image1");
        const QImage shown = Rgb32(box->grab().toImage());
        QCOMPARE(shown.size(), Scaled(QSize(130, 32), ratio));
        const QImage picture = Rgb32(box->Picture().Decode(box->depth()));
        QCOMPARE(picture.size(), QSize(124, 28));
        const QRgb silver = qRgb(0xC0, 0xC0, 0xC0);
        const int pictureRight = static_cast<int>(std::ceil(124 * ratio));
        const int pictureBottom = static_cast<int>(std::ceil(28 * ratio));
        for (int y = 0; y < shown.height(); ++y)
            for (int x = pictureRight; x < shown.width(); ++x)
                QCOMPARE(shown.pixel(x, y), silver);
        for (int y = pictureBottom; y < shown.height(); ++y)
            QCOMPARE(shown.pixel(0, y), silver);
        if (ratio != std::floor(ratio))
            return;
        const int block = static_cast<int>(ratio);
        for (int y = 0; y < 28 * block; ++y)
            for (int x = 0; x < 124 * block; ++x)
                if (shown.pixel(x, y) != picture.pixel(x / block, y / block))
                    QFAIL(qPrintable(QStringLiteral("screen pixel %1,%2").arg(x).arg(y)));
    }

private:
    qreal ratio = 1;
};

QTEST_MAIN(TestHighDpi)
#include "tst_highdpi.moc"
