// What a gesture redraws on the response plot: the moving layers alone, over
// the buffered grid, axes and other outputs' curves, giving the picture a
// full replot gives.
#include "appdata.h"
#include "widgets/eqplot.h"
#include "widgets/plothandle.h"

#include "xdsp_eq.h"
#include "xdsp_output.h"
#include "xdsp_product_v2.h"

#include <QtTest>

#include <QSignalSpy>

#include <memory>

namespace {

void sendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos.toPoint()), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void press(QWidget* w, QPointF pos)
{
    sendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}

void move(QWidget* w, QPointF pos)
{
    sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
}

void ctrlWheel(QWidget* w)
{
    const QPointF pos(400, 200);
    QWheelEvent e(pos, w->mapToGlobal(pos.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                  Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Queued replots run from posted calls and post the paint: two rounds of the
// event loop see them through.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

enum Gesture {
    BandDrag,
    CrossoverDrag,
    QArrowDrag,
    CtrlWheelStep,
    EditorCommit,
    EditorHeld,
    DragAfterSwitchingOutput,
    EditAfterResize,
};

}  // namespace

Q_DECLARE_METATYPE(Gesture)

class TestPlotLayers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void gestureDrawsWhatAFullReplotDraws_data();
    void gestureDrawsWhatAFullReplotDraws();

private:
    // The plot is a child, so that a resize reaches it at once, as in the
    // main window.
    std::unique_ptr<QWidget> host;
    CustomEqPlot* plot = nullptr;

    QImage picture() const { return plot->grab().toImage(); }
    QPointF handleAt(int id) const { return plot->findBandItem(id)->position->pixelPosition(); }
};

void TestPlotLayers::init()
{
    AppData::setModelType(1);
    AppData::setCurrentChannel(0);
    QCOMPARE(xdsp_open("KRVA615", 3, nullptr), 0);
    // Outputs 0 and 1 are front left and front right.
    QCOMPARE(AppData::partnerOutput(0), 1);
}

void TestPlotLayers::cleanup()
{
    host.reset();
    plot = nullptr;
    xdsp_close();
}

void TestPlotLayers::gestureDrawsWhatAFullReplotDraws_data()
{
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<bool>("flat");      // output 0 untuned, its equaliser off
    QTest::addColumn<bool>("joint");     // output 1's curve follows output 0's
    QTest::addColumn<bool>("layered");   // the step draws the moving layers only
    QTest::newRow("band drag") << BandDrag << false << false << true;
    QTest::newRow("band drag switching the equaliser on") << BandDrag << true << false << true;
    QTest::newRow("band drag, joint partner following") << BandDrag << false << true << true;
    QTest::newRow("crossover drag") << CrossoverDrag << false << false << true;
    QTest::newRow("crossover drag, joint partner following") << CrossoverDrag << false << true << true;
    QTest::newRow("Q arrow drag") << QArrowDrag << false << false << true;
    QTest::newRow("Ctrl+wheel") << CtrlWheelStep << false << false << true;
    QTest::newRow("band editor edit") << EditorCommit << false << false << true;
    QTest::newRow("band editor slider held") << EditorHeld << false << false << true;
    QTest::newRow("drag after switching the output") << DragAfterSwitchingOutput << false << false
                                                     << true;
    QTest::newRow("edit right after a resize") << EditAfterResize << false << false << false;
}

void TestPlotLayers::gestureDrawsWhatAFullReplotDraws()
{
    QFETCH(Gesture, gesture);
    QFETCH(bool, flat);
    QFETCH(bool, joint);
    QFETCH(bool, layered);

    // Output 0 tuned (or flat), outputs 1 and 2 tuned otherwise, all three
    // shown.
    if (flat) {
        QCOMPARE(xdsp_audio_output_eq_reset(0), 0);
        QCOMPARE(xdsp_audio_output_eq_set_enable(0, 0), 0);
    } else {
        QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 6.0f), 0);
        QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
    }
    QCOMPARE(xdsp_audio_output_hpf_set(0, 1, XDSP_XOVER_BUTTERWORTH, 100.0f, XDSP_XOVER_SLOPE_24DB), 0);
    QCOMPARE(xdsp_audio_output_eq_set_bqf(1, 5, 1, XDSP_BQF_PEAK, 300.0f, 2.0f, -5.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(1, 1), 0);
    QCOMPARE(xdsp_audio_output_eq_set_bqf(2, 7, 1, XDSP_BQF_PEAK, 4000.0f, 1.0f, 4.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(2, 1), 0);
    if (joint) QCOMPARE(xdsp_output_joint_set(XDSP_JOINT_LEFT_TO_RIGHT), 0);

    host.reset(new QWidget);
    host->resize(820, 420);
    plot = new CustomEqPlot(host.get());
    plot->setGeometry(10, 10, 800, 400);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    plot->selectChannel(0, false);
    plot->ensureChannelGraph(1);
    plot->ensureChannelGraph(2);
    settle();

    // What leads up to the step.
    switch (gesture) {
    case BandDrag:
        press(plot, handleAt(3));
        if (joint) {
            // The partner's curve joins the moving ones as it first follows.
            move(plot, handleAt(3) + QPointF(-10, -10));
            settle();
        }
        break;
    case CrossoverDrag:
        press(plot, handleAt(CustomEqPlot::kHighPassId));
        if (joint) {
            move(plot, handleAt(CustomEqPlot::kHighPassId) + QPointF(10, 0));
            settle();
        }
        break;
    case QArrowDrag:
    case CtrlWheelStep:
        plot->sl_bqfItem_selected(0, 3);
        settle();
        if (gesture == QArrowDrag)
            press(plot, plot->rightQArrow->position->pixelPosition() + QPointF(9, 9));
        break;
    case DragAfterSwitchingOutput:
        plot->removeChannelItems(0);
        AppData::setCurrentChannel(2);
        plot->selectChannel(2, false);
        settle();
        press(plot, handleAt(7));
        break;
    default:
        break;
    }
    settle();
    const QImage before = picture();
    QSignalSpy fullReplots(plot, &QCustomPlot::beforeReplot);

    switch (gesture) {
    case BandDrag:
        move(plot, handleAt(3) + QPointF(30, -40));
        break;
    case CrossoverDrag:
        move(plot, handleAt(CustomEqPlot::kHighPassId) + QPointF(40, 0));
        break;
    case QArrowDrag:
        move(plot, plot->rightQArrow->position->pixelPosition() + QPointF(40, 9));
        break;
    case CtrlWheelStep:
        ctrlWheel(plot);
        break;
    case EditorCommit:
        plot->sl_update_curv_bqf(0, 3, 1, XDSP_BQF_PEAK, 2000.0f, 2.0f, -4.0f);
        break;
    case EditorHeld:
        plot->sl_ui_update_curv_bqf(0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, -3.0f);
        break;
    case DragAfterSwitchingOutput:
        move(plot, handleAt(7) + QPointF(-30, 40));
        break;
    case EditAfterResize:
        plot->resize(700, 350);
        plot->sl_ui_update_curv_bqf(0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, -3.0f);
        break;
    }
    settle();
    const QImage stepped = picture();

    // The grid, the axes and the still curves stay in their buffer.
    if (layered)
        QCOMPARE(fullReplots.count(), 0);
    else
        QVERIFY(fullReplots.count() > 0);
    QVERIFY(stepped != before);
    QCOMPARE(stepped.size(), plot->size());

    plot->replot();
    QCOMPARE(stepped, picture());
}

QTEST_MAIN(TestPlotLayers)
#include "test_plot_layers.moc"
