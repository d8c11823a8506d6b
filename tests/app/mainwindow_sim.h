// Helpers of the main-window tests: the suite's set-up, the window on a
// simulated processor behind the fake hidapi, and a watcher that answers the
// window's error boxes.
#ifndef TALVORINE_TESTS_MAINWINDOW_SIM_H
#define TALVORINE_TESTS_MAINWINDOW_SIM_H

#include "appdata.h"
#include "appresources.h"
#include "devicenotifier.h"
#include "failureboxes.h"
#include "quelmoaudio.h"
#include "writequeue.h"
#include "dialogs/nodevinfodlg.h"
#include "widgets/channelframe.h"

#include "fakehid.h"

#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mainwindowsim {

// No device notices at all: the tests link by hand.
inline DeviceNotifier* noNotifier(QObject*)
{
    return nullptr;
}

// Device notices from a started FakeDeviceNotifier of the window; *current
// is the one of the newest window.
inline QuelmoAudio::NotifierFactory fakeNotifiers(FakeDeviceNotifier** current)
{
    return [current](QObject* parent) {
        auto* n = new FakeDeviceNotifier(parent);
        n->start();
        *current = n;
        return n;
    };
}

// The set-up of a main-window suite: workDir made the working directory (the
// window reads and writes "./info.txt"), the resources loaded, the window's
// link timings shortened, and where windows made from now on get their device
// notices.
inline void initSuite(const QTemporaryDir& workDir, int retryMs, int pollMs,
                      const QuelmoAudio::NotifierFactory& notifiers = noNotifier)
{
    QVERIFY(workDir.isValid());
    QVERIFY(QDir::setCurrent(workDir.path()));
    AppResources::init();
    QuelmoAudio::Timings t;
    t.retryMs = retryMs;
    t.closeMs = 20;
    t.pollMs = pollMs;
    QuelmoAudio::setTimings(t);
    QuelmoAudio::setNotifierFactory(notifiers);
}

// The simulated model plugged in as the only device; AppData's model is
// modelIndex (which names model) and output 0 is current.
inline std::shared_ptr<dsp_sim::Processor> plugIn(const std::string& model, int modelIndex)
{
    AppData::setModelType(modelIndex);
    AppData::setCurrentChannel(0);
    dsp_sim::Options options;
    options.model = model;
    return fakehid::plug_in(options);
}

// The program's window, refreshed once and shown.
inline QuelmoAudio* showWindow()
{
    QuelmoAudio* window = QuelmoAudio::getInstance();
    window->initialRefresh();
    window->show();
    return window;
}

// Links the window with the plugged-in processor. A failure is recorded in
// the running test; a caller that cannot go on without the link checks
// QTest::currentTestFailed().
inline void linkWindow(QuelmoAudio* window)
{
    window->sl_open_hid();
    QTRY_COMPARE_WITH_TIMEOUT(window->currentLinkState(), 2, 10000);
}

// Waits until the writes the window has posted are through (the library's
// copy then holds them). A failure is recorded in the running test.
// The results are delivered too: a call that queues behind the last write
// on the queue's thread returns once that write has told its result, which
// the window then takes. Views reloaded on a result may post writes of their
// own (the switch-off of a flattened output): those are waited for as well.
inline void waitForWrites(QuelmoAudio* window)
{
    for (int round = 0; round < 3; ++round) {
        QTRY_VERIFY_WITH_TIMEOUT(window->writeQueue()->idle(), 10000);
        QMetaObject::invokeMethod(window->writeQueue(), [] {}, Qt::BlockingQueuedConnection);
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY_WITH_TIMEOUT(window->writeQueue()->idle(), 10000);
}

// Deletes the window (a raw pointer or a QPointer) and pulls the processor
// out.
template <class Window>
void closeWindow(Window& window, std::shared_ptr<dsp_sim::Processor>& proc)
{
    delete static_cast<QuelmoAudio*>(window);
    window = nullptr;
    fakehid::unplug();
    if (proc)
        proc->stop();
    proc.reset();
}

// Gives output a role that no output holds, from its frame's menu: the
// write it posts, or none when there is no such role.
inline std::optional<SpeakerRoleWrite> takeFreeRole(QuelmoAudio* window, int output)
{
    QList<int> positions, bands;
    AppData::readSpeakerLists(positions, bands);
    ChannelFrame* frame = window->channelFrame(output);
    for (int p : {5, 3, 4, 1, 2}) {
        for (int b : {0, 1, 2, 3, 6}) {
            bool held = false;
            for (int i = 0; i < positions.size(); ++i)
                held = held || (positions[i] == p && bands[i] == b);
            QAction* action = frame ? frame->actionFor(p, b) : nullptr;
            if (!held && action && action->isEnabled()) {
                action->trigger();
                return SpeakerRoleWrite{output, p, b};
            }
        }
    }
    return std::nullopt;
}

// Answers every error box shown while it lives, recording its title and
// text. With holdMs > 0 it answers as a user who reads the box first: a box
// is closed once it has been shown for holdMs, so refusals that follow
// within a gesture meet it still open.
class BoxWatcher
{
public:
    QStringList titles;
    QStringList texts;

    explicit BoxWatcher(int holdMs = 0)
        : answerer([this, holdMs](const FailureBoxes::Opened& box) {
            titles << box.title;
            texts << box.text;
            return holdMs;
        })
    {
    }

private:
    FailureBoxes::Answerer answerer;
};

} // namespace mainwindowsim

// Answers the modal windows that open as a user would. Every error box is
// recorded and closed, or left open while holdBoxes is set; every question
// is recorded and answered by onQuestion, or refused when there is none so
// that no test waits for ever; every other window goes to handler, which
// returns true once it has dealt with one.
class UserStandIn : public QObject
{
public:
    struct Box {
        QString title;
        QString text;
        QPointer<NoDevInfoDlg> box;
    };
    QList<Box> boxes;
    QStringList questions;
    bool holdBoxes = false;
    std::function<void(QMessageBox*)> onQuestion;
    std::function<bool(QWidget*)> handler;

    UserStandIn()
        : answerer([this](const FailureBoxes::Opened& box) {
            boxes.append({box.title, box.text, box.box});
            return holdBoxes ? FailureBoxes::kLeaveOpen : 0;
        })
    {
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, &UserStandIn::scan);
        timer.start();
    }

private:
    // The error boxes are answered as they open; the other windows are
    // looked for.
    void scan()
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows) {
            if (!w->isVisible() || w->property("answered").toBool() || qobject_cast<NoDevInfoDlg*>(w))
                continue;
            if (auto* question = qobject_cast<QMessageBox*>(w)) {
                question->setProperty("answered", true);
                questions << question->text();
                if (onQuestion)
                    onQuestion(question);
                else
                    question->reject();
            } else if (handler && handler(w)) {
                w->setProperty("answered", true);
            }
        }
    }

    QTimer timer;
    FailureBoxes::Answerer answerer;
};

#endif // TALVORINE_TESTS_MAINWINDOW_SIM_H
