// The Q step ladder: its values, the nearest-rung rule of the plot and the
// band editor, and the band editor's stepping.
#include "widgets/bandeditor.h"
#include "widgets/qsteptable.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestQSteps : public QObject
{
    Q_OBJECT

private slots:
    void ladderValues();
    void snapQ_data();
    void snapQ();
    void editorSnapAndStep();
    void editorStepsStayOnTheLadder();
};

void TestQSteps::ladderValues()
{
    // Q(N) of a peak N octaves wide, three decimals; 0.33 octave holds the
    // library's default 4.320.
    for (int i = 0; i < kQStepCount; ++i) {
        const double n = 0.05 + 0.01 * i;
        const double p = std::pow(2.0, n);
        const double q = i == 28 ? 4.320 : std::round(std::sqrt(p) / (p - 1.0) * 1000.0) / 1000.0;
        QVERIFY2(std::fabs(kQStepsD[i] - q) < 1e-9, qPrintable(QString::number(i)));
        QCOMPARE(kQStepsF[i], float(kQStepsD[i]));
        if (i > 0) QVERIFY(kQStepsD[i] < kQStepsD[i - 1]);
    }
    QCOMPARE(kQStepsD[0], 28.852);
    QCOMPARE(kQStepsD[27], 4.499);
    QCOMPARE(kQStepsD[28], 4.320);
    QCOMPARE(kQStepsD[29], 4.233);
    QCOMPARE(kQStepsD[95], 1.414);
    QCOMPARE(kQStepsD[295], 0.404);
}

void TestQSteps::snapQ_data()
{
    QTest::addColumn<float>("q");
    QTest::addColumn<float>("snapped");
    QTest::newRow("default rung") << 4.32f << 4.320f;
    QTest::newRow("nearer the default below") << 4.40f << 4.320f;
    QTest::newRow("nearer the rung above") << 4.41f << 4.499f;
    QTest::newRow("just off the small end") << 0.4045f << 0.404f;
    QTest::newRow("tie goes to the larger Q") << 0.405f << 0.406f;
    QTest::newRow("below the ladder") << 0.3f << 0.404f;
    QTest::newRow("above the ladder") << 40.0f << 28.852f;
    QTest::newRow("a rung itself") << 1.414f << 1.414f;
    QTest::newRow("read back slightly off") << 4.3199f << 4.320f;
    QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0.0f;
}

void TestQSteps::snapQ()
{
    QFETCH(float, q);
    QFETCH(float, snapped);
    QCOMPARE(::snapQ(q), snapped);
}

void TestQSteps::editorSnapAndStep()
{
    EqCtrlWidget editor;
    QCOMPARE(editor.qIndex, -1);

    QCOMPARE(editor.snapQIndex(1.414), 1.414);
    QCOMPARE(editor.qIndex, 95);
    QCOMPARE(editor.stepQ(1), 1.429);
    QCOMPARE(editor.qIndex, 94);
    QCOMPARE(editor.stepQ(0), 1.414);
    QCOMPARE(editor.stepQ(-1), 1.400);

    // A value that is not a number leaves the remembered rung alone.
    QCOMPARE(editor.snapQIndex(std::numeric_limits<double>::quiet_NaN()), 0.0);
    QCOMPARE(editor.qIndex, 96);

    QCOMPARE(editor.snapQIndex(4.40), 4.320);
    QCOMPARE(editor.qIndex, 28);
}

void TestQSteps::editorStepsStayOnTheLadder()
{
    EqCtrlWidget editor;
    editor.snapQIndex(100.0);
    QCOMPARE(editor.qIndex, 0);
    QCOMPARE(editor.stepQ(1), 28.852);
    QCOMPARE(editor.qIndex, 0);

    editor.snapQIndex(0.1);
    QCOMPARE(editor.qIndex, 295);
    QCOMPARE(editor.stepQ(0), 0.404);
    QCOMPARE(editor.qIndex, 295);

    // Before any snap a step starts from the rung of the box's own value.
    EqCtrlWidget fresh;
    const double stepped = fresh.stepQ(1);
    QVERIFY(fresh.qIndex >= 0 && fresh.qIndex < kQStepCount);
    QCOMPARE(stepped, kQStepsD[fresh.qIndex]);
}

QTEST_MAIN(TestQSteps)
#include "test_qsteps.moc"
