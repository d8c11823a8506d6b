// Plot gestures in the main window against the simulated processor: a Q
// change leaves the tuning and the equaliser state alone, and so does a Q,
// frequency or type typed in a band's editor, a press goes to
// what is drawn on top at its pixel (the Q arrows over the handles, the value
// label over everything), an arrow keeps its offset from the pointer, a
// straight drag keeps the other value,
// stacked crossover handles follow the drag's direction, and a crossover box
// held at the other filter says so.
#include "appdata.h"
#include "appresources.h"
#include "command_ids.h"
#include "quelmoaudio.h"
#include "widgets/bandeditor.h"
#include "widgets/eqplot.h"
#include "widgets/qsteptable.h"
#include "writequeue.h"

#include "fakehid.h"
#include "mainwindow_sim.h"
#include "plot_sim.h"
#include "xdsp_eq.h"
#include "xdsp_output.h"

#include <QtTest>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLineF>
#include <QMap>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>

#include <array>
#include <cmath>
#include <memory>
#include <utility>

using namespace plotsim;

namespace {

QImage shot(CustomEqPlot* p)
{
    p->replot();
    QImage image = p->grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(p->devicePixelRatioF());
    return image;
}

// The pixels of the plot's area where two of its pictures differ, as points
// of the plot: the centres of the pictures' pixels (at a device pixel ratio
// above 1 several to a plot pixel).
QVector<QPointF> changedPixels(const QImage& a, const QImage& b, const QRect& area)
{
    const qreal ratio = a.devicePixelRatio();
    QVector<QPointF> changed;
    const QRect inside = QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toAlignedRect() & a.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                changed.append(QPointF(x + 0.5, y + 0.5) / ratio);
    return changed;
}

QPoint pixelOf(const QPointF& at)
{
    return QPoint(int(std::floor(at.x())), int(std::floor(at.y())));
}

QByteArray where(const QPointF& at)
{
    return QByteArray::number(at.x()) + ", " + QByteArray::number(at.y());
}

// The centre of a device pixel of the plot, in the plot's pixels.
QPointF plotPoint(const QCustomPlot* p, const QPoint& devicePixel)
{
    return QPointF(devicePixel.x() + 0.5, devicePixel.y() + 0.5) / p->bufferDevicePixelRatio();
}

// A pixel the arrow paints: the first of its middle row, or the last; or
// the first of its top row.
QPointF arrowPixel(const QValueItem* arrow, bool outerEnd, bool top = false)
{
    const QRegion drawn = arrow->drawnRegion();
    const qreal ratio = arrow->parentPlot()->bufferDevicePixelRatio();
    const int row = top ? drawn.boundingRect().top() : int(std::floor(arrow->box().center().y() * ratio));
    // The tip points away from the band: the right arrow's outer end is its
    // right end.
    const bool rightEnd = (arrow->direction == 1) == outerEnd;
    QPoint best(-1, -1);
    for (const QRect& r : drawn) {
        if (row < r.top() || row > r.bottom()) continue;
        const int x = rightEnd ? r.right() : r.left();
        if (best.x() < 0 || (rightEnd ? x > best.x() : x < best.x()))
            best = QPoint(x, row);
    }
    return plotPoint(arrow->parentPlot(), best);
}

} // namespace

class PlotGesturesTest : public QObject, private PlotWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void qChangeKeepsTheTuning_data();
    void qChangeKeepsTheTuning();
    void editorEditKeepsTheTuning_data();
    void editorEditKeepsTheTuning();
    void pressGoesToWhatIsDrawnOnTop_data();
    void pressGoesToWhatIsDrawnOnTop();
    void arrowDragKeepsThePressOffset_data();
    void arrowDragKeepsThePressOffset();
    void labelPressLeavesHiddenBandsAlone();
    void straightDragKeepsTheOtherValue_data();
    void straightDragKeepsTheOtherValue();
    void stackedCrossoversFollowTheDrag_data();
    void stackedCrossoversFollowTheDrag();
    void crossoverBoxHeldAtTheOtherSays_data();
    void crossoverBoxHeldAtTheOtherSays();

