// What a gesture redraws on the response plot: the moving layers alone, over
// the buffered grid, axes and other outputs' curves, giving the picture a
// full replot gives. The fast drawing (curves in strips, texts from layouts
// made once) gives the pixels of the plain drawing, and the value label reads
// the same whatever lies below it.
#include "appdata.h"
#include "widgets/eqplot.h"
#include "widgets/plothandle.h"

#include "xdsp_eq.h"
#include "xdsp_output.h"
#include "xdsp_product_v2.h"

#include <QtTest>

#include <QSignalSpy>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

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

// A tuning of outputs 0 to 2 and what is done on the plot: the band or
// crossover selected, and where a drag of it goes.
struct Tuning {
    struct Band {
        int output, band, type;
        float freq, q, gain;
    };
    struct Crossover {
        int output, passType, enable, characteristic;
        float freq;
        int slope;
    };
    std::vector<Band> bands;
    std::vector<Crossover> crossovers;
    bool joint = false;
    int selected = 3;
    QPointF drag;
};

// Deterministic draws: the engine's own sequence is fixed by the standard,
// the distributions of the library are not.
class Draws
{
public:
    explicit Draws(unsigned seed) : engine(seed) {}
    double uniform(double lo, double hi) { return lo + (hi - lo) * (double(engine()) / 4294967296.0); }
    int below(int n) { return int(uniform(0.0, double(n))); }
    double logUniform(double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); }

private:
    std::mt19937 engine;
};

