// The table of every control of the main window that writes, and the bench
// that runs a row against the simulated processor behind the fake hidapi,
// answering on time, late behind another write, refusing, or falling silent
// until the link is lost and made again: once the writes are through, what
// the processor holds (its own state, not the library's copy) is what the
// window and its delay and mixer windows show, a refusal was told exactly
// once, and a lost link once, naming every edit it did not carry.
#ifndef TALVORINE_TESTS_WRITEORDER_TABLE_H
#define TALVORINE_TESTS_WRITEORDER_TABLE_H

#include "appdata.h"
#include "command_ids.h"
#include "quelmoaudio.h"
#include "unsentwrites.h"
#include "widgets/bandeditor.h"
#include "widgets/channelframe.h"
#include "widgets/curveset.h"
#include "widgets/delaychild.h"
#include "widgets/delaydlg.h"
#include "widgets/eqplot.h"
#include "widgets/mixercell.h"
#include "widgets/mixerdlg.h"
#include "widgets/outputlinkdlg.h"
#include "widgets/outputresetdlg.h"
#include "widgets/plothandle.h"
#include "widgets/reseteqpassdlg.h"
#include "widgets/restorebalancedlg.h"
#include "writequeue.h"

#include "dsp_sim_state.h"
#include "fakehid.h"
#include "mainwindow_sim.h"
#include "xdsp_link_internal.h"

#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