private:
    BqfItem* handle(int id) const { return plot()->findBandItem(id); }
    QPointF centre(int id) const
    {
        plot()->replot();
        return handle(id)->position->pixelPosition();
    }
    dsp_sim::State state() const { return proc->state(); }
    HeldBand heldBand(int output, int band) const { return decode(state().outputs[output].bands[band]); }
    int channelField16(int output, int field) const
    {
        return int(dsp_sim::wire::u16(state().outputs[output].channel.data() + field));
    }
    // Band 3 at +6 dB and band 8 at -4 dB, the equaliser bypassed or on; or
    // band 3 switched off keeping its +6 dB, the equaliser on.
    void setTuning(const QString& tuning)
    {
        if (tuning.startsWith(QLatin1String("band 3 off"))) {
            setBand(2, 0, 6.0f);
            QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
        } else {
            setBand(2, 1, 6.0f);
            setBand(7, 1, -4.0f);
            QCOMPARE(xdsp_audio_output_eq_set_enable(0, tuning == QLatin1String("on") ? 1 : 0), 0);
        }
    }
    void setBand(int band, int enable, float gain)
    {
        int e = 0, type = 0;
        float f = 0, q = 0, g = 0;
        QCOMPARE(xdsp_audio_output_eq_get_bqf(0, band, &e, &type, &f, &q, &g), 0);
        QCOMPARE(xdsp_audio_output_eq_set_bqf(0, band, enable, XDSP_BQF_PEAK, f, q, gain), 0);
    }
};

void PlotGesturesTest::initTestCase()
{
    initSuite();
}

void PlotGesturesTest::cleanup()
{
    QToolTip::hideText();
    closeWindow();
}

void PlotGesturesTest::qChangeKeepsTheTuning_data()
{
    QTest::addColumn<QString>("tuning");
    QTest::addColumn<int>("band");  // the selected band's id
    QTest::addColumn<QString>("gesture");
    struct Row {
        const char* tuning;
        int band;
    };
    // Band 3 at +6 dB and band 8 at -4 dB; band 20 flat.
    const Row rows[] = {{"bypassed, gains kept", 19}, {"bypassed, gains kept", 2}, {"on", 19},
                        {"on", 2}, {"band 3 off keeping +6 dB", 2}};
    for (const Row& r : rows)
        for (const char* g : {"Ctrl+wheel up", "Ctrl+wheel down", "left arrow", "right arrow"})
            QTest::addRow("%s, band %d, %s", r.tuning, r.band + 1, g) << QString::fromLatin1(r.tuning) << r.band
                                                                      << QString::fromLatin1(g);
}

// A Q is no gain: the processor's bands and equaliser state afterwards are
// what they were but the one Q, and the handles stay where they were drawn.
void PlotGesturesTest::qChangeKeepsTheTuning()
{
    QFETCH(QString, tuning);
    QFETCH(int, band);
    QFETCH(QString, gesture);
    openWindow("KRVA524", 0);
    if (QTest::currentTestFailed()) return;
    if (tuning.startsWith(QLatin1String("band 3 off"))) {
        setBand(2, 0, 6.0f);
        QCOMPARE(xdsp_audio_output_eq_set_enable(0, 0), 0);
    } else {
        setBand(2, 1, 6.0f);
        setBand(7, 1, -4.0f);
        QCOMPARE(xdsp_audio_output_eq_set_enable(0, tuning == QLatin1String("on") ? 1 : 0), 0);
    }
    reshow(0);
    settle();
    const dsp_sim::State before = state();
    CustomEqPlot* p = plot();
    p->sl_bqfItem_selected(0, band);
    QVector<QPointF> drawnAt;
    for (int id = 0; id <= CustomEqPlot::kHighPassId; ++id)
        drawnAt.append(QPointF(handle(id)->position->key(), handle(id)->position->value()));
    proc->clear_log();

    if (gesture.startsWith(QLatin1String("Ctrl+wheel"))) {
        ctrlWheel(p, gesture.endsWith(QLatin1String("up")) ? 120 : -120);
    } else {
        QValueItem* arrow = gesture.startsWith(QLatin1Char('l')) ? p->leftQArrow : p->rightQArrow;
        p->replot();
        QVERIFY(arrow->visible());
        const QPointF at = arrowPixel(arrow, true);
        QCOMPARE(p->pressTarget(at), arrow);
        // Outward: a wider band.
        drag(p, at, at + QPointF(arrow->direction == 1 ? 12 : -12, 0));
    }
    settle();

    const dsp_sim::State after = state();
    QCOMPARE(writes(cmd_id::kChannelRecord), 0);
    QVERIFY(after.outputs[0].channel == before.outputs[0].channel);
    for (int b = 0; b < 31; ++b) {
        const HeldBand was = decode(before.outputs[0].bands[b]);
        const HeldBand now = decode(after.outputs[0].bands[b]);
        const QByteArray where = QByteArray("band ") + QByteArray::number(b + 1);
        QVERIFY2(now.freq == was.freq && now.gainTenths == was.gainTenths && now.enable == was.enable,
                 where.constData());
        if (b == band)
            QVERIFY2(now.qMilli != was.qMilli, "the Q did not change");
        else
            QVERIFY2(now.qMilli == was.qMilli, where.constData());
    }
    QCOMPARE(handle(band)->q * 1000.0f, float(heldBand(0, band).qMilli));
    for (int id = 0; id <= CustomEqPlot::kHighPassId; ++id)
        QCOMPARE(QPointF(handle(id)->position->key(), handle(id)->position->value()), drawnAt[id]);
}

