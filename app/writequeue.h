// The ordered queue of every write the window makes: a gesture or a click
// posts its edit and goes on at once; the worker thread sends the writes one
// after another, each waiting for the processor's reply, and reports every
// result back.
//
// A target (an output's gain, mute and phase-invert state; one band of an
// output; an output's high- or low-pass filter; an output's equaliser switch,
// mode or reset; an output's phase, delay or speaker role; the joint; a mixer
// cell; the sources; the master volume) takes a newer value in the place of
// its write still waiting, so the processor gets the value in flight and
// then the latest, never every step in between, and targets keep the order
// in which they were first posted: a switch-on posted before the band that
// needs it goes out first. A newer value never jumps over a waiting write it
// depends on (the equaliser switch, mode or reset of its output and its
// bands; an output's role and its filters; the joint and anything a partner
// follows, the partner's writes included): it then waits at the end, so the
// writes land in the order the user made them.
// A switch that flattens an output's bands takes the output's band writes
// still waiting before it behind it, since the flattening would undo them.
//
// A write the processor refuses (or does not answer) drops the value still
// waiting for its target, and the target takes no writes until the window has
// shown the processor's value again and calls resume(): a value sent behind
// the refusal would change the processor while the controls show the
// library's. The joint partner's write follows its output's write only when
// that one was accepted.
#ifndef TALVORINE_WRITEQUEUE_H
#define TALVORINE_WRITEQUEUE_H

#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QVector>
#include <QWaitCondition>

#include <deque>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// Gain, phase invert and mute of an output (xdsp_audio_output_gain_set).
// gainToPartner: a gain edit, which the joint partner follows with its own
// phase invert and mute; mute and phase-invert edits stay on the output.
struct OutputStateWrite {
    int output = 0;
    int invert = 0;
    float gain = 0.0f;
    int mute = 0;
    bool gainToPartner = false;

    auto fields() const { return std::tie(output, invert, gain, mute, gainToPartner); }
};

// One band of an output, and of its joint partner. qCorrection: the band's
// Q put on the step ladder when the band is shown, its other values as they
// were held; a flattening switch posted after it leaves it before itself
// (flattening keeps the Q).
struct BandWrite {
    int output = 0;
    int band = 0;
    int enable = 0;
    int type = 0;
    float freq = 0.0f;
    float q = 0.0f;
    float gain = 0.0f;
    bool qCorrection = false;

    auto fields() const { return std::tie(output, band, enable, type, freq, q, gain, qCorrection); }
};

// The high- or low-pass filter of an output, and of its joint partner.
struct CrossoverWrite {
    int output = 0;
    bool highPass = false;
    int enable = 0;
    int characteristic = 0;
    float freq = 0.0f;
    int slope = 0;

    auto fields() const { return std::tie(output, highPass, enable, characteristic, freq, slope); }
};

// An output's equaliser on or bypassed. flatten: the switch-on of a band
// edit on a bypassed output: the output's bands are flattened first (unless
// the library already holds them flat), and the joint partner is switched on
// the same way. A switch-off that takes the place of such a switch-on keeps
// the flattening (the window shows the bands flat from the switch-on on);
// while joined, the processor flattens and bypasses the partner with it.
struct EqSwitchWrite {
    int output = 0;
    bool on = false;
    bool flatten = false;

    auto fields() const { return std::tie(output, on, flatten); }
};

// The master volume and its mute.
struct MasterVolumeWrite {
    float gain = 0.0f;
    int mute = 0;

    auto fields() const { return std::tie(gain, mute); }
};

// The phase angle of an output, in degrees on the processor's steps.
struct PhaseWrite {
    int output = 0;
    float degrees = 0.0f;

    auto fields() const { return std::tie(output, degrees); }
};

// An output's equaliser mode (XDSP_EQ_PEQ or XDSP_EQ_GEQ).
struct EqModeWrite {
    int output = 0;
    int mode = 0;

    auto fields() const { return std::tie(output, mode); }
};

// Every band of an output back to its default; the equaliser is bypassed.
struct EqResetWrite {
    int output = 0;

