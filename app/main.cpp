#include "appresources.h"
#include "quelmoaudio.h"
#include "singleinstance.h"
#include "dialogs/modelselectdlg.h"

#include <QApplication>
#include <QDialog>
#include <QRect>
#include <QScreen>

#ifdef TALVORINE_SIM
#include "devicenotifier.h"
#include "fakehid.h"

#include <QByteArray>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// The development build talks to a simulated processor of the model named
// by TALVORINE_SIM_MODEL (the model dialog's first choice by default), with
// the timing of a full-speed USB link so that linking shows its progress.
bool plugInSimulatedProcessor()
{
    dsp_sim::Options options;
    const QByteArray model = qgetenv("TALVORINE_SIM_MODEL");
    options.model = model.isEmpty() ? std::string("KRVA524") : model.toStdString();
    try {
        std::shared_ptr<dsp_sim::Processor> processor = fakehid::plug_in(options);
        processor->set_timing(dsp_sim::Timing::usb_full_speed());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "talvorine-sim: cannot simulate model \"%s\": %s\n", options.model.c_str(), e.what());
        return false;
    }
    std::fprintf(stdout, "talvorine-sim: simulated processor %s plugged in\n", options.model.c_str());
    std::fflush(stdout);
    return true;
}

} // namespace
#endif

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    SingleInstance instance;
    if (instance.isRunning())
        return 0;

    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    // The process keeps the scheduling priority it was started with: a
    // real-time class needs rights the program does not have, and a
    // real-time GUI process could starve the rest of the machine.

    AppResources::init();
    AppResources::applyApplicationFont(app);
    AppResources::applyStyleSheet(app);
    AppResources::installTranslator(app);

#ifdef TALVORINE_SIM
    if (!plugInSimulatedProcessor())
        return 1;
    // The simulated device is only seen by enumerating hidapi's devices.
    QuelmoAudio::setNotifierFactory([](QObject* parent) {
        return DeviceNotifier::create(DeviceNotifier::Kind::Polling, parent);
    });
#endif

    auto* modelDialog = new ModelSelectDlg(nullptr);
    const int choice = modelDialog->exec();
    delete modelDialog;
    if (choice != QDialog::Accepted)
        return 0;

    QuelmoAudio* window = QuelmoAudio::getInstance();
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