void PlotGesturesTest::editorEditKeepsTheTuning_data()
{
    QTest::addColumn<QString>("tuning");
    QTest::addColumn<int>("band");  // the edited band's id
    QTest::addColumn<QString>("edit");
    for (const char* tuning : {"bypassed, gains kept", "on", "band 3 off keeping +6 dB"})
        for (int band : {19, 2})
            for (const char* edit : {"Q box", "Q box, Enter only", "frequency box", "type AP1", "type LS1"})
                QTest::addRow("%s, band %d, %s", tuning, band + 1, edit)
                    << QString::fromLatin1(tuning) << band << QString::fromLatin1(edit);
}

// A Q, a frequency or a type typed in a band's editor changes that field of
// the band and nothing else: every other band, the edited band's enable and
// gain (which a bypassed output, and a switched-off band, keep while showing
// them flat) and the equaliser's state stay as the processor held them. Only
// an all-pass chosen where the equaliser plays is switched on at 0 dB, as its
// editor shows it.
// Enter in an untouched Q box, on the way to the gain box, changes nothing.
void PlotGesturesTest::editorEditKeepsTheTuning()
{
    QFETCH(QString, tuning);
    QFETCH(int, band);
    QFETCH(QString, edit);
    openWindow("KRVA524", 0);
    if (QTest::currentTestFailed()) return;
    setTuning(tuning);
    if (QTest::currentTestFailed()) return;
    reshow(0);
    settle();
    const dsp_sim::State before = state();
    auto* editor = window->findChild<EqCtrlWidget*>(QStringLiteral("eqWidget%1").arg(band + 1));
    QVERIFY(editor);
    auto* eqButton = window->findChild<QPushButton*>(QStringLiteral("balanceBtn2"));
    const bool eqButtonBefore = eqButton->isChecked();
    proc->clear_log();

    const bool partsAllPass = edit == QLatin1String("type AP1") && !tuning.startsWith(QLatin1String("bypassed"));
    namespace rec = dsp_sim::band_rec;
    std::size_t field = rec::kQ;  // the bytes the edit may change
    std::size_t fieldSize = 2;
    std::uint8_t fieldMask = 0xFF;
    if (edit.startsWith(QLatin1String("Q box"))) {
        auto* q = editor->findChild<QDoubleSpinBox*>(QStringLiteral("qDoublespin"));
        q->setFocus(Qt::OtherFocusReason);
        if (edit.endsWith(QLatin1String("only")))
            fieldSize = 0;
        else
            q->findChild<QLineEdit*>()->setText(QStringLiteral("8"));
        QTest::keyClick(q, Qt::Key_Return);
    } else if (edit == QLatin1String("frequency box")) {
        field = rec::kFreq;
        auto* freq = editor->findChild<QSpinBox*>(QStringLiteral("freqSpin"));
        freq->setValue(freq->value() + 10);
    } else {
        field = rec::kTypeEnable;
        fieldSize = 1;
        fieldMask = 0x3F;
        auto* type = editor->findChild<QComboBox*>(QStringLiteral("comboBox"));
        const int index = edit.endsWith(QLatin1String("AP1")) ? 1 : 3;
        type->setCurrentIndex(index);
        emit type->activated(index);
    }
    settle();

    const dsp_sim::State after = state();
    QCOMPARE(writes(cmd_id::kChannelRecord), 0);
    QVERIFY(after.outputs[0].channel == before.outputs[0].channel);
    for (int b = 0; b < 31; ++b) {
        const QByteArray where = QByteArray("band ") + QByteArray::number(b + 1);
        dsp_sim::BandRecord expected = before.outputs[0].bands[b];
        const dsp_sim::BandRecord& now = after.outputs[0].bands[b];
        if (b == band) {
            bool changed = false;
            for (std::size_t i = field; i < field + fieldSize; ++i) {
                changed = changed || ((expected[i] ^ now[i]) & fieldMask) != 0;
                expected[i] = std::uint8_t((expected[i] & ~fieldMask) | (now[i] & fieldMask));
            }
            QVERIFY2(changed || fieldSize == 0, "the edited field did not change");
            if (partsAllPass) {
                // Where the equaliser plays, an all-pass chosen is on at 0 dB.
                expected[rec::kTypeEnable] = std::uint8_t((expected[rec::kTypeEnable] & 0x3F) | 0x40);
                dsp_sim::wire::put_u16(expected, rec::kGain, 600);
            }
        }
        QVERIFY2(now == expected, where.constData());
    }
    // The window shows the output as the processor holds it.
    // An all-pass switched on where the equaliser is on plays: shown active.
    QCOMPARE(eqButton->isChecked(), partsAllPass || eqButtonBefore);
    const HeldBand held = heldBand(0, band);
    QCOMPARE(handle(band)->enable, held.enable);
    QCOMPARE(qRound(handle(band)->gain * 10.0f), held.gainTenths);
    const bool shown = after.outputs[0].channel[dsp_sim::channel_rec::kEqState] == dsp_sim::channel_rec::kEqActive
                       && held.enable != 0;
    const auto* gainBox = editor->findChild<QDoubleSpinBox*>(QStringLiteral("gainDoublespin"));
    QCOMPARE(qRound(gainBox->value() * 10.0), shown && edit != QLatin1String("type AP1") ? held.gainTenths : 0);
    QCOMPARE(editor->findChild<QPushButton*>(QStringLiteral("stateBtn"))->isChecked(),
             shown && (edit == QLatin1String("type AP1") || held.gainTenths != 0));
}

