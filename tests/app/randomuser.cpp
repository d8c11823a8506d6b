// A seeded random user drives the main window against the simulated
// processor: buttons, menu entries, combos, sliders, spin boxes, text fields,
// wheels and drags, every dialog answered at random (its own controls, its
// buttons, Escape, close), and now and then the processor pulled out, put
// back, silent or answering again. The program must neither crash nor hang.
//
// Not a ctest test: run it by hand, best from the sanitizer build:
//   QT_QPA_PLATFORM=offscreen build-asan/tests/app/app_randomuser
// RANDOMUSER_SEED (default 1), RANDOMUSER_STEPS (default 300) and
// RANDOMUSER_MODEL (model index, default 0) choose the run; RANDOMUSER_SKIP lists object names of buttons never pressed (comma
// separated); RANDOMUSER_STACKS=1 attaches gdb for every thread's stack when
// a step hangs. Every step is traced, so a failure names its seed and step.
#include "appdata.h"
#include "appresources.h"
#include "quelmoaudio.h"
#include "dialogs/jmscreendlg.h"
#include "dialogs/linkprocessdlg.h"

#include "fakehid.h"

#include <QtTest>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The step the main loop is on, read by trace and by the watchdog thread; atomic because the
// watchdog reads it from its own thread.
std::atomic<int> gStep{0};
// Milliseconds of the last sign of life, stamped at each step and by every answerer tick. The
// watchdog takes more than 30 s without a new stamp as a blocked event loop.
std::atomic<long long> gLastProgress{0};

// Steady-clock milliseconds: differences between two readings are not moved by changes of the wall
// clock.
long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Class name plus object name, for the trace. A null object gives "(none)". An object without a
// name is named after its parent, e.g. an unnamed QLabel inside "okBtn" reads "QLabel child of
// okBtn".
QString describe(const QObject* o)
{
    if (!o)
        return QStringLiteral("(none)");
    QString name = o->objectName();
    const QObject* p = o->parent();
    while (name.isEmpty() && p) {
        name = QStringLiteral("child of ") + p->objectName();
        p = p->parent();
    }
    return QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') + name;
}

// Holds the seeded generator from which every random choice of a run is drawn. It acts on widgets
// when the test loop calls act, and from its own timer it answers popups and modal windows that
// open meanwhile, including ones opened inside a step.
class RandomUser : public QObject
{
public:
    // The answerer ticks every 15 ms for as long as the object lives.
    RandomUser(quint32 seed, QWidget* main, const QString& dir)
        : rng(seed), mainWindow(main), workDir(dir)
    {
        answerer.setInterval(15);
        connect(&answerer, &QTimer::timeout, this, [this] { answerTick(); });
        answerer.start();
    }

    // Flushed at once so the last traced action is on stderr even when the watchdog aborts the
    // process.
    void trace(const QString& what)
    {
        std::fprintf(stderr, "[step %d] %s\n", gStep.load(), qPrintable(what));
        std::fflush(stderr);
    }

    // A draw in 0 .. n-1, e.g. bounded(3) gives 0, 1 or 2. An n of zero or less gives 0 without
    // drawing.
    int bounded(int n) { return n <= 0 ? 0 : int(rng.bounded(quint32(n))); }
    // chance(60) is true for the draws 0..59 of 0..99: 60 in 100.
    bool chance(int percent) { return bounded(100) < percent; }