namespace writeorder {

using namespace dsp_sim;

using Edit = std::function<void(QuelmoAudio*)>;
// What the processor must hold once an edit it took is through, or why not.
using Held = std::function<QString(const dsp_sim::State&)>;

template <class T>
T* child(QuelmoAudio* w, const char* name)
{
    return w->findChild<T*>(QLatin1String(name));
}

inline double wireGain(std::uint16_t wire)
{
    return wire / 10.0 - 60.0;
}

inline CustomEqPlot* plot(QuelmoAudio* w)
{
    return child<CustomEqPlot>(w, "eqPlot");
}

// A handle of the current output (band id, or a crossover's) dragged to
// (freq, gain) as the plot does it: selected, moved, and its transfer
// timer's tick.
inline void dragHandle(QuelmoAudio* w, int id, float freq, float gain)
{
    CustomEqPlot* p = plot(w);
    const int c = AppData::currentChannel.load();
    p->sl_bqfItem_selected(c, id);
    if (id == CustomEqPlot::kLowPassId || id == CustomEqPlot::kHighPassId)
        QMetaObject::invokeMethod(p, "sl_xoverItem_change", Qt::DirectConnection, Q_ARG(int, c), Q_ARG(int, id),
                                  Q_ARG(float, freq));
    else {
        // The handle's own move enables a band it moves off 0 dB.
        if (BqfItem* h = p->findBandItem(id, c))
            h->enable = std::fabs(gain) > 0.01f ? 1 : 0;
        QMetaObject::invokeMethod(p, "sl_bqfItem_change", Qt::DirectConnection, Q_ARG(int, c), Q_ARG(int, id),
                                  Q_ARG(float, freq), Q_ARG(float, gain));
    }
    QMetaObject::invokeMethod(p, "sl_data_update2dev", Qt::DirectConnection);
}

// Band 4 (id 3) at 1 kHz dragged to gain.
inline void dragBand(QuelmoAudio* w, float gain)
{
    dragHandle(w, 3, 1000.0f, gain);
}

// The processor's band type as the library's interface codes it: the
// processor numbers the peak 0, the notch 9 and the first-order all-pass 10.
inline int bandType(const BandRecord& r)
{
    const int wire = r[band_rec::kTypeEnable] & 0x3F;
    return wire == 0 ? XDSP_BQF_PEAK : wire == 9 ? XDSP_BQF_NOTCH : wire == 10 ? XDSP_BQF_AP1 : wire;
}

inline bool gainCarrying(int type)
{
    return type == XDSP_BQF_LS1 || type == XDSP_BQF_HS1 || type == XDSP_BQF_LS2 || type == XDSP_BQF_HS2
           || type == XDSP_BQF_PEAK;
}

// Whether an output of that speaker band has a phase the user can set.
inline bool phaseEditable(int speakerBand)
{
    return speakerBand == 6 || (AppData::isWideModel() && (speakerBand == 1 || speakerBand == 2));
}

// Where the processor's state and the window (output c current) part, or
// empty.
inline QString mismatch(QuelmoAudio* w, const State& st, int c)
{
    const Output& output = st.outputs.at(std::size_t(c));
    const ChannelRecord& ch = output.channel;
    QStringList out;
    auto expect = [&out](bool ok, const QString& what) {
        if (!ok)
            out << what;
    };
    const double gain = wireGain(wire::u16(ch, channel_rec::kGain));
    expect(std::fabs(child<QDoubleSpinBox>(w, "channelGainDSB")->value() - gain) < 0.05,
           QStringLiteral("gain box %1, processor %2").arg(child<QDoubleSpinBox>(w, "channelGainDSB")->value()).arg(gain));
    expect(child<QSlider>(w, "channelVolumeHSlider")->value() == int(std::lround(gain * 10)), QStringLiteral("gain slider"));
    expect(child<QPushButton>(w, "channelMuteBtn")->isChecked() == (ch[channel_rec::kMute] != 0), QStringLiteral("mute"));
    expect(child<QPushButton>(w, "phaseBtn")->isChecked() == (ch[channel_rec::kInvert] != 0), QStringLiteral("invert"));
    const std::uint16_t role = wire::u16(ch, channel_rec::kSpeaker);
    const bool phaseShown = phaseEditable(role >> 4 & 0x3F);
    const double phase = phaseShown ? ch[channel_rec::kPhase] * 5.625 : 0.0;
    const auto* phaseBox = child<QDoubleSpinBox>(w, "PhaseValue");
    expect(std::fabs(phaseBox->value() - phase) < 0.01 && phaseBox->isEnabled() == phaseShown,
           QStringLiteral("phase box %1, processor %2").arg(phaseBox->value()).arg(phase));

    const int hp = wire::u16(ch, channel_rec::kHpFreq);
    const int lp = wire::u16(ch, channel_rec::kLpFreq);
    expect(child<QSpinBox>(w, "hFreqSpin")->value() == hp,
           QStringLiteral("high-pass box %1, processor %2").arg(child<QSpinBox>(w, "hFreqSpin")->value()).arg(hp));
    expect(child<QSpinBox>(w, "lFreqSpin")->value() == lp, QStringLiteral("low-pass box"));
    const BqfItem* hHandle = plot(w)->findBandItem(CustomEqPlot::kHighPassId, c);
    const BqfItem* lHandle = plot(w)->findBandItem(CustomEqPlot::kLowPassId, c);
    expect(hHandle && int(hHandle->freq) == hp,
           QStringLiteral("high-pass handle %1, processor %2").arg(hHandle ? hHandle->freq : -1).arg(hp));
    expect(lHandle && int(lHandle->freq) == lp, QStringLiteral("low-pass handle"));

    // Every band as its handle and its editor show it.
    const bool eqOn = ch[channel_rec::kEqState] == channel_rec::kEqActive;
    bool anyActive = false;
    for (int b = 0; b < int(output.bands.size()); ++b) {
        const BandRecord& r = output.bands.at(std::size_t(b));
        const bool enabled = (r[band_rec::kTypeEnable] & 0x40) != 0;
        const int type = bandType(r);
        const double g = wireGain(wire::u16(r, band_rec::kGain));
        const double q = wire::u16(r, band_rec::kQ) / 1000.0;
        const int freq = wire::u16(r, band_rec::kFreq);
        const bool active = enabled && (!gainCarrying(type) || std::fabs(g) > 0.01);
        anyActive = anyActive || active;
        const QString band = QStringLiteral("band %1 (processor %2 dB, Q %3, type %4, %5, eq %6): ")
                                 .arg(b + 1).arg(g).arg(q).arg(type)
                                 .arg(enabled ? "on" : "off").arg(eqOn ? "on" : "off");
        const BqfItem* h = plot(w)->findBandItem(b, c);
        if (!h) {
            out << band + QStringLiteral("no handle");
            continue;
        }
        const double shown = eqOn && active && gainCarrying(type) ? g : 0.0;
        expect(std::fabs(h->position->coords().y() - shown) < 0.05,
               band + QStringLiteral("handle at %1").arg(h->position->coords().y()));
        expect(std::fabs(h->q - q) < 0.01 && h->filterType == type && int(h->freq) == freq,
               band + QStringLiteral("handle Q %1, type %2, %3 Hz").arg(h->q).arg(h->filterType).arg(h->freq));
        const auto* editor = w->findChild<EqCtrlWidget*>(QStringLiteral("eqWidget%1").arg(b + 1));
        if (!editor)
            continue;
        const double editorQ = editor->findChild<QDoubleSpinBox*>(QStringLiteral("qDoublespin"))->value();
        const int editorType = EqCtrlWidget::typeOfIndex(editor->findChild<QComboBox*>(QStringLiteral("comboBox"))->currentIndex());
        const bool lamp = editor->findChild<QPushButton*>(QStringLiteral("stateBtn"))->isChecked();
        const double editorGain = editor->findChild<QDoubleSpinBox*>(QStringLiteral("gainDoublespin"))->value();
        expect(std::fabs(editorQ - q) < 0.01 && editorType == type && lamp == (eqOn && active)
                   && std::fabs(editorGain - (eqOn && enabled ? g : 0.0)) < 0.05,
               band + QStringLiteral("editor Q %1, type %2, lamp %3, %4 dB").arg(editorQ).arg(editorType).arg(lamp).arg(editorGain));
    }
    expect(child<QPushButton>(w, "balanceBtn2")->isChecked() == (eqOn && anyActive),
           QStringLiteral("EQ button %1, processor eq %2").arg(child<QPushButton>(w, "balanceBtn2")->isChecked()).arg(eqOn));
    expect(child<QPushButton>(w, "balanceBtn1")->isChecked() == (ch[channel_rec::kEqMode] == XDSP_EQ_PEQ),
           QStringLiteral("PEQ/GEQ button"));

    const double master = wireGain(wire::u16(st.master, master_rec::kGain));
    expect(std::fabs(child<QDoubleSpinBox>(w, "totalVolumeDSB")->value() - master) < 0.05, QStringLiteral("master box"));
    expect(child<QPushButton>(w, "totalMuteBtn")->isChecked() == (st.master[master_rec::kMute] != 0),
           QStringLiteral("master mute"));
    expect(child<QComboBox>(w, "audioSourceCom")->currentText() == AppData::sourceName(st.source[source_rec::kCurrent]),
           QStringLiteral("main source %1, processor %2")
               .arg(child<QComboBox>(w, "audioSourceCom")->currentText())
               .arg(st.source[source_rec::kCurrent]));
    expect(child<QComboBox>(w, "matrixSourceCom")->currentText() == AppData::sourceName(st.source[source_rec::kMix]),
           QStringLiteral("mix source"));
    expect(child<QPushButton>(w, "jointTestBtn")->isChecked() == (st.sys2[sys2_rec::kJoint] != 0), QStringLiteral("joint"));
    for (int o = 0; o < int(st.outputs.size()); ++o) {
        const std::uint16_t word = wire::u16(st.outputs.at(std::size_t(o)).channel, channel_rec::kSpeaker);
        const ChannelFrame* frame = w->channelFrame(o);
        expect(frame && frame->currentIndexType() == (word >> 10 & 0x3F) && frame->currentSpeakerType() == (word >> 4 & 0x3F),
               QStringLiteral("role of output %1").arg(o + 1));
    }

    // The delay window, while it is open: every output's delay.
    if (const auto* delays = w->findChild<DelayDlg*>()) {
        for (int o = 0; o < delays->panels().size() && o < int(st.outputs.size()); ++o) {
            const double ms = wire::u16(st.outputs.at(std::size_t(o)).channel, channel_rec::kDelay) / 1000.0;
            const double shownMs = delays->panels().at(o)->findChild<QDoubleSpinBox*>(QStringLiteral("delay_ms"))->value();
            expect(std::fabs(shownMs - ms) < 0.0015, QStringLiteral("delay of output %1 %2 ms, processor %3 ms").arg(o + 1).arg(shownMs).arg(ms));
        }
    }
    // The mixer window, while it is open: every cell of its source.
    if (const auto* mixer = w->findChild<MatrixSettingDlg*>()) {
        const Mixer& m = st.mixers.at(std::size_t(AppData::audioSource.load()));
        for (int r = 0; r < m.rows; ++r) {
            for (int col = 0; col < m.columns; ++col) {
                const MatrixChildCtrlWidget* cell = mixer->cell(r, col);
                if (!cell)
                    continue;
                const bool routed = (m.at(r, col) & 0x80) != 0;
                const int level = routed ? m.at(r, col) & 0x7F : 0;
                const bool off = cell->findChild<QPushButton*>(QStringLiteral("pushButton"))->isChecked();
                const int shownLevel = cell->findChild<QSpinBox*>(QStringLiteral("spinBox"))->value();
                const int sliderLevel = cell->findChild<QSlider*>(QStringLiteral("horizontalSlider"))->value();
                expect(off == !routed && shownLevel == level && sliderLevel == level,
                       QStringLiteral("mixer cell %1/%2 %3 %4, processor %5 %6")
                           .arg(r).arg(col).arg(off ? "off" : "on").arg(shownLevel).arg(routed ? "on" : "off").arg(level));
            }
        }
    }
    return out.join(QStringLiteral("; "));
}

// Where joined outputs part on the processor: the partner holds the
// output's gain, filters, equaliser and bands.
inline QString partnerMismatch(const State& st, int c, int partner)
{
    const Output& a = st.outputs.at(std::size_t(c));
    const Output& b = st.outputs.at(std::size_t(partner));
    QStringList out;
    if (wire::u16(a.channel, channel_rec::kGain) != wire::u16(b.channel, channel_rec::kGain))
        out << QStringLiteral("gain");
    if (!std::equal(a.channel.begin() + channel_rec::kHpFreq, a.channel.begin() + channel_rec::kEqState,
                    b.channel.begin() + channel_rec::kHpFreq))
        out << QStringLiteral("filters");
    if (a.channel[channel_rec::kEqState] != b.channel[channel_rec::kEqState])
        out << QStringLiteral("equaliser");
    for (std::size_t k = 0; k < a.bands.size() && k < b.bands.size(); ++k) {
        if (a.bands[k] != b.bands[k])
            out << QStringLiteral("band %1").arg(k + 1);
    }
    return out.isEmpty() ? QString() : QStringLiteral("partner %1 differs: %2").arg(partner + 1).arg(out.join(QStringLiteral(", ")));
}

// What the queue still has on its way (in flight or waiting) for any target
// of the window, one write per target.
inline QVector<DeviceWrite> writesOnTheirWay(const WriteQueue* q, const State& st)
{
    QVector<WriteTarget> targets{WriteTarget::masterVolume(), WriteTarget::outputReset(), WriteTarget::joint(),
                                 WriteTarget::source(false), WriteTarget::source(true), WriteTarget::delayGroup()};
    for (int o = 0; o < int(st.outputs.size()); ++o) {
        targets << WriteTarget::outputState(o) << WriteTarget::eqSwitch(o) << WriteTarget::phase(o)
                << WriteTarget::eqMode(o) << WriteTarget::eqReset(o) << WriteTarget::speakerRole(o)
                << WriteTarget::delay(o) << WriteTarget::crossover(o, true) << WriteTarget::crossover(o, false)
                << WriteTarget::jointCopy(o);
        for (int b = 0; b < int(st.outputs.at(std::size_t(o)).bands.size()); ++b)
            targets << WriteTarget::band(o, b);
    }
    for (int source = 1; source < kSourceCount; ++source) {
        const Mixer& m = st.mixers.at(std::size_t(source));
        for (int r = 0; r < m.rows; ++r)
            for (int col = 0; col < m.columns; ++col)
                targets << WriteTarget::matrix(source, r, col);
    }
    QVector<DeviceWrite> writes;
    for (const WriteTarget& t : qAsConst(targets)) {
        if (const auto w = q->latest(t))
            writes << *w;
    }
    return writes;
}

// A message's lines in a fixed order: the queue's order of the writes is
// not what is compared.
inline QStringList sortedLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.sort();
    return lines;
}