void PlotGesturesTest::pressGoesToWhatIsDrawnOnTop_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("modelIndex");
    QTest::addColumn<int>("selected");
    for (const auto& m : {std::make_pair("KRVA524", 0), std::make_pair("KRVA615", 1)})
        for (int selected : {8, 15})
            QTest::addRow("%s, band %d selected", m.first, selected + 1) << QString::fromLatin1(m.first)
                                                                        << m.second << selected;
}

// At the default width the selected band's arrows reach over its
// neighbours' handles, and they are drawn above them, whole: a press on any
// pixel an arrow paints goes to the arrow, a press elsewhere on a
// neighbour's disc to the neighbour, and bands 1 to 9 are hit on their whole
// disc. Every band starts on the row of handles: there the arrows paint as
// much as they do clear of it.
void PlotGesturesTest::pressGoesToWhatIsDrawnOnTop()
{
    QFETCH(QString, model);
    QFETCH(int, modelIndex);
    QFETCH(int, selected);
    openWindow(model.toStdString(), modelIndex);
    if (QTest::currentTestFailed()) return;
    CustomEqPlot* p = plot();

    // Every pixel each arrow paints goes to it, and (at one picture pixel to
    // a plot pixel) no other pixel does.
    QVector<QPointF> arrowPixels[2];
    int paintedRaised[2] = {};
    for (float gain : {6.0f, 0.0f}) {
        setBand(selected, 1, gain);
        QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
        reshow(0);
        p->sl_bqfItem_selected(0, selected);
        const QImage base = shot(p);
        for (QValueItem* arrow : {p->leftQArrow, p->rightQArrow}) {
            QVERIFY(arrow->visible());
            arrow->setVisible(false);
            const QImage without = shot(p);
            arrow->setVisible(true);
            const QRect area = arrow->box().toAlignedRect().adjusted(-3, -3, 3, 3);
            const QVector<QPointF> painted = changedPixels(base, without, area);
            const QByteArray count = QByteArray::number(gain) + " dB: " + QByteArray::number(painted.size());
            if (gain != 0.0f)
                paintedRaised[arrow->direction] = painted.size();
            else
                QVERIFY2(painted.size() == paintedRaised[arrow->direction], count.constData());
            QVERIFY2(painted.size() > 150 * base.devicePixelRatio() * base.devicePixelRatio(), count.constData());
            for (const QPointF& at : painted)
                QVERIFY2(p->pressTarget(at) == arrow, where(at).constData());
            if (base.devicePixelRatio() == 1.0) {
                for (int y = area.top(); y <= area.bottom(); ++y)
                    for (int x = area.left(); x <= area.right(); ++x)
                        if (p->pressTarget(QPoint(x, y)) == arrow)
                            QVERIFY2(painted.contains(QPointF(x + 0.5, y + 0.5)), where(QPoint(x, y)).constData());
            }
            QVERIFY(p->pressTarget(arrowPixel(arrow, true)) == arrow);
            arrowPixels[arrow->direction] = painted;
        }
    }
    const QImage base = shot(p);

    // The neighbours' discs, drawn with a brush: under the arrow the arrow
    // is hit, elsewhere the neighbour.
    QMap<int, QPointF> onNeighbour;  // its pixel nearest its centre
    for (int n : {selected - 1, selected + 1}) {
        BqfItem* h = handle(n);
        QValueItem* arrow = n < selected ? p->leftQArrow : p->rightQArrow;
        const QRect reach = h->discBounds();
        QVERIFY2(reach.intersects(arrow->box().toAlignedRect()), "the arrow does not reach over the neighbour");
        h->setBrush(QColor(QStringLiteral("#005BAC")));
        const QImage disc = shot(p);
        h->setBrush(Qt::NoBrush);
        const QVector<QPointF> painted = changedPixels(base, disc, reach);
        QVERIFY(painted.size() > 300);
        for (const QPointF& at : painted) {
            const bool covered = arrowPixels[arrow->direction].contains(at);
            QVERIFY2(p->pressTarget(at) == (covered ? static_cast<QCPAbstractItem*>(arrow) : h),
                     qPrintable(QStringLiteral("band %1 at %2").arg(n + 1).arg(QString::fromLatin1(where(at)))));
            if (!covered && (!onNeighbour.contains(n) ||
                             QLineF(at, centre(n)).length() < QLineF(onNeighbour[n], centre(n)).length()))
                onNeighbour[n] = at;
        }
        QVERIFY(QLineF(onNeighbour[n], centre(n)).length() < 8);
    }

    // Pressed beside the arrow, a neighbour is picked and dragged, and the
    // selected band keeps its Q.
    for (int n : {selected - 1, selected + 1}) {
        p->sl_bqfItem_selected(0, selected);
        const HeldBand selectedBefore = heldBand(0, selected);
        proc->clear_log();
        const QPointF at = onNeighbour[n];
        press(p, at);
        release(p, at);
        settle();
        QCOMPARE(p->selectedItem, handle(n));
        QCOMPARE(writes(cmd_id::kBandEq), 0);
        p->sl_bqfItem_selected(0, selected);
        drag(p, at, at + QPointF(0, 25));
        settle();
        QCOMPARE(p->selectedItem, handle(n));
        QVERIFY2(heldBand(0, n).gainTenths < 0, "the neighbour was not dragged down");
        QCOMPARE(heldBand(0, selected).qMilli, selectedBefore.qMilli);
        QCOMPARE(heldBand(0, selected).gainTenths, selectedBefore.gainTenths);
    }

    // Bands 1 to 9 are hit on the whole disc they are drawn in.
    p->sl_bqfItem_selected(0, 20);
    p->leftQArrow->setVisible(false);
    p->rightQArrow->setVisible(false);
    const QImage plain = shot(p);
    for (int id = 0; id < 9; ++id) {
        BqfItem* h = handle(id);
        h->setBrush(QColor(QStringLiteral("#005BAC")));
        const QImage disc = shot(p);
        h->setBrush(Qt::NoBrush);
        const QVector<QPointF> painted = changedPixels(plain, disc, h->discBounds());
        QRectF extent;
        for (const QPointF& at : painted) {
            extent |= QRectF(at, QSizeF(0.01, 0.01));
            QVERIFY2(p->pressTarget(at) == h, qPrintable(QStringLiteral("band %1 at %2").arg(id + 1).arg(QString::fromLatin1(where(at)))));
        }
        QVERIFY2(extent.width() >= 21, qPrintable(QString::number(extent.width())));
    }
}