Tuning randomTuning(unsigned seed)
{
    Draws d(seed);
    Tuning t;
    for (int output = 0; output < 3; ++output) {
        const int count = d.below(14);
        for (int i = 0; i < count; ++i) {
            static const int types[] = {XDSP_BQF_PEAK, XDSP_BQF_PEAK, XDSP_BQF_PEAK, XDSP_BQF_LS1,
                                        XDSP_BQF_HS1, XDSP_BQF_AP2};
            t.bands.push_back({output, d.below(31), types[d.below(6)],
                               float(std::round(d.logUniform(20.0, 20000.0))),
                               float(d.logUniform(0.404, 28.852)),
                               float(std::round(d.uniform(-18.0, 18.0) * 10.0) / 10.0)});
        }
        t.crossovers.push_back({output, 1, d.below(2), d.below(3),
                                float(std::round(d.logUniform(20.0, 500.0))), d.below(8)});
        t.crossovers.push_back({output, 0, d.below(2), d.below(3),
                                float(std::round(d.logUniform(1000.0, 20000.0))), d.below(8)});
    }
    t.joint = d.below(3) == 0;
    t.selected = d.below(33);
    t.drag = QPointF(d.uniform(-200.0, 200.0), d.uniform(-120.0, 120.0));
    return t;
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
Q_DECLARE_METATYPE(Tuning)

class TestPlotLayers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void gestureDrawsWhatAFullReplotDraws_data();
    void gestureDrawsWhatAFullReplotDraws();
    void fastDrawingGivesThePlainPicture_data();
    void fastDrawingGivesThePlainPicture();
    void valueLabelHidesWhatLiesBelow();
    void handleBoundsFollowItsFont();

private:
    // The plot is a child, so that a resize reaches it at once, as in the
    // main window.
    std::unique_ptr<QWidget> host;
    CustomEqPlot* plot = nullptr;

    // The plot's whole device pixels: where a fractional device pixel ratio
    // makes its width or height end inside a pixel, the grab's last column
    // or row is only partly the plot's, the rest never painted.
    QImage picture() const
    {
        const QImage grabbed = plot->grab().toImage();
        const QSizeF pixels = QSizeF(plot->size()) * plot->devicePixelRatioF();
        return grabbed.copy(0, 0, int(std::floor(pixels.width())), int(std::floor(pixels.height())));
    }
    // The whole plot replotted the plain way: curves as one polyline, texts
    // laid out afresh.
    QImage plainPicture()
    {
        plot->plainDrawing = true;
        plot->replot();
        const QImage image = picture();
        plot->plainDrawing = false;
        plot->replot();
        return image;
    }
    // The plot at its size in the main window, outputs 0 to 2 shown, 0 current.
    void showPlot(QSize size);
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

void TestPlotLayers::showPlot(QSize size)
{
    host.reset(new QWidget);
    host->resize(size + QSize(20, 20));
    plot = new CustomEqPlot(host.get());
    plot->setGeometry(QRect(QPoint(10, 10), size));
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    plot->selectChannel(0, false);
    plot->ensureChannelGraph(1);
    plot->ensureChannelGraph(2);
    settle();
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
    QCOMPARE(plot->grab().size(), plot->size() * plot->devicePixelRatioF());

    plot->replot();
    QCOMPARE(stepped, picture());
    QCOMPARE(stepped, plainPicture());
}

void TestPlotLayers::fastDrawingGivesThePlainPicture_data()
{
    QTest::addColumn<Tuning>("tuning");
    using B = Tuning::Band;
    using X = Tuning::Crossover;
    {
        Tuning t;
        t.selected = 15;
        t.drag = QPointF(0, -40);
        QTest::newRow("flat outputs, band dragged onto the row of numbers") << t;
    }
    {
        // Peaks as narrow as they go, up and down: the curve climbs and falls
        // steeply inside single strips and across their edges.
        Tuning t;
        for (int i = 0; i < 12; ++i)
            t.bands.push_back({0, 2 * i, XDSP_BQF_PEAK, float(31.0 * std::pow(1.8, i)), 28.852f,
                               i % 2 ? -18.0f : 18.0f});
        t.bands.push_back({1, 4, XDSP_BQF_PEAK, 700.0f, 28.852f, 18.0f});
        t.selected = 8;
        t.drag = QPointF(37, 25);
        QTest::newRow("narrowest peaks at +18 and -18 dB") << t;
    }
    {
        // Steep crossovers and stacked boosts take the curves off the plot at
        // the bottom and the top.
        Tuning t;
        for (const X& x : {X{0, 1, 1, XDSP_XOVER_LINKWITZ_RILEY, 200.0f, XDSP_XOVER_SLOPE_48DB},
                           X{0, 0, 1, XDSP_XOVER_BUTTERWORTH, 2500.0f, XDSP_XOVER_SLOPE_48DB},
                           X{2, 0, 1, XDSP_XOVER_BESSEL, 80.0f, XDSP_XOVER_SLOPE_24DB}})
            t.crossovers.push_back(x);
        for (int i = 0; i < 4; ++i)
            t.bands.push_back({1, 10 + i, XDSP_BQF_PEAK, 1000.0f + 50.0f * i, 2.0f, 18.0f});
        t.selected = CustomEqPlot::kLowPassId;
        t.drag = QPointF(-60, 0);
        QTest::newRow("curves leaving the plot, crossover dragged") << t;
    }
    {
        Tuning t;
        for (const B& b : {B{0, 0, XDSP_BQF_LS1, 120.0f, 0.707f, 12.0f},
                           B{0, 30, XDSP_BQF_HS1, 6000.0f, 0.707f, -12.0f},
                           B{0, 14, XDSP_BQF_AP2, 400.0f, 1.0f, 0.0f},
                           B{2, 20, XDSP_BQF_PEAK, 1600.0f, 0.404f, -9.5f}})
            t.bands.push_back(b);
        t.joint = true;
        t.selected = 0;
        t.drag = QPointF(-300, 10);
        QTest::newRow("shelves, joint partner following, dragged off the left edge") << t;
    }
    {
        Tuning t;
        t.bands.push_back(B{0, 29, XDSP_BQF_PEAK, 16000.0f, 4.32f, 6.0f});
        t.selected = 29;
        t.drag = QPointF(400, -200);
        QTest::newRow("band dragged past the top right corner") << t;
    }
    for (unsigned seed = 1; seed <= 40; ++seed)
        QTest::addRow("random tuning %u", seed) << randomTuning(seed);
}

// Grabbed both ways, drawn whole and drawn by a gesture: the same pixels.
void TestPlotLayers::fastDrawingGivesThePlainPicture()
{
    QFETCH(Tuning, tuning);
    for (const Tuning::Band& b : tuning.bands)
        QCOMPARE(xdsp_audio_output_eq_set_bqf(b.output, b.band, 1, b.type, b.freq, b.q, b.gain), 0);
    for (int output = 0; output < 3; ++output)
        QCOMPARE(xdsp_audio_output_eq_set_enable(output, 1), 0);
    for (const Tuning::Crossover& x : tuning.crossovers) {
        if (x.passType != 0)
            QCOMPARE(xdsp_audio_output_hpf_set(x.output, x.enable, x.characteristic, x.freq, x.slope), 0);
        else
            QCOMPARE(xdsp_audio_output_lpf_set(x.output, x.enable, x.characteristic, x.freq, x.slope), 0);
    }
    if (tuning.joint) QCOMPARE(xdsp_output_joint_set(XDSP_JOINT_LEFT_TO_RIGHT), 0);

    showPlot(QSize(992, 296));
    plot->sl_bqfItem_selected(0, tuning.selected);
    plot->replot();
    const QImage whole = picture();
    QCOMPARE(whole, plainPicture());

    const QPointF at = handleAt(tuning.selected);
    press(plot, at);
    move(plot, at + tuning.drag / 2);
    settle();
    move(plot, at + tuning.drag);
    settle();
    const QImage dragged = picture();
    QVERIFY(dragged != whole);
    QCOMPARE(dragged, plainPicture());
}

// The label lands on the row of band numbers and on the curve; inside its box
// nothing of them shows.
void TestPlotLayers::valueLabelHidesWhatLiesBelow()
{
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 16, 1, XDSP_BQF_PEAK, 800.0f, 4.32f, 5.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
    showPlot(QSize(992, 296));
    plot->sl_bqfItem_selected(0, 16);
    settle();
    // Label 32 pixels below the handle, over the numbers of bands 16 and 18
    // and over the curve's flank.
    QVERIFY(plot->valueLabel->position->pixelPosition().y() > handleAt(16).y());
    const QRectF box(plot->valueLabel->topLeft->pixelPosition(),
                     plot->valueLabel->bottomRight->pixelPosition());
    QVERIFY(box.intersects(plot->findBandItem(15)->discBounds()));
    QVERIFY(box.intersects(plot->findBandItem(17)->discBounds()));
    // Where a press on the label lands: all of its box.
    QVERIFY(QRectF(plot->valueLabel->filledBox()).contains(box));
    const qreal ratio = plot->devicePixelRatioF();
    const QRect inside = QRectF(box.topLeft() * ratio, box.size() * ratio)
                             .toAlignedRect()
                             .adjusted(1, 1, -1, -1);
    plot->replot();
    const QImage shown = picture().copy(inside);

    // The label alone on the background.
    QList<QCPLayerable*> hidden{plot->xAxis->grid(), plot->yAxis->grid()};
    for (int i = 0; i < plot->graphCount(); ++i) hidden << plot->graph(i);
    for (int i = 0; i < plot->itemCount(); ++i)
        if (plot->item(i) != plot->valueLabel && plot->item(i)->visible()) hidden << plot->item(i);
    for (QCPLayerable* l : hidden) l->setVisible(false);
    plot->replot();
    const QImage alone = picture().copy(inside);
    QCOMPARE(shown, alone);

    // A press on the label leaves the handle below it alone.
    for (QCPLayerable* l : hidden) l->setVisible(true);
    plot->replot();
    QVERIFY(box.contains(handleAt(15)));
    press(plot, handleAt(15));
    QVERIFY(plot->selectedItem);
    QCOMPARE(plot->selectedItem->bandId, 16);
    QVERIFY(!plot->findBandItem(15)->dragging);
}

// A handle's bounds are measured once per font: a new font, or the selected
// font while the handle is selected, gives the bounds of that font.
void TestPlotLayers::handleBoundsFollowItsFont()
{
    showPlot(QSize(992, 296));
    BqfItem* h = plot->findBandItem(4);
    const QRect normal = h->discBounds();
    QFont big = h->font();
    big.setPointSize(3 * big.pointSize());

    h->setSelectedFont(big);
    h->setSelected(true);
    const QRect selected = h->discBounds();
    QVERIFY(selected.width() > normal.width());
    QVERIFY(selected.contains(normal));
    h->setSelected(false);
    QCOMPARE(h->discBounds(), normal);

    h->setFont(big);
    QCOMPARE(h->discBounds(), selected);
}

QTEST_MAIN(TestPlotLayers)
#include "test_plot_layers.moc"