// Confirms the equaliser's bypass, restore and reset questions, and links
// outputs left to right when asked.
inline bool answerDialogs(QWidget* w)
{
    if (auto* d = qobject_cast<RestoreBalance*>(w)) {
        QMetaObject::invokeMethod(d, "on_Confirm_clicked", Qt::QueuedConnection);
        return true;
    }
    if (auto* d = qobject_cast<ResetEqPassDlg*>(w)) {
        QMetaObject::invokeMethod(d, "on_sureBtn_clicked", Qt::QueuedConnection);
        return true;
    }
    if (auto* d = qobject_cast<OutLinkedDlg*>(w)) {
        QTimer::singleShot(0, d, [d] { emit d->si_sure(XDSP_JOINT_LEFT_TO_RIGHT); });
        return true;
    }
    if (w->objectName() == QLatin1String("EqModeQuestion")) {
        if (auto* sure = w->findChild<QPushButton*>(QStringLiteral("sureBtn")))
            QMetaObject::invokeMethod(sure, "click", Qt::QueuedConnection);
        return true;
    }
    return false;
}

enum class Answer { OnTime, Late, Refusing, Silent };

struct Row {
    const char* name;
    std::uint16_t command;  // what the edit's refused write is
    Edit prepare;           // made and written before the processor is late or refuses
    Edit edit;
    bool joined = false;    // on a model with partners, Link Output on
    Held held = {};         // beyond a change of the processor's state
    bool oneGesture = true; // else edits of several targets, each refused on its own
};