void PlotGesturesTest::arrowDragKeepsThePressOffset_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("modelIndex");
    QTest::addColumn<bool>("right");
    for (const auto& m : {std::make_pair("KRVA524", 0), std::make_pair("KRVA615", 1)})
        for (bool right : {false, true})
            QTest::addRow("%s, %s arrow", m.first, right ? "right" : "left") << QString::fromLatin1(m.first)
                                                                             << m.second << right;
}

// Band 9 flat, its arrows on the row of handles. Wherever the arrow is
// pressed (its tip, the top of its head, its inner end), a drag straight up
// or down, or out and back to the pressed column, writes no Q; a sideways
// one gives the Q whose edge lies as far from the edge at the press as the
// pointer moved (outward a wider band), on the step ladder.
void PlotGesturesTest::arrowDragKeepsThePressOffset()
{
    QFETCH(QString, model);
    QFETCH(int, modelIndex);
    QFETCH(bool, right);
    openWindow(model.toStdString(), modelIndex);
    if (QTest::currentTestFailed()) return;
    constexpr int kBand = 8;
    CustomEqPlot* p = plot();
    QValueItem* arrow = right ? p->rightQArrow : p->leftQArrow;
    const int outward = right ? 1 : -1;
    struct Motion {
        const char* name;
        QPoint step;   // then, if back, to the pressed column on the same row
        bool back;
    };
    const Motion motions[] = {{"down", {0, 6}, false},          {"up", {0, -6}, false},
                              {"out and back", {10 * outward, 4}, true}, {"out", {12 * outward, 0}, false},
                              {"in", {-5 * outward, 3}, false}};
    const QString parts[] = {QStringLiteral("tip"), QStringLiteral("top"), QStringLiteral("inner end")};
    for (const QString& part : parts) {
        for (const Motion& m : motions) {
            p->sl_bqfItem_selected(0, kBand);
            p->replot();
            const QByteArray what = (part + QLatin1String(", ") + QLatin1String(m.name)).toLatin1();
            const QPointF at = arrowPixel(arrow, part != QLatin1String("inner end"), part == QLatin1String("top"));
            QVERIFY2(p->pressTarget(at) == arrow, what.constData());
            const HeldBand before = heldBand(0, kBand);
            const double f = before.freq;
            // The band's upper edge at the press.
            const double edge = p->xAxis->coordToPixel(f + f / (2.0 * before.q()));
            proc->clear_log();
            press(p, at);
            QVERIFY2(arrow->pressed, what.constData());
            move(p, at + m.step);
            const QPointF end = m.back ? at + QPointF(0, m.step.y()) : at + m.step;
            move(p, end);
            release(p, end);
            settle();
            const HeldBand now = heldBand(0, kBand);
            QVERIFY2(now.freq == before.freq && now.gainTenths == before.gainTenths, what.constData());
            if (end.x() == at.x()) {
                QVERIFY2(writes(cmd_id::kBandEq) == 0, what.constData());
                QVERIFY2(now.qMilli == before.qMilli, what.constData());
                QVERIFY2(handle(kBand)->q * 1000.0f == float(before.qMilli), what.constData());
                continue;
            }
            const double fe = p->xAxis->pixelToCoord(edge + (end.x() - at.x()) * outward);
            const double q = std::clamp(f / (2.0 * (fe - f)), 0.404, 28.852);
            QVERIFY2(now.qMilli == qRound(snapQ(float(q)) * 1000.0f),
                     qPrintable(QStringLiteral("%1: %2 for %3").arg(QString::fromLatin1(what)).arg(now.qMilli).arg(q)));
            QVERIFY2((now.qMilli < before.qMilli) == (m.step.x() * outward > 0), what.constData());
        }
    }
}