    auto fields() const { return std::tie(output); }
};

// The speaker role (position and band) of an output; the processor gives the
// output the role's crossovers.
struct SpeakerRoleWrite {
    int output = 0;
    int position = 0;
    int band = 0;

    auto fields() const { return std::tie(output, position, band); }
};

// Every output's role cleared (clear) or back to the product's default, with
// the roles' crossovers.
struct OutputResetWrite {
    bool clear = false;

    auto fields() const { return std::tie(clear); }
};

// The output joint (XDSP_JOINT_OFF or a direction).
struct JointWrite {
    int joint = 0;

    auto fields() const { return std::tie(joint); }
};

// One output's settings copied to its joint partner.
struct JointCopyWrite {
    int from = 0;
    int to = 0;

    auto fields() const { return std::tie(from, to); }
};

// The main input source (mix false) or the mix source (mix true).
struct SourceWrite {
    bool mix = false;
    int source = 0;

    auto fields() const { return std::tie(mix, source); }
};

// The delay of one output, in seconds.
struct DelayWrite {
    int output = 0;
    float seconds = 0.0f;

    auto fields() const { return std::tie(output, seconds); }
};

// The delays of the outputs of one delay group, in seconds, in one request.
struct DelayGroupWrite {
    QVector<int> outputs;
    QVector<float> seconds;

    auto fields() const { return std::tie(outputs, seconds); }
};

// One cell of a source's mixing matrix.
struct MatrixWrite {
    int source = 0;
    int row = 0;
    int column = 0;
    int enable = 0;
    int level = 0;

    auto fields() const { return std::tie(source, row, column, enable, level); }
};

// A processor-wide setting of the Option menu and its dialogs: the input
// volume of a source, the main source's attenuation while the mix source
// plays, power saving (on and its time-out in seconds), the noise gate,
// dynamic bass, the source played at start-up, the start-up and shut-down
// delays (tenths of a second), the reverse-gear volume and voice
// enhancement. source: the input volume's source, 0 for the others.
struct SettingWrite {
    enum Setting {
        InputVolume,
        MainSourceAttenuation,
        PowerSave,
        NoiseGate,
        DynamicBass,
        DefaultSource,
        StartupDelay,
        ShutdownDelay,
        CarbackVolume,
        VoiceEnhance
    };
    int setting = InputVolume;
    int source = 0;
    int on = 0;
    int value = 0;

    auto fields() const { return std::tie(setting, source, on, value); }
};

using DeviceWrite = std::variant<OutputStateWrite, BandWrite, CrossoverWrite, EqSwitchWrite, MasterVolumeWrite,
                                 PhaseWrite, EqModeWrite, EqResetWrite, SpeakerRoleWrite, OutputResetWrite,
                                 JointWrite, JointCopyWrite, SourceWrite, DelayWrite, DelayGroupWrite, MatrixWrite,
                                 SettingWrite>;

// The library's setter of a setting, called on the caller's thread: the
// queue's send, and the write of a settings dialog used without the queue.
int sendSettingWrite(const SettingWrite& write);

template <class W, class Variant>
struct IsAlternativeOf;
template <class W, class... Alternatives>
struct IsAlternativeOf<W, std::variant<Alternatives...>> : std::disjunction<std::is_same<W, Alternatives>...> {
};

// Two writes of one kind are equal when every field is.
template <class W, std::enable_if_t<IsAlternativeOf<W, DeviceWrite>::value, int> = 0>
bool operator==(const W& a, const W& b)
{
    return a.fields() == b.fields();
}

// What a write changes on the processor; index is the band, 1 for the
// high-pass and 0 for the low-pass filter, 1 for the mix source and 0 for the
// main source, the mixer cell (source, row and column packed), the setting
// (its source in the upper bits), -1 otherwise.
// A joint copy's output is the output copied to.
struct WriteTarget {
    enum Kind {
        OutputState,
        Band,
        Crossover,
        EqSwitch,
        MasterVolume,
        Phase,
        EqMode,
        EqReset,
        SpeakerRole,
        OutputReset,
        Joint,
        JointCopy,
        Source,
        Delay,
        DelayGroup,
        Matrix,
        Setting
    };
    Kind kind = OutputState;
    int output = -1;
    int index = -1;