inline Edit none()
{
    return [](QuelmoAudio*) {};
}

// Answers the output reset's question with its button name.
inline Edit outputReset(const char* button)
{
    return [button](QuelmoAudio* w) {
        QTimer::singleShot(0, [button] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (qobject_cast<OutResetDlg*>(top) && top->isVisible())
                    QMetaObject::invokeMethod(top->findChild<QPushButton*>(QLatin1String(button)), "click",
                                              Qt::QueuedConnection);
            }
        });
        child<QPushButton>(w, "outResetBtn")->click();
    };
}

// Output 0's frame takes a free role from its menu: the processor gives
// the output the role's crossovers.
inline void chooseFreeRole(QuelmoAudio* w)
{
    ChannelFrame* frame = w->channelFrame(0);
    for (int p = 1; p <= 8; ++p) {
        for (int b = 1; b <= 6; ++b) {
            QAction* action = frame->actionFor(p, b);
            if (action && action->isEnabled() && action != frame->currentAction) {
                action->trigger();
                return;
            }
        }
    }
    QFAIL("no free role");
}

// The editor of band 4 (id 3) of the current output.
inline EqCtrlWidget* bandEditor4(QuelmoAudio* w)
{
    return child<EqCtrlWidget>(w, "eqWidget4");
}

// Band 4 selected on the plot, its Q changed by Ctrl and the wheel.
inline void ctrlWheel(QuelmoAudio* w, int notches)
{
    CustomEqPlot* p = plot(w);
    p->sl_bqfItem_selected(AppData::currentChannel.load(), 3);
    const QPointF at(p->width() / 2.0, p->height() / 2.0);
    QWheelEvent wheel(at, p->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(p, &wheel);
}

// Band 4's right Q arrow pressed, dragged to where the band's upper edge
// lies at edgeHz, and let go.
inline void dragQArrow(QuelmoAudio* w, double edgeHz)
{
    CustomEqPlot* p = plot(w);
    p->sl_bqfItem_selected(AppData::currentChannel.load(), 3);
    emit p->rightQArrow->si_send_data2dev();
    const int x = int(p->xAxis->coordToPixel(edgeHz)) + 14;  // the arrow's offset from the edge
    emit p->rightQArrow->si_qChanged(x);
    emit p->rightQArrow->si_stop_data2dev();
}

// The delay window opened, output 1's slider moved to step.
inline void delaySlider(QuelmoAudio* w, int step)
{
    child<QPushButton>(w, "DelayBtn")->click();
    auto* delays = w->findChild<DelayDlg*>();
    QVERIFY(delays && !delays->panels().isEmpty());
    delays->panels().at(0)->findChild<QSlider*>(QStringLiteral("horizontalSlider"))->setValue(step);
}

// The mixer window opened (once): the cell of row 0 and output 2.
inline MatrixChildCtrlWidget* mixerCell(QuelmoAudio* w)
{
    auto* mixer = w->findChild<MatrixSettingDlg*>();
    if (!mixer) {
        child<QPushButton>(w, "matrixBtn")->click();
        mixer = w->findChild<MatrixSettingDlg*>();
    }
    return mixer ? mixer->cell(0, 1) : nullptr;
}

inline void linkOutputs(QuelmoAudio* w)
{
    child<QPushButton>(w, "jointTestBtn")->click();  // answered left to right
    QTRY_VERIFY(child<QPushButton>(w, "jointTestBtn")->isChecked());
}

// Output 1 set to values[0], its partner (output 2) to values[1], output 1
// to values[2], each on its own output's controls.
inline Edit bothPartnersInTurn(std::function<void(QuelmoAudio*, double)> set, std::array<double, 3> values)
{
    return [set, values](QuelmoAudio* w) {
        for (int i = 0; i < 3; ++i) {
            w->sl_channelFrame_pressed(i == 1 ? 1 : 0);
            set(w, values[std::size_t(i)]);
        }
    };
}

// Outputs 1 and 2 both hold want, as value() reads it from the processor.
inline Held onBothPartners(const char* what, double want, std::function<double(const Output&)> value)
{
    return [what, want, value](const State& st) {
        QStringList out;
        for (int o : {0, 1}) {
            const double got = value(st.outputs.at(std::size_t(o)));
            if (std::fabs(got - want) > 0.05)
                out << QStringLiteral("output %1 %2 %3, not %4").arg(o + 1).arg(QLatin1String(what)).arg(got).arg(want);
        }
        return out.join(QStringLiteral(", "));
    };
}

inline QList<Row> rows()
{
    // A tuned output 0: band 4 at +3 dB, so the equaliser is on.
    const Edit tuned = [](QuelmoAudio* w) { dragBand(w, 3.0f); };
    const Edit bypassed = [](QuelmoAudio* w) {
        dragBand(w, 3.0f);
        QTRY_VERIFY(w->writeQueue()->idle());
        child<QPushButton>(w, "balanceBtn2")->click();
    };
    const Edit joined = [](QuelmoAudio* w) {
        dragBand(w, 3.0f);
        mainwindowsim::waitForWrites(w);
        linkOutputs(w);
    };
    return {
        {"gain slider", cmd_id::kChannelRecord, none(),
         [](QuelmoAudio* w) { child<QSlider>(w, "channelVolumeHSlider")->setValue(-123); }},
        {"gain box", cmd_id::kChannelRecord, none(),
         [](QuelmoAudio* w) { child<QDoubleSpinBox>(w, "channelGainDSB")->setValue(-7.5); }},
        {"mute", cmd_id::kChannelRecord, none(), [](QuelmoAudio* w) { child<QPushButton>(w, "channelMuteBtn")->click(); }},
        {"phase invert", cmd_id::kChannelRecord, none(), [](QuelmoAudio* w) { child<QPushButton>(w, "phaseBtn")->click(); }},
        // Output 7 is a subwoofer, whose phase can be set.
        {"phase box", cmd_id::kChannelRecord, [](QuelmoAudio* w) { w->sl_channelFrame_pressed(6); },
         [](QuelmoAudio* w) { child<QDoubleSpinBox>(w, "PhaseValue")->setValue(100.0); }},
        {"master slider", cmd_id::kMainVolume, none(),
         [](QuelmoAudio* w) { child<QSlider>(w, "totalVlumeHSlider")->setValue(-218); }},
        {"master box", cmd_id::kMainVolume, none(),
         [](QuelmoAudio* w) { child<QDoubleSpinBox>(w, "totalVolumeDSB")->setValue(-21.8); }},
        {"master mute", cmd_id::kMainVolume, none(), [](QuelmoAudio* w) { child<QPushButton>(w, "totalMuteBtn")->click(); }},
        {"main source", cmd_id::kSource, none(),
         [](QuelmoAudio* w) {
             QComboBox* box = child<QComboBox>(w, "audioSourceCom");
             box->setCurrentIndex(box->currentIndex() == 0 ? 1 : 0);
         }},
        {"mix source", cmd_id::kSource, none(),
         [](QuelmoAudio* w) {
             QComboBox* box = child<QComboBox>(w, "matrixSourceCom");
             box->setCurrentIndex(box->currentIndex() == 0 ? 1 : 0);
         }},
        // The output is bypassed: the switch-on goes out first.
        {"band handle", cmd_id::kBandEq, none(), [](QuelmoAudio* w) { dragBand(w, 6.0f); }},
        {"band handle on", cmd_id::kBandEq, tuned, [](QuelmoAudio* w) { dragBand(w, -4.5f); }},
        {"Ctrl+wheel", cmd_id::kBandEq, tuned, [](QuelmoAudio* w) { ctrlWheel(w, 2); }},
        {"Q arrows", cmd_id::kBandEq, tuned, [](QuelmoAudio* w) { dragQArrow(w, 1250.0); }},
        {"band editor type", cmd_id::kBandEq, tuned,
         [](QuelmoAudio* w) {
             auto* type = bandEditor4(w)->findChild<QComboBox*>(QStringLiteral("comboBox"));
             type->setCurrentIndex(3);  // first-order low shelf
             emit type->activated(3);
         }},
        {"band editor frequency", cmd_id::kBandEq, tuned,
         [](QuelmoAudio* w) { bandEditor4(w)->findChild<QSpinBox*>(QStringLiteral("freqSpin"))->setValue(1200); }},
        {"band editor lamp", cmd_id::kBandEq, tuned,
         [](QuelmoAudio* w) { bandEditor4(w)->findChild<QPushButton*>(QStringLiteral("stateBtn"))->click(); }},
        // Off and on again while the gain typed before is still on its way.
        {"band editor gain, lamp off and on", cmd_id::kBandEq, tuned,
         [](QuelmoAudio* w) {
             EqCtrlWidget* editor = bandEditor4(w);
             editor->findChild<QDoubleSpinBox*>(QStringLiteral("gainDoublespin"))->setValue(5.0);
             editor->findChild<QPushButton*>(QStringLiteral("stateBtn"))->click();
             editor->findChild<QPushButton*>(QStringLiteral("stateBtn"))->click();
         },
         false,
         [](const State& st) {
             const BandRecord& r = st.outputs.at(0).bands.at(3);
             const double g = wireGain(wire::u16(r, band_rec::kGain));
             return (r[band_rec::kTypeEnable] & 0x40) && std::fabs(g - 5.0) < 0.05
                        ? QString()
                        : QStringLiteral("band 4 at %1 dB, %2, not on at 5 dB").arg(g).arg(r[band_rec::kTypeEnable] & 0x40 ? "on" : "off");
         }},
        {"EQ bypass", cmd_id::kChannelRecord, tuned, [](QuelmoAudio* w) { child<QPushButton>(w, "balanceBtn2")->click(); }},
        {"EQ restore", cmd_id::kChannelRecord, bypassed,
         [](QuelmoAudio* w) { child<QPushButton>(w, "balanceBtn2")->click(); }},
        {"EQ reset", cmd_id::kChannelRecord, tuned, [](QuelmoAudio* w) { child<QPushButton>(w, "balanceResetBtn")->click(); }},
        {"PEQ/GEQ", cmd_id::kChannelRecord, tuned, [](QuelmoAudio* w) { child<QPushButton>(w, "balanceBtn1")->click(); }},
        {"high-pass box", cmd_id::kChannelRecord, none(), [](QuelmoAudio* w) { child<QSpinBox>(w, "hFreqSpin")->setValue(150); }},
        {"high-pass slope", cmd_id::kChannelRecord, none(),
         [](QuelmoAudio* w) { child<QComboBox>(w, "hOctCom")->setCurrentIndex(5); }},
        {"high-pass type", cmd_id::kChannelRecord, none(),
         [](QuelmoAudio* w) {
             QComboBox* box = child<QComboBox>(w, "hTypeCom");
             box->setCurrentIndex(box->currentIndex() == 1 ? 0 : 1);
         }},
        {"low-pass box", cmd_id::kChannelRecord, none(), [](QuelmoAudio* w) { child<QSpinBox>(w, "lFreqSpin")->setValue(5000); }},
        {"crossover handle", cmd_id::kChannelRecord, none(),
         [](QuelmoAudio* w) { dragHandle(w, CustomEqPlot::kHighPassId, 180.0f, 0.0f); }},
        {"role from a frame", cmd_id::kChannelRecord, none(), chooseFreeRole},
        {"output reset, clear", cmd_id::kSystem2, none(), outputReset("clearBtn")},
        {"output reset, defaults", cmd_id::kSystem2,
         chooseFreeRole, outputReset("defaultBtn")},
        {"delay slider", cmd_id::kChannelRecord, none(), [](QuelmoAudio* w) { delaySlider(w, 96); }},
        // The window closed and opened again while the delay is on its way.
        {"delay window reopened", cmd_id::kChannelRecord, none(),
         [](QuelmoAudio* w) {
             delaySlider(w, 96);
             w->findChild<DelayDlg*>()->close();
             QTRY_VERIFY(!w->findChild<DelayDlg*>());
             child<QPushButton>(w, "DelayBtn")->click();
         }},
        // Outputs 1 and 2 in one group: output 2's delay travels in the
        // group's write when the window closes and opens again.
        {"delay window reopened, group member", cmd_id::kChannelRecord, none(),
         [](QuelmoAudio* w) {
             child<QPushButton>(w, "DelayBtn")->click();
             auto* delays = w->findChild<DelayDlg*>();
             QVERIFY(delays && delays->panels().size() > 1);
             for (DelayChildWidget* panel : {delays->panels().at(0), delays->panels().at(1)})
                 panel->findChild<QPushButton*>(QStringLiteral("Group1"))->click();
             delays->panels().at(0)->findChild<QSlider*>(QStringLiteral("horizontalSlider"))->setValue(96);
             delays->close();
             QTRY_VERIFY(!w->findChild<DelayDlg*>());
             child<QPushButton>(w, "DelayBtn")->click();
         }},
        {"mixer slider", cmd_id::kMatrix, none(),
         [](QuelmoAudio* w) { mixerCell(w)->findChild<QSlider*>(QStringLiteral("horizontalSlider"))->setValue(60); }},
        // Off and on again while the level set before is still on its way.
        {"mixer off and on", cmd_id::kMatrix, none(),
         [](QuelmoAudio* w) {
             MatrixChildCtrlWidget* cell = mixerCell(w);
             cell->findChild<QSlider*>(QStringLiteral("horizontalSlider"))->setValue(60);
             cell->findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
             cell->findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
         },
         false,
         [](const State& st) {
             const int cell = st.mixers.at(std::size_t(AppData::audioSource.load())).at(0, 1);
             return cell == (0x80 | 60) ? QString() : QStringLiteral("mixer cell %1, not on at 60").arg(cell, 0, 16);
         }},
        {"joint copy", cmd_id::kSystem2, tuned, linkOutputs, true},
        {"joint off", cmd_id::kSystem2, joined,
         [](QuelmoAudio* w) { child<QPushButton>(w, "jointTestBtn")->click(); }, true},
        {"gain slider, joined", cmd_id::kChannelRecord, joined,
         [](QuelmoAudio* w) { child<QSlider>(w, "channelVolumeHSlider")->setValue(-123); }, true},
        {"band handle, joined", cmd_id::kBandEq, joined, [](QuelmoAudio* w) { dragBand(w, -4.5f); }, true},
        {"crossover handle, joined", cmd_id::kChannelRecord, joined,
         [](QuelmoAudio* w) { dragHandle(w, CustomEqPlot::kHighPassId, 180.0f, 0.0f); }, true},
        // Output 1, its partner, and output 1 again: the processor carries
        // each value to the partner, so the last one set must land last.
        {"gain boxes of both partners in turn, joined", cmd_id::kChannelRecord, joined,
         bothPartnersInTurn([](QuelmoAudio* w, double v) { child<QDoubleSpinBox>(w, "channelGainDSB")->setValue(v); },
                            {-12.0, -7.0, -22.0}),
         true,
         onBothPartners("gain", -22.0, [](const Output& o) { return wireGain(wire::u16(o.channel, channel_rec::kGain)); }),
         false},
        {"band handles of both partners in turn, joined", cmd_id::kBandEq, joined,
         bothPartnersInTurn([](QuelmoAudio* w, double v) { dragBand(w, float(v)); }, {-4.5, 2.0, -6.0}), true,
         onBothPartners("band 4 gain", -6.0, [](const Output& o) { return wireGain(wire::u16(o.bands.at(3), band_rec::kGain)); }),
         false},
        {"high-pass handles of both partners in turn, joined", cmd_id::kChannelRecord, joined,
         bothPartnersInTurn([](QuelmoAudio* w, double v) { dragHandle(w, CustomEqPlot::kHighPassId, float(v), 0.0f); },
                            {180.0, 250.0, 120.0}),
         true, onBothPartners("high-pass", 120.0, [](const Output& o) { return double(wire::u16(o.channel, channel_rec::kHpFreq)); }),
         false},
    };
}

} // namespace writeorder