// Band 17 raised to +4.1 dB: its label lands on the row of handles over
// bands 16 and 18. The label takes every press on its pixels and does
// nothing with it: a drag there writes no band, and band 17 stays selected.
void PlotGesturesTest::labelPressLeavesHiddenBandsAlone()
{
    openWindow("KRVA524", 0);
    if (QTest::currentTestFailed()) return;
    constexpr int kBand = 16;
    setBand(kBand, 1, 4.1f);
    QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
    reshow(0);
    settle();
    CustomEqPlot* p = plot();
    p->sl_bqfItem_selected(0, kBand);
    QCOMPARE(p->valueLabel->text(), QStringLiteral("F:%1Q:4.320G:4.1").arg(heldBand(0, kBand).freq));
    const QRect box = p->valueLabel->filledBox();
    for (int hidden : {kBand - 1, kBand + 1})
        QVERIFY(box.contains(pixelOf(centre(hidden))));

    const QImage base = shot(p);
    p->valueLabel->setVisible(false);
    const QImage without = shot(p);
    p->valueLabel->setVisible(true);
    const QVector<QPointF> painted = changedPixels(base, without, box.adjusted(-3, -3, 3, 3));
    QVERIFY(painted.size() > 300);
    for (const QPointF& at : painted)
        QVERIFY2(p->pressTarget(at) == p->valueLabel, where(at).constData());

    const dsp_sim::State before = state();
    for (int hidden : {kBand - 1, kBand + 1}) {
        for (const QPointF& at : {centre(hidden), centre(hidden) + QPointF(4, 2)}) {
            proc->clear_log();
            drag(p, at, at + QPointF(0, 25));
            settle();
            QVERIFY2(writes(cmd_id::kBandEq) == 0, where(at).constData());
            QCOMPARE(p->selectedItem, handle(kBand));
            QVERIFY(!handle(hidden)->dragging);
        }
    }
    for (int b = 0; b < 31; ++b)
        QVERIFY2(state().outputs[0].bands[b] == before.outputs[0].bands[b], qPrintable(QString::number(b + 1)));
}

