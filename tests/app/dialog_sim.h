// Helpers of the settings-dialog tests: the device library opened on a
// simulated processor (fed straight from the simulator, no HID in between),
// the frames the dialogs sent, and answers for the modal boxes they open.
#ifndef TALVORINE_TESTS_DIALOG_SIM_H
#define TALVORINE_TESTS_DIALOG_SIM_H

#include "appdata.h"

#include "dsp_sim.h"
#include "xdsp_product_v2.h"

#include <QApplication>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dialogsim {

// The library open for model on a simulated processor, linked unless link is
// false; AppData's model and link flag follow. prepare runs on the
// processor's state before the link reads it.
class Device
{
public:
    using Prepare = std::function<void(dsp_sim::State&)>;

    explicit Device(const std::string& model = "KRVA615", const Prepare& prepare = Prepare(), bool link = true)
    {
        dsp_sim::Options options;
        options.model = model;
        processor = std::make_unique<dsp_sim::Processor>(options);
        if (prepare) processor->with_state(prepare);
        processor->set_receiver([](const std::uint8_t* data, std::size_t size) {
            xdsp_com_send_data(data, int(size));
        });
        for (int i = 0; i < 6; ++i)
            if (AppData::modelName(i) == QString::fromStdString(model)) AppData::setModelType(i);
        const tCommCfg cfg{&dsp_sim::Processor::write_callback, processor.get(), 4000};
        openResult = xdsp_open(model.c_str(), 3, &cfg);
        if (openResult == 0 && link) linkResult = xdsp_dev_link(1, 0);
        AppData::deviceLinked = linkResult == 0;
        processor->clear_log();
    }
    ~Device()
    {
        AppData::deviceLinked = false;
        processor->stop();  // nothing feeds the library any more
        xdsp_set_devReport_callback(nullptr);
        xdsp_close();
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    dsp_sim::Processor& sim() { return *processor; }

    // Payloads of the requests of command since the log was last cleared.
    std::vector<std::vector<std::uint8_t>> requests(std::uint16_t command) const
    {
        std::vector<std::vector<std::uint8_t>> out;
        for (const dsp_sim::LogEntry& e : processor->log())
            if (e.dir == dsp_sim::LogEntry::Dir::Request && e.command == command) out.push_back(e.payload);
        return out;
    }
    void clearLog() { processor->clear_log(); }

    int openResult = -1;
    int linkResult = -1;

private:
    std::unique_ptr<dsp_sim::Processor> processor;
};

// A modal window as it was seen when it opened.
struct SeenModal {
    QString title;
    QString text;  // of its QLabel "label", if any
};

// Answers the modal windows that open while it lives, one handler each in
// order (a window without a handler of its own is closed). Handlers get the
// window and normally end it (click a button, close it). Progress windows
// (LinkProcessDlg) end on their own: they are only counted.
class ModalAnswers : public QObject
{
public:
    using Handler = std::function<void(QWidget*)>;

    ModalAnswers()
    {
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start();
    }
    void add(const Handler& handler) { handlers.push_back(handler); }
    // Closes the next window.
    void addClose()
    {
        add([](QWidget* w) { w->close(); });
    }

    std::vector<SeenModal> seen;
    int progressWindows = 0;

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        for (const QPointer<QWidget>& w : handled)
            if (w == modal) return;  // seen already (it is modal again after a box over it)
        handled.append(modal);
        if (modal->inherits("LinkProcessDlg")) {  // ends on its own
            ++progressWindows;
            return;
        }
        const QLabel* label = modal->findChild<QLabel*>(QStringLiteral("label"));
        seen.push_back({modal->windowTitle(), label ? label->text() : QString()});
        Handler handler = [](QWidget* w) { w->close(); };
        if (!handlers.empty()) {
            handler = handlers.front();
            handlers.pop_front();
        }
        // Run outside this timer's slot: a window the handler opens in turn
        // is seen by the next poll.
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, this, [handler, target] {
            if (target) handler(target);
        });
    }

    QTimer timer;
    QList<QPointer<QWidget>> handled;
    std::deque<Handler> handlers;
};

} // namespace dialogsim

#endif // TALVORINE_TESTS_DIALOG_SIM_H