Q_DECLARE_METATYPE(writeorder::Edit)
Q_DECLARE_METATYPE(writeorder::Held)
Q_DECLARE_METATYPE(writeorder::Answer)

namespace writeorder {

// The window on the simulated processor, one row at a time.
class Bench
{
public:
    std::shared_ptr<Processor> proc;
    QPointer<QuelmoAudio> window;
    std::unique_ptr<UserStandIn> user;

    void open(const std::string& model, int modelIndex);
    void close();
    void settle();
    // The rows of the table with the given answers, as a test's data.
    static void addRows(const QVector<Answer>& answers);
    // The current row of that data.
    void runRow();
};

inline void Bench::open(const std::string& model, int modelIndex)
{
    proc = mainwindowsim::plugIn(model, modelIndex);
    window = mainwindowsim::showWindow();
    user = std::make_unique<UserStandIn>();
    user->handler = answerDialogs;
    mainwindowsim::linkWindow(window);
    QVERIFY(proc->wait_idle());
}

inline void Bench::close()
{
    user.reset();
    xdsp_keepalive_manual(0);
    xdsp_link_set_reply_timeout_ms(0);  // the library's own again
    if (proc) {
        proc->set_silent(false);
        proc->clear_faults();
    }
    mainwindowsim::closeWindow(window, proc);
}

// Every write through, every answer in, every queued reload done (a reload
// may post writes of its own, such as the switch-off of a flattened output).
inline void Bench::settle()
{
    mainwindowsim::waitForWrites(window);
    QVERIFY(proc->wait_idle());
}

inline void Bench::addRows(const QVector<Answer>& wanted)
{
    QTest::addColumn<Edit>("prepare");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("joined");
    QTest::addColumn<Held>("held");
    QTest::addColumn<Answer>("answer");
    // A silent processor costs a reply time-out and a new link: one row of
    // each kind of write and window.
    const QStringList silentRows{"gain slider", "phase box", "master slider", "main source", "band handle",
                                 "Ctrl+wheel", "band editor lamp", "EQ bypass", "EQ reset", "PEQ/GEQ",
                                 "high-pass box", "crossover handle", "role from a frame",
                                 "output reset, defaults", "delay slider", "mixer off and on", "joint copy",
                                 "band handle, joined"};
    for (const Row& row : rows()) {
        const std::pair<Answer, const char*> answers[] = {{Answer::OnTime, "on time"},
                                                          {Answer::Late, "late"},
                                                          {Answer::Refusing, "refusing"},
                                                          {Answer::Silent, "falling silent"}};
        for (const auto& [answer, label] : answers) {
            if (!wanted.contains(answer) || (answer == Answer::Silent && !silentRows.contains(QLatin1String(row.name)))
                || (answer == Answer::Refusing && !row.oneGesture))
                continue;
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(row.name), QLatin1String(label))))
                << row.prepare << row.edit << int(row.command) << row.joined << row.held << answer;
        }
    }
}