void PlotGesturesTest::straightDragKeepsTheOtherValue_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("modelIndex");
    QTest::addColumn<int>("band");
    // The two models' axes end at 20 kHz and 40 kHz: the centres lie on
    // other fractions of a pixel. 31.5 Hz, 125 Hz, 500 Hz, 1.6 kHz, 6.3 kHz,
    // 16 kHz.
    for (const auto& m : {std::make_pair("KRVA524", 0), std::make_pair("KRVA615", 1)})
        for (int band : {2, 8, 14, 19, 25, 29})
            QTest::addRow("%s, band %d", m.first, band + 1) << QString::fromLatin1(m.first) << m.second << band;
}

// The handle keeps its offset from the pointer: pressed on its centre or
// 4 px beside it and dragged straight up or down it keeps the processor's
// frequency exactly, dragged straight sideways its gain.
void PlotGesturesTest::straightDragKeepsTheOtherValue()
{
    QFETCH(QString, model);
    QFETCH(int, modelIndex);
    QFETCH(int, band);
    openWindow(model.toStdString(), modelIndex);
    if (QTest::currentTestFailed()) return;
    CustomEqPlot* p = plot();
    const int freq = heldBand(0, band).freq;
    for (int dx : {0, 4, -4}) {
        for (int dy : {-30, 30}) {
            const QPoint at = (centre(band) + QPointF(dx, 0)).toPoint();
            QCOMPARE(p->pressTarget(at), handle(band));
            const int gainBefore = heldBand(0, band).gainTenths;
            drag(p, at, at + QPoint(0, dy));
            settle();
            const QByteArray where = QByteArray::number(dx) + " px beside, " + QByteArray::number(dy) + " px down";
            QVERIFY2(heldBand(0, band).freq == freq, where.constData());
            QVERIFY2(heldBand(0, band).gainTenths != gainBefore, where.constData());
            QCOMPARE(handle(band)->freq, float(freq));
        }
    }

    // Sideways, on an output whose equaliser is on and on one bypassed (the
    // band then shown flat): the band keeps its +6 dB, and the equaliser
    // its state.
    for (bool on : {true, false}) {
        setBand(band, 1, 6.0f);
        QCOMPARE(xdsp_audio_output_eq_set_enable(0, on ? 1 : 0), 0);
        reshow(0);
        const auto eqState = [this] { return state().outputs[0].channel[dsp_sim::channel_rec::kEqState]; };
        const int eqBefore = eqState();
        for (int dy : {0, 4, -4}) {
            const QPoint at = (centre(band) + QPointF(0, dy)).toPoint();
            const int freqBefore = heldBand(0, band).freq;
            drag(p, at, at + QPoint(dy == -4 ? -9 : 9, 0));
            settle();
            const QByteArray where = QByteArray(on ? "on, " : "bypassed, ") + QByteArray::number(dy) + " px below";
            QVERIFY2(heldBand(0, band).gainTenths == 60, where.constData());
            QVERIFY2(heldBand(0, band).enable == 1, where.constData());
            QVERIFY2(heldBand(0, band).freq != freqBefore, where.constData());
            QVERIFY2(eqState() == eqBefore, where.constData());
            QCOMPARE(handle(band)->position->value(), on ? 6.0 : 0.0);
        }
    }
}

void PlotGesturesTest::stackedCrossoversFollowTheDrag_data()
{
    QTest::addColumn<int>("selected");  // the handle selected before the press
    QTest::addColumn<int>("dx");        // the drag from the stack
    const std::pair<const char*, int> handles[] = {
        {"low-pass", CustomEqPlot::kLowPassId}, {"high-pass", CustomEqPlot::kHighPassId}, {"band 5", 4}};
    for (const auto& h : handles)
        for (int dx : {40, -40})
            QTest::addRow("%s selected, drag %s", h.first, dx > 0 ? "right" : "left") << h.second << dx;
}

