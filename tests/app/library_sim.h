// The device library on a simulated processor, reached through the fake
// hidapi and the program's own HID link and reading thread, without the main
// window: for the tests of what runs on the worker thread.
#ifndef TALVORINE_TESTS_LIBRARY_SIM_H
#define TALVORINE_TESTS_LIBRARY_SIM_H

#include "hidlink.h"

#include "dsp_sim.h"
#include "fakehid.h"
#include "xdsp_product_v2.h"

#include <hidapi.h>

#include <QMutexLocker>
#include <QThread>

#include <memory>

class LibraryOnSim
{
public:
    std::shared_ptr<dsp_sim::Processor> processor;
    std::unique_ptr<HidReadThread> reader;  // closes the device on request, as in the program

    // Plugs in a processor of model, opens the library for it and the HID
    // device; false when the library or the device does not open.
    bool open(const char* model)
    {
        dsp_sim::Options options;
        options.model = model;
        processor = fakehid::plug_in(options);
        const tCommCfg cfg{onDeviceWrite, nullptr, 4000};
        libraryOpen = xdsp_open(model, 3, &cfg) == 0;
        reader = std::make_unique<HidReadThread>();
        reader->start(QThread::HighestPriority);
        return libraryOpen && hidlink::open();
    }

    void close()
    {
        if (libraryOpen) xdsp_close();
        libraryOpen = false;
        reader.reset();
        {
            QMutexLocker lock(&hidMutex);
            if (hidDevice) hid_close(hidDevice);
            hidDevice = nullptr;
        }
        fakehid::unplug();
        processor.reset();
    }

private:
    bool libraryOpen = false;
};

#endif // TALVORINE_TESTS_LIBRARY_SIM_H
