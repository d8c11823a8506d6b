#include "appresources.h"
#include "quelmoaudio.h"
#include "quitsignals.h"
#include "singleinstance.h"
#include "dialogs/modelselectdlg.h"

#include <hidapi.h>

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QRect>
#include <QScreen>

#include <cstdio>

#ifdef TALVORINE_SIM
#include "appdata.h"
#include "devicenotifier.h"
#include "fakehid.h"
#include "sim/simcontrol.h"

#include <QByteArray>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// TALVORINE_SIM_MODEL names the model to simulate, any of the program's
// models (the model dialog offers two of them); the dialog is then skipped.
// Returns false for a name that is not one of them.
bool takeModelFromEnvironment(bool* chosen)
{
    const QByteArray model = qgetenv("TALVORINE_SIM_MODEL");
    *chosen = !model.isEmpty();
    if (model.isEmpty())
        return true;
    const QString none = AppData::modelName(-1);  // the name of every index out of range
    QStringList names;
    for (int index = 0; AppData::modelName(index) != none; ++index) {
        if (AppData::modelName(index) == QLatin1String(model)) {
            AppData::setModelType(index);
            return true;
        }
        names << AppData::modelName(index);
    }
    std::fprintf(stderr, "talvorine-sim: TALVORINE_SIM_MODEL=\"%s\" is not one of the models %s\n",
                 model.constData(), qPrintable(names.join(QStringLiteral(", "))));
    return false;
}

// The development build talks to a simulated processor of the chosen model,
// with the timing of a full-speed USB link so that linking shows its
// progress.
std::shared_ptr<dsp_sim::Processor> plugInSimulatedProcessor()
{
    dsp_sim::Options options;
    options.model = AppData::currentModelName().toStdString();
    std::shared_ptr<dsp_sim::Processor> processor;
    try {
        processor = fakehid::plug_in(options);
        processor->set_timing(dsp_sim::Timing::usb_full_speed());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "talvorine-sim: cannot simulate model \"%s\": %s\n", options.model.c_str(), e.what());
        return nullptr;
    }
    std::fprintf(stdout, "talvorine-sim: simulated processor %s plugged in\n", options.model.c_str());
    std::fflush(stdout);
    return processor;
}

} // namespace
#endif

namespace {

// hidapi initialised for the life of the program: hid_init before its first
// use, hid_exit once every handle is closed (the window closes its own when
// it is deleted, before this goes).
class HidApi
{
public:
    HidApi()
    {
        if (hid_init() != 0)
            qWarning("hid_init failed: the processor cannot be reached over USB");
    }
    ~HidApi() { hid_exit(); }
    HidApi(const HidApi&) = delete;
    HidApi& operator=(const HidApi&) = delete;
};

} // namespace

int main(int argc, char* argv[])
{
#ifdef TALVORINE_SIM
    // The library's trace and the program's own lines share standard output:
    // line by line they reach a terminal or a pipe as they happen, in order.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
#endif
    QApplication app(argc, argv);
    SingleInstance instance;
    if (instance.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(instance.runningMessage()));
        return 0;
    }
    const HidApi hidapi;
    // Told to quit, the program still ends through its event loop.
    const QuitSignals quitSignals;

    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    // The process keeps the scheduling priority it was started with: a
    // real-time class needs rights the program does not have, and a
    // real-time GUI process could starve the rest of the machine.

    AppResources::init();
    AppResources::applyApplicationFont(app);
    AppResources::applyStyleSheet(app);
    AppResources::installTranslator(app);
    AppResources::installQtTranslator(app);

    bool modelChosen = false;
#ifdef TALVORINE_SIM
    if (!takeModelFromEnvironment(&modelChosen))
        return 1;
    // The simulated device is only seen by enumerating hidapi's devices.
    QuelmoAudio::setNotifierFactory([](QObject* parent) {
        return DeviceNotifier::create(DeviceNotifier::Kind::Polling, parent);
    });
#endif

    if (!modelChosen) {
#ifdef TALVORINE_SIM
        SimControl::print(QStringLiteral("talvorine-sim: choose the model to simulate"));
#endif
        auto* modelDialog = new ModelSelectDlg(nullptr);
        const int choice = modelDialog->exec();
        delete modelDialog;
        if (choice != QDialog::Accepted)
            return 0;
    }

#ifdef TALVORINE_SIM
    const std::shared_ptr<dsp_sim::Processor> processor = plugInSimulatedProcessor();
    if (!processor)
        return 1;
    SimControl controls(processor);
    if (!controls.start())
        return 1;
    // TALVORINE_SIM_LATE_MS: the processor answers that many milliseconds
    // late from its first request on, as after the late control, so that a
    // script finds the first link still being read whatever the machine's
    // load.
    const QByteArray late = qgetenv("TALVORINE_SIM_LATE_MS");
    if (!late.isEmpty() && !controls.apply(QStringLiteral("late ") + QString::fromLatin1(late))) {
        std::fprintf(stderr, "talvorine-sim: TALVORINE_SIM_LATE_MS=\"%s\" is not a number of milliseconds from 0 to 60000\n",
                     late.constData());
        return 1;
    }
#endif

    QuelmoAudio* window = QuelmoAudio::getInstance();
#ifdef TALVORINE_SIM
    QObject::connect(window, &QuelmoAudio::si_linkStateChanged, &SimControl::printLinkState);
#endif
    window->setWindowTitle(QStringLiteral("Talvorine"));
    window->initialRefresh();

    // Centred in the primary screen's available size, counted from (0, 0).
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        window->move((available.width() - window->width()) / 2, (available.height() - window->height()) / 2);
    }
    window->show();
    window->sl_open_hid();

    const int result = app.exec();
    // Stops the link and its threads before the application object goes.
    delete window;
#ifdef TALVORINE_SIM
    fakehid::unplug();
#endif
    return result;
}