    // Widgets the user can reach inside top (a window): visible, enabled, and
    // not under the lock overlay.
    QList<QWidget*> reachable(QWidget* top, bool lockedTop)
    {
        QList<QWidget*> out;
        for (QWidget* w : top->findChildren<QWidget*>()) {
            // Widgets of other windows, such as an open dialog, are left to that window's own
            // turn.
            if (!w->isVisible() || !w->isEnabled() || w->window() != top)
                continue;
            // With the lock overlay shown, only widgets whose top-left corner lies in the top 64
            // pixels of the window count as reachable.
            if (lockedTop && w->mapTo(top, QPoint(0, 0)).y() >= 64)
                continue;
            // The line edit inside a spin box is left out: spin boxes are driven as a whole.
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)
                || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QAbstractSpinBox*>(w)
                || (qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
                || w->inherits("CustomEqPlot") || w->inherits("ChannelLab") || w->inherits("HornLab")
                || w->inherits("ChannelFrame") || w->inherits("XoverLab")
                || w->objectName() == QLatin1String("titleLab") || w->objectName() == QLatin1String("typeLab"))
                out << w;
        }
        return out;
    }

    void wheel(QWidget* w, Qt::KeyboardModifiers mods)
    {
        // qMax(1, …) keeps the draw's bound positive for a widget of zero width or height.
        const QPoint pos(bounded(qMax(1, w->width())), bounded(qMax(1, w->height())));
        // One or two notches either way: ±120 or ±240.
        const int delta = (chance(50) ? 120 : -120) * (1 + bounded(2));
        QWheelEvent e(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }

    void drag(QWidget* w)
    {
        // Presses at a random point, moves 1 to 6 times by up to 20 pixels on each axis, and
        // releases at the last point, which may lie outside the widget.
        QPoint p(bounded(qMax(1, w->width())), bounded(qMax(1, w->height())));
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, p);
        const int moves = 1 + bounded(6);
        for (int i = 0; i < moves && w; ++i) {
            p += QPoint(bounded(41) - 20, bounded(41) - 20);
            QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(w, &move);
        }
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p);
    }

    // One action on w. May open a modal dialog and return only when it ends.
    void act(QWidget* w)
    {
        // Turns null if the action deletes the widget; follow-up events are sent only while it is
        // still set.
        const QPointer<QWidget> guard(w);
        const QString name = describe(w);
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->objectName() == QLatin1String("closeBtn"))
                return;  // ends the run
            if (skipped.contains(b->objectName()))
                return;
            // A tool button with a menu opens its menu 60% of the time; the popup is then picked
            // from or dismissed by answerNow.
            if (auto* tb = qobject_cast<QToolButton*>(w); tb && tb->menu() && chance(60)) {
                trace(QStringLiteral("menu of ") + name);
                tb->showMenu();
                return;
            }
            trace(QStringLiteral("click ") + name + QStringLiteral(" '") + b->text() + QLatin1Char('\''));
            // Minimizing is followed by showNormal so the following steps still meet a shown
            // window.
            if (b->objectName() == QLatin1String("minBtn")) {
                b->click();
                mainWindow->showNormal();
                return;
            }
            // The click point keeps one pixel off each edge: x runs 1 .. width-2.
            QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier,
                              QPoint(1 + bounded(qMax(1, b->width() - 2)), 1 + bounded(qMax(1, b->height() - 2))));
            return;
        }
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            const int kind = bounded(3);
            if (kind == 0 && c->count() > 0) {
                const int i = bounded(c->count());
                trace(QStringLiteral("choose %1 in ").arg(i) + name);
                c->setCurrentIndex(i);
            } else if (kind == 1) {
                trace(QStringLiteral("wheel over ") + name);
                wheel(c, Qt::NoModifier);
            } else {
                trace(QStringLiteral("key over ") + name);
                c->setFocus();
                QTest::keyClick(c, chance(50) ? Qt::Key_Down : Qt::Key_Up);
            }
            return;
        }
        if (auto* s = qobject_cast<QAbstractSlider*>(w)) {
            const int kind = bounded(3);
            if (kind == 0) {
                // Moves towards v in steps while the slider is held down, as a drag would.
                // Example: value 0, v 100, 4 steps gives 25, 50, 75, 100; the last step divides by
                // 1 and lands on v.
                const int v = s->minimum() + bounded(s->maximum() - s->minimum() + 1);
                trace(QStringLiteral("slider %1 on ").arg(v) + name);
                s->setSliderDown(true);
                const int steps = 1 + bounded(5);
                for (int i = 0; i < steps && guard; ++i)
                    s->setValue(s->value() + (v - s->value()) / (steps - i));
                if (guard)
                    s->setSliderDown(false);
            } else if (kind == 1) {
                trace(QStringLiteral("wheel over ") + name);
                wheel(s, Qt::NoModifier);
            } else {
                trace(QStringLiteral("keys on ") + name);
                static const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown,
                                               Qt::Key_Home, Qt::Key_End, Qt::Key_Up, Qt::Key_Down};
                QTest::keyClick(s, keys[bounded(8)]);
            }
            return;
        }
        if (auto* sb = qobject_cast<QAbstractSpinBox*>(w)) {
            const int kind = bounded(4);
            if (kind == 0) {
                trace(QStringLiteral("step on ") + name);
                sb->setFocus();
                QTest::keyClick(sb, chance(50) ? Qt::Key_Up : Qt::Key_Down);
            } else if (kind == 1) {
                trace(QStringLiteral("wheel over ") + name);
                wheel(sb, chance(20) ? Qt::ControlModifier : Qt::NoModifier);
            } else {
                // Texts in range, out of range, negative, non-numeric and empty.
                static const char* texts[] = {"0", "-0", "1", "12.5", "99999", "-99999", "abc", "", "0.05", "440",
                                              "20000", "-3.3", "6", "-60.0"};
                const char* t = texts[bounded(int(sizeof texts / sizeof *texts))];
                trace(QStringLiteral("type '%1' into ").arg(QLatin1String(t)) + name);
                sb->setFocus();
                // Ctrl+A selects the current text so that the typed text replaces it.
                QTest::keyClick(sb, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(sb, QLatin1String(t));
                if (guard)
                    QTest::keyClick(sb, chance(70) ? Qt::Key_Return : Qt::Key_Tab);
            }
            return;
        }
        if (auto* le = qobject_cast<QLineEdit*>(w)) {
            static const char* texts[] = {"abc123", "", "123456", "x", "a very long name with spaces", "名字"};
            const char* t = texts[bounded(6)];
            trace(QStringLiteral("type '%1' into ").arg(QString::fromUtf8(t)) + name);
            le->setFocus();
            le->selectAll();
            const QString text = QString::fromUtf8(t);
            // Only pure ASCII text is sent as key clicks; anything else is inserted as a whole.
            bool ascii = true;
            for (QChar ch : text)
                ascii = ascii && ch.unicode() < 128;
            if (ascii)
                QTest::keyClicks(le, text);
            else
                le->insert(text);  // typed through an input method
            if (guard)
                QTest::keyClick(le, Qt::Key_Return);
            return;
        }
        if (w->inherits("CustomEqPlot")) {
            const int kind = bounded(3);
            if (kind == 0) {
                trace(QStringLiteral("drag on ") + name);
                drag(w);
            } else if (kind == 1) {
                trace(QStringLiteral("wheel over ") + name);
                wheel(w, chance(50) ? Qt::ControlModifier : Qt::NoModifier);
            } else {
                trace(QStringLiteral("click on ") + name);
                QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier,
                                  QPoint(bounded(qMax(1, w->width())), bounded(qMax(1, w->height()))));
            }
            return;
        }
        // Other reachable widgets (labels, frames) get a click at a random point or a double click
        // near their corner.
        if (chance(50)) {
            trace(QStringLiteral("click on ") + name);
            QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier,
                              QPoint(bounded(qMax(1, w->width())), bounded(qMax(1, w->height()))));
        } else {
            trace(QStringLiteral("double click on ") + name);
            QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        }
    }

    // A menu entry of the window's title-bar menus, chosen directly.
    void triggerMenuEntry(QMenu* root)
    {
        // Walks the menu tree breadth first and gathers the enabled leaf entries. One is triggered
        // directly, without opening a menu.
        QList<QAction*> leaves;
        QList<QMenu*> menus{root};
        while (!menus.isEmpty()) {
            QMenu* m = menus.takeFirst();
            for (QAction* a : m->actions()) {
                if (a->menu())
                    menus << a->menu();
                else if (!a->isSeparator() && a->isEnabled())
                    leaves << a;
            }
        }
        if (leaves.isEmpty())
            return;
        QAction* a = leaves.at(bounded(leaves.size()));
        trace(QStringLiteral("menu entry '") + a->text() + QLatin1Char('\''));
        a->trigger();
    }

    // The answer runs from a timer of its own: an answer that opens a modal
    // dialog must not hold the answering timer, or nothing answers the new one.
    void answerTick()
    {
        // Stamps progress even while a step is held in a modal window's own loop. pending stops a
        // second answer from being queued while one is still waiting to run.
        gLastProgress = nowMs();
        if (pending)
            return;
        pending = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before answering: an answer that opens a nested modal loop does not return,
            // and later ticks must still be able to answer the window it opened.
            pending = false;
            answerNow();
        });
    }

    void answerNow()
    {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            // A popup is left open for two ticks before it is answered.
            if (++popupTicks < 2)
                return;
            popupTicks = 0;
            if (auto* menu = qobject_cast<QMenu*>(popup)) {
                QList<QAction*> entries;
                for (QAction* a : menu->actions())
                    if (!a->isSeparator() && a->isEnabled() && !a->menu())
                        entries << a;
                // 70% of the time an entry is picked when there is one. The menu is hidden first
                // and the entry is triggered from the event loop once the popup is gone.
                if (!entries.isEmpty() && chance(70)) {
                    QAction* a = entries.at(bounded(entries.size()));
                    trace(QStringLiteral("  popup menu: '") + a->text() + QLatin1Char('\''));
                    menu->hide();
                    QTimer::singleShot(0, a, &QAction::trigger);
                } else {
                    trace(QStringLiteral("  popup menu: dismissed"));
                    menu->hide();
                }
            } else {
                trace(QStringLiteral("  popup dismissed: ") + describe(popup));
                // Escape, then hide in case the popup is still the active one.
                QTest::keyClick(popup, Qt::Key_Escape);
                if (popup == QApplication::activePopupWidget())
                    popup->hide();
            }
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == mainWindow)
            return;
        if (qobject_cast<LinkProcessDlg*>(modal))
            return;  // nothing to answer: it ends with the operation
        // A new modal window gets a fresh budget: 0 to 4 actions inside it, with 1 to 4 ticks
        // between moves.
        if (modal != current) {
            current = modal;
            ticks = 0;
            actions = bounded(5);
            wait = 1 + bounded(4);
        }
        if (++ticks < wait)
            return;
        ticks = 0;
        const QPointer<QWidget> guard(modal);
        // A file dialog is rejected half the time. Otherwise it is given a file in the work
        // directory; half of those times a missing file is first created holding 0 to 299 copies
        // of one random byte. accept is queued, so it and whatever it opens run from the event
        // loop, not inside this answer.
        if (auto* fd = qobject_cast<QFileDialog*>(modal)) {
            if (chance(50)) {
                trace(QStringLiteral("  file dialog: rejected"));
                fd->reject();
            } else {
                static const char* names[] = {"a.tqc", "b.bin", "scene.tqc", "junk.txt"};
                const QString file = workDir + QLatin1Char('/') + QLatin1String(names[bounded(4)]);
                if (chance(50) && !QFile::exists(file)) {
                    QFile f(file);
                    if (f.open(QIODevice::WriteOnly))
                        f.write(QByteArray(bounded(300), char(bounded(256))));
                }
                trace(QStringLiteral("  file dialog: ") + file);
                fd->selectFile(file);
                QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
            }
        } else if (actions > 0) {
            --actions;
            const QList<QWidget*> inside = reachable(modal, false);
            if (!inside.isEmpty()) {
                trace(QStringLiteral("  in ") + describe(modal) + QStringLiteral(":"));
                act(inside.at(bounded(inside.size())));
            }
        } else {
            // Draws 0..5 (60%) click a random visible, enabled button or close the window when
            // there is none; 6..7 press Escape; 8..9 close it.
            const int how = bounded(10);
            if (how < 6) {
                QList<QAbstractButton*> buttons;
                for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                    if (b->isVisible() && b->isEnabled())
                        buttons << b;
                if (!buttons.isEmpty()) {
                    QAbstractButton* b = buttons.at(bounded(buttons.size()));
                    trace(QStringLiteral("  end ") + describe(modal) + QStringLiteral(" with '") + b->text()
                          + QLatin1Char('\''));
                    b->click();
                } else {
                    trace(QStringLiteral("  close ") + describe(modal));
                    modal->close();
                }
            } else if (how < 8) {
                trace(QStringLiteral("  Escape on ") + describe(modal));
                QTest::keyClick(modal, Qt::Key_Escape);
            } else {
                trace(QStringLiteral("  close ") + describe(modal));
                modal->close();
            }
            // Counts ends after which the same window is still the active modal one. After more
            // than 20 in a row it is rejected if it is a QDialog, else closed.
            if (guard && guard == QApplication::activeModalWidget())
                ++stuckEnds;
            else
                stuckEnds = 0;
            if (stuckEnds > 20 && guard) {
                trace(QStringLiteral("  forced close ") + describe(modal));
                if (auto* d = qobject_cast<QDialog*>(modal))
                    d->reject();
                else
                    modal->close();
                stuckEnds = 0;
            }
        }
    }

    QRandomGenerator rng;
    QWidget* mainWindow;
    QString workDir;
    QTimer answerer;
    // A QPointer, so a dialog that is deleted reads as null and the next modal window is taken as
    // new.
    QPointer<QWidget> current;
    int ticks = 0;
    int wait = 1;
    int actions = 0;
    int popupTicks = 0;
    int stuckEnds = 0;
    bool pending = false;
    // Object names from RANDOMUSER_SKIP, comma separated, with empty entries dropped.
    const QStringList skipped = qEnvironmentVariable("RANDOMUSER_SKIP").split(QLatin1Char(','), Qt::SkipEmptyParts);
};

} // namespace