inline void Bench::runRow()
{
    QFETCH(Edit, prepare);
    QFETCH(Edit, edit);
    QFETCH(int, command);
    QFETCH(bool, joined);
    QFETCH(Held, held);
    QFETCH(Answer, answer);
    if (joined)
        open("KRVA615", 1);  // outputs 1 and 2 are a left/right pair
    else
        open("KRVA524", 0);
    if (QTest::currentTestFailed())
        return;
    prepare(window);
    if (QTest::currentTestFailed())
        return;
    settle();
    const int boxesBefore = user->boxes.size();
    const int current = AppData::currentChannel.load();
    State before = proc->state();

    if (answer == Answer::Late) {
        // Output 2's mute is in flight, answered 300 ms late, when the edit is made.
        proc->add_fault(cmd_id::kChannelRecord, Fault::delay_by(std::chrono::milliseconds(300)), 1);
        AppData::setCurrentChannel(1);
        window->writeQueue()->post(OutputStateWrite{1, 0, 0.0f, 1, false});
        AppData::setCurrentChannel(current);
        QTRY_VERIFY(!proc->requests().empty());
    } else if (answer == Answer::Refusing) {
        proc->add_fault(std::uint16_t(command), Fault::answer(status::kRefused));
    } else if (answer == Answer::Silent) {
        // The write in flight when the processor falls silent ends soon
        // after the loss, so that the link can be made again.
        xdsp_link_set_reply_timeout_ms(1000);
        proc->clear_log();
        proc->set_silent(true);
    }
    edit(window);
    if (QTest::currentTestFailed())
        return;

    if (answer == Answer::Silent) {
        // The edit's first write is on its way, never answered.
        auto writeSent = [this] {
            const std::vector<std::uint16_t> ids = proc->requests();
            return std::any_of(ids.begin(), ids.end(), [](std::uint16_t id) { return id != cmd_id::kBeat; });
        };
        QTRY_VERIFY(writeSent());
        const QVector<DeviceWrite> unsent = writesOnTheirWay(window->writeQueue(), proc->state());
        QVERIFY(!unsent.isEmpty());
        QStringList closed;
        const bool delayOpen = window->findChild<DelayDlg*>() != nullptr;
        const bool mixerOpen = window->findChild<MatrixSettingDlg*>() != nullptr;
        if (delayOpen)
            closed << window->findChild<DelayDlg*>()->windowTitle();
        if (mixerOpen)
            closed << window->findChild<MatrixSettingDlg*>()->windowTitle();
        // The keep-alive gives up on it: more than 5 s of ticks without a byte.
        xdsp_keepalive_manual(1);
        xdsp_keepalive_step(60);
        xdsp_keepalive_manual(0);
        QTRY_COMPARE(window->currentLinkState(), 0);
        QTRY_VERIFY(user->boxes.size() > boxesBefore);
        // The write in flight may have landed: it is told apart.
        WriteQueue* q = window->writeQueue();
        const MayHaveLanded landed = [q](const DeviceWrite& w) { return q->mayHaveLanded(w); };
        QCOMPARE(sortedLines(user->boxes.last().text),
                 sortedLines(unsentMessage(unsent, UnsentCause::LinkLost, closed, HeldValue(), landed)));

        proc->set_silent(false);
        mainwindowsim::linkWindow(window);
        settle();
        // The windows the loss closed show the processor's values once opened again.
        if (delayOpen)
            child<QPushButton>(window, "DelayBtn")->click();
        if (mixerOpen)
            child<QPushButton>(window, "matrixBtn")->click();
    }
    settle();
    proc->clear_faults();

    State st = proc->state();
    QString diff = mismatch(window, st, current);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    if (answer == Answer::OnTime || answer == Answer::Late) {
        // The edit reached the processor: views that never left the
        // processor's old values would match it too.
        if (answer == Answer::Late)
            before.outputs[1].channel[channel_rec::kMute] = st.outputs[1].channel[channel_rec::kMute];
        QVERIFY2(st != before, "the processor holds nothing new");
        if (held) {
            diff = held(st);
            QVERIFY2(diff.isEmpty(), qPrintable(diff));
        }
    }
    const int partner = joined && st.sys2[sys2_rec::kJoint] != 0 ? window->partnerChannel(current) : -1;
    if (partner >= 0) {
        diff = partnerMismatch(st, current, partner);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        window->sl_channelFrame_pressed(partner);
        settle();
        st = proc->state();
        diff = mismatch(window, st, partner);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("partner shown: ") + diff));
    }
    const bool told = answer == Answer::Refusing || answer == Answer::Silent;
    if (told)
        QTRY_VERIFY(user->boxes.size() > boxesBefore);
    QTest::qWait(30);  // a second box would be open by now
    QCOMPARE(user->boxes.size() - boxesBefore, told ? 1 : 0);
}

} // namespace writeorder

#endif // TALVORINE_TESTS_WRITEORDER_TABLE_H