    static WriteTarget of(const DeviceWrite& write);
    static WriteTarget outputState(int output) { return {OutputState, output, -1}; }
    static WriteTarget band(int output, int band) { return {Band, output, band}; }
    static WriteTarget crossover(int output, bool highPass) { return {Crossover, output, highPass ? 1 : 0}; }
    static WriteTarget eqSwitch(int output) { return {EqSwitch, output, -1}; }
    static WriteTarget masterVolume() { return {MasterVolume, -1, -1}; }
    static WriteTarget phase(int output) { return {Phase, output, -1}; }
    static WriteTarget eqMode(int output) { return {EqMode, output, -1}; }
    static WriteTarget eqReset(int output) { return {EqReset, output, -1}; }
    static WriteTarget speakerRole(int output) { return {SpeakerRole, output, -1}; }
    static WriteTarget outputReset() { return {OutputReset, -1, -1}; }
    static WriteTarget joint() { return {Joint, -1, -1}; }
    static WriteTarget jointCopy(int to) { return {JointCopy, to, -1}; }
    static WriteTarget source(bool mix) { return {Source, -1, mix ? 1 : 0}; }
    static WriteTarget delay(int output) { return {Delay, output, -1}; }
    static WriteTarget delayGroup() { return {DelayGroup, -1, -1}; }
    static WriteTarget matrix(int source, int row, int column) { return {Matrix, -1, (source << 16) | (row << 8) | column}; }
    static WriteTarget setting(int setting, int source = 0) { return {Setting, -1, (source << 8) | setting}; }

    bool operator==(const WriteTarget& o) const
    {
        return kind == o.kind && output == o.output && index == o.index;
    }
    bool operator!=(const WriteTarget& o) const { return !(*this == o); }
};

Q_DECLARE_METATYPE(WriteTarget)

class WriteQueue : public QObject
{
    Q_OBJECT

public:
    explicit WriteQueue(QObject* parent = nullptr);
    ~WriteQueue() override;

    // The main window's queue while the window lives, for the windows it
    // opens (delays, mixer); none for a widget used on its own, which then
    // writes through the library itself.
    static WriteQueue* windowQueue();
    static void setWindowQueue(WriteQueue* queue);

    // Any thread. Queues the write at the end, or gives the write still
    // waiting for its target the new value in its place (a gain edit merged
    // into a mute edit keeps its partner write). Dropped while the target
    // waits for resume().
    void post(const DeviceWrite& write);

    // The value last posted for target that is waiting or being sent: what
    // the processor holds once the queue is through. None when there is no
    // such write: the library's copy is then what the processor holds. Edits
    // that go out only when they differ from the processor compare with this
    // first, since the library's copy lags while writes are on their way.
    std::optional<DeviceWrite> latest(const WriteTarget& target) const;
    template <class W>
    std::optional<W> latestOf(const WriteTarget& target) const
    {
        const std::optional<DeviceWrite> w = latest(target);
        if (w) {
            if (const W* v = std::get_if<W>(&*w))
                return *v;
        }
        return std::nullopt;
    }

    // The values of an output as the processor holds them once the queue is
    // through: the library's copy with the writes in flight and waiting
    // applied in their order. An output takes its own writes and, while the
    // joint is on at that point of the order (or is switched on by a write
    // before it), its partner's gain, filter and equaliser writes, as the
    // processor does; a joint switched on copies the leading output's gain,
    // filters, equaliser and bands over its partner.
    // The band: the last band value sent, disabled at 0 dB by a switch that
    // flattens the output or by a reset. None when the library cannot give
    // the band.
    std::optional<BandWrite> heldBand(int output, int band) const;
    // The output's equaliser on (true) or bypassed.
    bool heldEqOn(int output) const;
    // The output's equaliser mode.
    int heldEqMode(int output) const;
    // The output's high- or low-pass filter. None when the library cannot
    // give the filter.
    std::optional<CrossoverWrite> heldCrossover(int output, bool highPass) const;
    // The output's delay in seconds, the same way: its own writes and the
    // group writes that carry it. None when neither the library nor a write
    // on its way can give it.
    std::optional<float> heldDelay(int output) const;
    // The output's gain, phase invert and mute (a partner passes on its gain
    // only). None when the library cannot give them.
    std::optional<OutputStateWrite> heldOutputState(int output) const;
    // The joint: the last one posted, else the library's.
    int heldJoint() const;
    // The output's role (position and band): the last one posted, else the
    // library's. None when the library cannot give it.
    std::optional<SpeakerRoleWrite> heldRole(int output) const;