// The single test: a window linked with a simulated processor, then the random steps under a
// watchdog.
class RandomUserTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void randomUser();

private:
    QTemporaryDir workDir;
};

// The temporary directory becomes the working directory, so files the window writes land there.
// The timings are shortened, and no device notifier is made: plug and unplug notices come only
// from the loop's own calls to sl_device_notice.
void RandomUserTest::initTestCase()
{
    QVERIFY(workDir.isValid());
    QVERIFY(QDir::setCurrent(workDir.path()));
    AppResources::init();
    QuelmoAudio::Timings t;
    t.retryMs = 300;
    t.closeMs = 50;
    t.pollMs = 100;
    QuelmoAudio::setTimings(t);
    QuelmoAudio::setNotifierFactory([](QObject*) { return nullptr; });
}

void RandomUserTest::randomUser()
{
    // An unset RANDOMUSER_SEED gives seed 1 and an unset RANDOMUSER_STEPS gives 300. An unset
    // RANDOMUSER_MODEL reads as 0.
    const quint32 seed = quint32(qEnvironmentVariableIsSet("RANDOMUSER_SEED")
                                     ? qEnvironmentVariableIntValue("RANDOMUSER_SEED") : 1);
    const int steps = qEnvironmentVariableIsSet("RANDOMUSER_STEPS") ? qEnvironmentVariableIntValue("RANDOMUSER_STEPS")
                                                                    : 300;
    std::fprintf(stderr, "random user: seed %u, %d steps, model %d\n", seed, steps,
                 qEnvironmentVariableIntValue("RANDOMUSER_MODEL"));
    const int model = qEnvironmentVariableIntValue("RANDOMUSER_MODEL");
    AppData::setModelType(model);
    AppData::setCurrentChannel(0);
    dsp_sim::Options options;
    options.model = AppData::modelName(model).toStdString();
    std::shared_ptr<dsp_sim::Processor> proc = fakehid::plug_in(options);
    QuelmoAudio* window = QuelmoAudio::getInstance();
    window->initialRefresh();
    window->show();
    window->sl_open_hid();
    // The steps start only once the link state has reached 2, waiting up to 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(window->currentLinkState(), 2, 10000);

    // Lets any process trace this one, so the gdb that the hang report starts can attach to it.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);  // the hang report attaches a debugger
    std::atomic<bool> done{false};
    gLastProgress = nowMs();
    // Checks every 200 ms. It aborts when the event loop has stamped no progress for 30 s or the
    // step number has stayed the same for 120 s, printing the seed and step first and, when
    // RANDOMUSER_STACKS is set, every thread's stack.
    std::thread watchdog([&] {
        int lastStep = -1;
        long long stepSince = nowMs();
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const int s = gStep.load();
            if (s != lastStep) {
                lastStep = s;
                stepSince = nowMs();
            }
            const long long now = nowMs();
            if (now - gLastProgress.load() > 30000 || now - stepSince > 120000) {
                std::fprintf(stderr, "random user HANG: seed %u step %d (%s)\n", seed, s,
                             now - gLastProgress.load() > 30000 ? "event loop blocked" : "step never ends");
                std::fflush(stderr);
                if (qEnvironmentVariableIsSet("RANDOMUSER_STACKS")) {
                    const QByteArray cmd = "gdb -p " + QByteArray::number(qint64(getpid()))
                                           + " -batch -ex 'thread apply all bt' 1>&2";
                    std::system(cmd.constData());
                }
                std::abort();
            }
        }
    });

    RandomUser user(seed, window, workDir.path());
    bool silent = false;
    for (int step = 0; step < steps; ++step) {
        gStep = step;
        gLastProgress = nowMs();
        // Draws 0..9 (10%) trigger a menu entry, 10..12 press the link button, 13..14 change the
        // device, and 15..99 act on a reachable widget of the window.
        const int kind = user.bounded(100);
        if (kind < 10) {
            user.triggerMenuEntry(user.chance(50) ? window->optionMenuForTest()
                                                  : window->findChild<QToolButton*>(QStringLiteral("sceneToolBtn"))->menu());
        } else if (kind < 13) {
            user.trace(QStringLiteral("link button"));
            if (auto* b = window->findChild<QAbstractButton*>(QStringLiteral("linkBtn")); b && b->isEnabled())
                b->click();
        } else if (kind < 15) {
            // The cable pulled or put back (the window hears of it as from the
            // system's device notices), or the processor falling silent or
            // answering again, whatever the window is doing.
            if (user.chance(50)) {
                // Toggles the plugged state, putting the same processor object back in, and tells
                // the window as a device notice would.
                const bool arrive = !fakehid::plugged();
                user.trace(arrive ? QStringLiteral("processor plugged in") : QStringLiteral("processor pulled out"));
                if (arrive)
                    fakehid::plug_in(proc);
                else
                    fakehid::unplug();
                window->sl_device_notice(arrive, 0x1234, 0x1000);
            } else {
                // Otherwise the processor goes silent or starts answering again.
                silent = !silent;
                user.trace(silent ? QStringLiteral("processor silent") : QStringLiteral("processor answers"));
                proc->set_silent(silent);
            }
        } else {
            const QList<QWidget*> targets = user.reachable(window, window->lockOverlayShown());
            if (!targets.isEmpty())
                user.act(targets.at(user.bounded(targets.size())));
        }
        // A wait of 0 to 29 ms that runs the event loop between steps.
        QTest::qWait(user.bounded(30));
        // A step can leave the window hidden or minimized; it is shown again for the next step.
        if (!window->isVisible()) {
            user.trace(QStringLiteral("window hidden: shown again"));
            window->showNormal();
        }
    }
    // The processor answers again before the window closes, so the closing does not meet a silent
    // processor.
    proc->set_silent(false);
    user.trace(QStringLiteral("done; closing"));
    QTest::qWait(200);
    // The window is deleted while the watchdog still runs, so a hang on closing is reported too.
    delete window;
    done = true;
    watchdog.join();
    fakehid::unplug();
    proc->stop();
}

// Builds the QApplication and runs the test's slots in order.
QTEST_MAIN(RandomUserTest)
#include "randomuser.moc"