// Dragged onto the high-pass, the low-pass lies under it. Whichever handle
// is selected (the press goes first to it, else to the high-pass drawn on
// top), a drag from the stack to the right moves the low-pass and one to
// the left the high-pass; the other stays.
void PlotGesturesTest::stackedCrossoversFollowTheDrag()
{
    QFETCH(int, selected);
    QFETCH(int, dx);
    openWindow("KRVA615", 1);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(xdsp_audio_output_hpf_set(0, 1, 0, 200.0f, 3), 0);
    QCOMPARE(xdsp_audio_output_lpf_set(0, 1, 0, 2000.0f, 3), 0);
    reshow(0);
    CustomEqPlot* p = plot();
    const auto hp = [this] { return channelField16(0, dsp_sim::channel_rec::kHpFreq); };
    const auto lp = [this] { return channelField16(0, dsp_sim::channel_rec::kLpFreq); };
    const QPointF from = centre(CustomEqPlot::kLowPassId);
    drag(p, from, QPointF(centre(CustomEqPlot::kHighPassId).x() - 60, from.y()));
    settle();
    QCOMPARE(lp(), 200);
    QCOMPARE(hp(), 200);
    QCOMPARE(centre(CustomEqPlot::kLowPassId), centre(CustomEqPlot::kHighPassId));

    p->sl_bqfItem_selected(0, selected);
    const QPointF at = centre(CustomEqPlot::kHighPassId);
    drag(p, at, at + QPointF(dx, 0));
    settle();
    const bool right = dx > 0;
    const int moved = right ? lp() : hp();
    QVERIFY2(right ? moved > 200 : moved < 200, qPrintable(QString::number(moved)));
    QCOMPARE(right ? hp() : lp(), 200);
    QCOMPARE(p->selectedItem, handle(right ? CustomEqPlot::kLowPassId : CustomEqPlot::kHighPassId));
    QCOMPARE(window->findChild<QSpinBox*>(right ? QStringLiteral("lFreqSpin") : QStringLiteral("hFreqSpin"))->value(),
             moved);
}

void PlotGesturesTest::crossoverBoxHeldAtTheOtherSays_data()
{
    QTest::addColumn<bool>("highPass");  // the box typed in
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("held");       // what the processor then holds
    QTest::addColumn<QString>("message"); // empty: nothing said
    QTest::newRow("high-pass above the low-pass") << true << 4000 << 3200
                                                  << QStringLiteral("高通已限制在低通频率 3200 Hz");
    QTest::newRow("low-pass below the high-pass") << false << 300 << 500
                                                  << QStringLiteral("低通已限制在高通频率 500 Hz");
    QTest::newRow("high-pass at the low-pass") << true << 3200 << 3200 << QString();
    QTest::newRow("low-pass above the high-pass") << false << 2500 << 2500 << QString();
}

// CH5 with the high-pass at 500 Hz and the low-pass at 3200 Hz: a value
// typed past the other filter is held there, and the box says so.
void PlotGesturesTest::crossoverBoxHeldAtTheOtherSays()
{
    QFETCH(bool, highPass);
    QFETCH(int, typed);
    QFETCH(int, held);
    QFETCH(QString, message);
    openWindow("KRVA615", 1);
    if (QTest::currentTestFailed()) return;
    constexpr int kOutput = 4;
    QCOMPARE(xdsp_audio_output_hpf_set(kOutput, 1, 0, 500.0f, 3), 0);
    QCOMPARE(xdsp_audio_output_lpf_set(kOutput, 1, 0, 3200.0f, 3), 0);
    reshow(kOutput);
    QSpinBox* box = window->findChild<QSpinBox*>(highPass ? QStringLiteral("hFreqSpin") : QStringLiteral("lFreqSpin"));
    QCOMPARE(box->value(), highPass ? 500 : 3200);
    QToolTip::hideText();
    box->setValue(typed);
    settle();
    QCOMPARE(box->value(), held);
    QCOMPARE(channelField16(kOutput, highPass ? dsp_sim::channel_rec::kHpFreq : dsp_sim::channel_rec::kLpFreq), held);
    if (message.isEmpty()) {
        QTest::qWait(50);
        QVERIFY(!QToolTip::isVisible());
    } else {
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), message);
    }
}

QTEST_MAIN(PlotGesturesTest)
#include "test_plot_gestures.moc"
