// Helpers of the tests of the response plot inside the main window: mouse
// input sent to the plot, a band as the simulated processor holds it, and the
// linked window the plot belongs to.
#ifndef TALVORINE_TESTS_PLOT_SIM_H
#define TALVORINE_TESTS_PLOT_SIM_H

#include "quelmoaudio.h"
#include "widgets/eqplot.h"
#include "writequeue.h"

#include "fakehid.h"
#include "mainwindow_sim.h"

#include <QtTest>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <cstdint>
#include <memory>
#include <string>

namespace plotsim {

inline void sendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos.toPoint()), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void press(QWidget* w, QPointF pos)
{
    sendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}

inline void move(QWidget* w, QPointF pos)
{
    sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
}

inline void release(QWidget* w, QPointF pos)
{
    sendMouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

inline void drag(QWidget* w, QPointF from, QPointF to)
{
    press(w, from);
    move(w, to);
    release(w, to);
}

inline void ctrlWheel(QWidget* w, int delta)
{
    const QPointF pos(w->width() / 2, w->height() / 2);
    QWheelEvent e(pos, w->mapToGlobal(pos.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// A band as the processor holds it, decoded from its record.
struct HeldBand {
    int freq = 0;
    int qMilli = 0;      // Q x 1000
    int gainTenths = 0;  // dB x 10
    int enable = 0;
    double q() const { return qMilli / 1000.0; }
    double gain() const { return gainTenths / 10.0; }
};

inline HeldBand decode(const dsp_sim::BandRecord& r)
{
    HeldBand b;
    b.freq = dsp_sim::wire::u16(r.data() + dsp_sim::band_rec::kFreq);
    b.qMilli = dsp_sim::wire::u16(r.data() + dsp_sim::band_rec::kQ);
    b.gainTenths = int(dsp_sim::wire::u16(r.data() + dsp_sim::band_rec::kGain)) - 600;
    b.enable = r[dsp_sim::band_rec::kTypeEnable] >> 6;
    return b;
}

// The main window linked with a simulated processor, and its plot. A suite
// calls initSuite from its initTestCase and closeWindow from its cleanup.
class PlotWindowFixture
{
protected:
    void initSuite() { mainwindowsim::initSuite(workDir, 60, 200); }
    // Links the window with the model; output 0 is current.
    void openWindow(const std::string& model, int modelIndex)
    {
        proc = mainwindowsim::plugIn(model, modelIndex);
        window = mainwindowsim::showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        mainwindowsim::linkWindow(window);
    }
    void closeWindow() { mainwindowsim::closeWindow(window, proc); }

    CustomEqPlot* plot() const { return window->findChild<CustomEqPlot*>(QStringLiteral("eqPlot")); }
    // Requests of command in the processor's log.
    int writes(std::uint16_t command) const
    {
        int n = 0;
        for (std::uint16_t c : proc->requests())
            n += c == command ? 1 : 0;
        return n;
    }
    // The worker has sent every write of the gestures so far.
    void settle() const
    {
        QTRY_VERIFY(window->writeQueue()->idle());
        QVERIFY(proc->wait_idle());
    }
    // Output `output` made current again, as a click on another output and back.
    void reshow(int output)
    {
        window->sl_channelFrame_pressed(output == 0 ? 1 : 0);
        window->sl_channelFrame_pressed(output);
    }

    QTemporaryDir workDir;
    std::shared_ptr<dsp_sim::Processor> proc;
    QuelmoAudio* window = nullptr;
};

} // namespace plotsim

#endif // TALVORINE_TESTS_PLOT_SIM_H
