/*
 * Checks the two halves of a point's colour separately: step number to signed 32-bit colour value,
 * then colour value to ARGB pixel. Each test reads its rows from the function of the same name
 * ending in _data, which Qt Test runs first.
 */
#include <QObject>
#include <QTest>

#include "ColourRef.h"
#include "PlottingRun.h"

class TestPointColour : public QObject {
    Q_OBJECT

private slots:
    void pointColour_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("colour");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1") << 1 << 0x000020;
        QTest::newRow("7") << 7 << 0x0000E0;
        QTest::newRow("8") << 8 << 0x000100;
        // Each step adds 32, so 2048 * 32 = 0x010000 carries into the third byte.
        QTest::newRow("2048") << 2048 << 0x010000;
        QTest::newRow("2^19 - 1") << 524287 << 0x00FFFFE0;
        QTest::newRow("2^19") << 524288 << 0x01000000;
        QTest::newRow("2^26 - 1") << 67108863 << 0x7FFFFFE0;
        // 2^26 * 32 is 2^31, which would wrap to the lowest int; this one step gives -1 instead,
        // and the next row is back on the wrapped product.
        QTest::newRow("2^26") << 67108864 << -1;
        QTest::newRow("2^26 + 1") << 67108865 << int(0x80000020u);
        QTest::newRow("2^27 - 1") << 134217727 << -32;
        QTest::newRow("2^27") << 134217728 << 0;
        QTest::newRow("2^27 + 1") << 134217729 << 0x000020;
        // 2147483646 * 32 is 2^36 - 64, which leaves -64 in 32 bits.
        QTest::newRow("largest count") << 2147483646 << -64;
    }

    void pointColour()
    {
        QFETCH(int, step);
        QFETCH(int, colour);
        QCOMPARE(PointColour(step), colour);
    }

    void rendering_data()
    {
        QTest::addColumn<int>("colour");
        QTest::addColumn<uint>("argb");
        QTest::newRow("red") << 0x0000FF << 0xFFFF0000u;
        QTest::newRow("green") << 0x00FF00 << 0xFF00FF00u;
        QTest::newRow("blue") << 0xFF0000 << 0xFF0000FFu;
        QTest::newRow("top byte ignored") << 0x7F123456 << 0xFF563412u;
        QTest::newRow("system 0") << int(0x80000000u) << 0xAA000000u;
        // -32 is 0xFFFFFFE0, so its low byte picks entry 0xE0.
        QTest::newRow("system by low byte") << -32 << 0xAA0000E0u;
        QTest::newRow("system 255") << -1 << 0xAA0000FFu;
    }

    // Non-negative values are 0x00BBGGRR with the top byte ignored; negative
    // values are looked up by their low byte.
    void rendering()
    {
        std::uint32_t table[SystemColourTableSize];
        // Each entry holds its own index under alpha 0xAA, so a result shows which entry was read
        // and cannot pass for a direct colour, whose alpha is 0xFF.
        for (int i = 0; i < SystemColourTableSize; ++i)
            table[i] = 0xAA000000u | static_cast<std::uint32_t>(i);
        QFETCH(int, colour);
        QFETCH(uint, argb);
        QCOMPARE(ColourToArgb(colour, table), argb);
    }
};

QTEST_APPLESS_MAIN(TestPointColour)
#include "tst_pointcolour.moc"