    // The window has shown the processor's value of a refused target again:
    // the target takes writes again.
    void resume(const WriteTarget& target);

    // Sends every write still waiting, in order, and returns when the last
    // reply is in (on the queue's own thread the writes are sent right here).
    void drain();
    // drain() for at most ms on another thread than the queue's: true when
    // nothing is left on its way.
    bool drainFor(int ms);
    bool idle() const;

    // A queue that requires a link refuses every write that comes to its
    // turn while it is not bound to one (status XDSP_ERR_NOT_CONNECTED,
    // nothing sent), a Q correction excepted. The main window's queue does.
    void requireLink(bool required);
    // While bound to a link, a write goes out only over that link: one that
    // comes to its turn after the link has gone is kept back unsent (the
    // library would otherwise put it into its model only, where the next
    // link overwrites it). Bound from a link's start to takeUnsent().
    void bindToLink(bool bound);
    // Takes back every write that has not reached the processor: the ones
    // kept back, the one in flight (its result is not reported: no
    // si_written, no refusal) and the ones still waiting, in the order they
    // were posted. Unbinds the queue from the link and lets every refused
    // target take writes again (failedWrite() still gives their values until
    // resume()). Any thread; never waits.
    QVector<DeviceWrite> takeUnsent();
    // What the user last set for a target whose write failed, until
    // resume(): the failed value, or a newer one dropped behind it.
    std::optional<DeviceWrite> failedWrite(const WriteTarget& target) const;
    // Whether write, as takeUnsent() or failedWrite() gave it, went out to
    // the processor and got no answer (it was in flight when it was taken
    // back, or the link's end or a time-out cut its wait short): the
    // processor may or may not have applied it. A newer value that waited
    // behind it never went out. Until the queue is bound to a link again.
    bool mayHaveLanded(const DeviceWrite& write) const;

signals:
    // After each write, on the queue's thread: 0, or the status of the
    // refused write (the partner's result is not looked at).
    void si_written(WriteTarget target, int status);
    // A band's Q correction was refused (or not answered): no write is held
    // back for it; the band's views show the processor's band again.
    void si_correctionRefused(WriteTarget target);

private:
    // One call per write queued: sends the oldest.
    void sendNext();
    // Under the mutex: the writes in flight and waiting, in the order they
    // go out.
    std::vector<DeviceWrite> pendingInOrder() const;
    // The same, taking the mutex.
    std::vector<DeviceWrite> pending() const;
    // Under the mutex: whether a write waiting at from or later must go out
    // before a newer write to target.
    bool dependsOnWaiting(const WriteTarget& target, std::size_t from) const;
    // Under the mutex: removes the writes waiting for the target of sent and
    // returns the value the user set last for it (sent when none waits).
    DeviceWrite takeLatestFor(const DeviceWrite& sent);

    mutable QMutex mutex;
    QWaitCondition drained;
    std::deque<DeviceWrite> waiting;
    std::optional<DeviceWrite> inFlight;
    QVector<WriteTarget> refused;  // until resume()
    QVector<DeviceWrite> failed;   // the refused writes' values, until resume()
    bool linkBound = false;
    bool linkRequired = false;
    bool inFlightTakenBack = false;
    QVector<DeviceWrite> keptBack;  // came to their turn after the link had gone
    QVector<DeviceWrite> unanswered;  // went out, no answer; see mayHaveLanded()
};

#endif // TALVORINE_WRITEQUEUE_H
