#include "writequeue.h"

#include "appdata.h"
#include "xdsp_product_v2.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace {

// The joint partner that follows output's writes, or -1 while the joint is
// off. Asked on the worker thread: the library's model only.
int jointPartner(int output)
{
    int joint = XDSP_JOINT_OFF;
    if (xdsp_output_joint_get(&joint) != XDSP_OK || joint == XDSP_JOINT_OFF)
        return -1;
    return AppData::partnerOutput(output);
}

// Every band of the output disabled at 0 dB: flattening would change nothing
// and would cost the switch-on one awaited request.
bool bandsStoredFlat(int output)
{
    for (int band = 0; band < AppData::eqBandCount(); ++band) {
        int enable = 0;
        float gain = 0.0f;
        if (xdsp_audio_output_eq_get_bqf(output, band, &enable, nullptr, nullptr, nullptr, &gain) != XDSP_OK
            || enable != 0 || gain != 0.0f)
            return false;
    }
    return true;
}

int send(const OutputStateWrite& w)
{
    const int status = xdsp_audio_output_gain_set(w.output, w.invert, w.gain, w.mute);
    if (status != XDSP_OK || !w.gainToPartner)
        return status;
    const int partner = jointPartner(w.output);
    if (partner != -1) {
        int invert = 0;
        int mute = 0;
        float old = 0.0f;
        xdsp_audio_output_gain_get(partner, &invert, &old, &mute);
        xdsp_audio_output_gain_set(partner, invert, w.gain, mute);
    }
    return status;
}

int send(const BandWrite& w)
{
    const int status = xdsp_audio_output_eq_set_bqf(w.output, w.band, w.enable, w.type, w.freq, w.q, w.gain);
    if (status != XDSP_OK)
        return status;
    const int partner = jointPartner(w.output);
    if (partner != -1)
        xdsp_audio_output_eq_set_bqf(partner, w.band, w.enable, w.type, w.freq, w.q, w.gain);
    return status;
}

int send(const CrossoverWrite& w)
{
    auto set = w.highPass ? &xdsp_audio_output_hpf_set : &xdsp_audio_output_lpf_set;
    const int status = set(w.output, w.enable, w.characteristic, w.freq, w.slope);
    if (status != XDSP_OK)
        return status;
    const int partner = jointPartner(w.output);
    if (partner != -1)
        set(partner, w.enable, w.characteristic, w.freq, w.slope);
    return status;
}

int send(const EqSwitchWrite& w)
{
    auto flattenAndSwitch = [](int output, bool flatten, bool on) {
        if (flatten && !bandsStoredFlat(output)) {
            const int status = xdsp_audio_output_eq_recovery(output);
            if (status != XDSP_OK)
                return status;
        }
        return xdsp_audio_output_eq_set_enable(output, on ? 1 : 0);
    };
    const int status = flattenAndSwitch(w.output, w.flatten, w.on);
    if (status != XDSP_OK || !w.on || !w.flatten)
        return status;
    const int partner = jointPartner(w.output);
    if (partner != -1)
        flattenAndSwitch(partner, true, true);
    return status;
}

int send(const MasterVolumeWrite& w)
{
    return xdsp_dev_sys_set_main_volume(w.gain, w.mute);
}

int send(const PhaseWrite& w)
{
    return xdsp_audio_output_phase_set(w.output, w.degrees);
}

int send(const EqModeWrite& w)
{
    return xdsp_audio_output_eq_set_type(w.output, w.mode);
}

int send(const EqResetWrite& w)
{
    return xdsp_audio_output_eq_reset(w.output);
}

int send(const SpeakerRoleWrite& w)
{
    return xdsp_audio_output_speaker_set(w.output, w.position, w.band);
}

int send(const OutputResetWrite& w)
{
    return w.clear ? xdsp_audio_output_speaker_clear() : xdsp_audio_output_speaker_reset();
}

int send(const JointWrite& w)
{
    return xdsp_output_joint_set(w.joint);
}

int send(const JointCopyWrite& w)
{
    return xdsp_output_joint_copy(w.from, w.to);
}

int send(const SourceWrite& w)
{
    return w.mix ? xdsp_dev_sys_set_mix_source(w.source) : xdsp_dev_sys_set_input_source(w.source);
}

int send(const DelayWrite& w)
{
    return xdsp_audio_output_delay_set(w.output, w.seconds);
}

int send(const DelayGroupWrite& w)
{
    int noOutput = 0;
    float noSeconds = 0.0f;
    const int count = std::min(w.outputs.size(), w.seconds.size());
    return xdsp_audio_output_delayGroup_set(count ? w.outputs.constData() : &noOutput,
                                            count ? w.seconds.constData() : &noSeconds, count);
}

int send(const MatrixWrite& w)
{
    return xdsp_set_matrix(w.source, w.row, w.column, w.enable, w.level);
}

int send(const SettingWrite& w)
{
    return sendSettingWrite(w);
}

// Targets whose writes depend on each other's order.
enum class Family {
    Own,      // only on writes to the same target
    Gain,     // an output's gain, mute and phase invert: every write of them
              // carries the gain, which the processor gives the partner too
    Eq,       // an output's bands, equaliser switch, mode and reset
    Xover,    // an output's filters
    Delays,   // the delays and delay groups
    Sources,  // the main and mix source
    Roles,    // roles, output reset and the joint: what every output's filters
              // are and whom its writes follow
};

Family familyOf(WriteTarget::Kind kind)
{
    switch (kind) {
    case WriteTarget::OutputState:
        return Family::Gain;
    case WriteTarget::Band:
    case WriteTarget::EqSwitch:
    case WriteTarget::EqMode:
    case WriteTarget::EqReset:
        return Family::Eq;
    case WriteTarget::Crossover:
        return Family::Xover;
    case WriteTarget::Delay:
    case WriteTarget::DelayGroup:
        return Family::Delays;
    case WriteTarget::Source:
        return Family::Sources;
    case WriteTarget::SpeakerRole:
    case WriteTarget::OutputReset:
    case WriteTarget::Joint:
    case WriteTarget::JointCopy:
        return Family::Roles;
    default:
        return Family::Own;
    }
}

bool outputWrite(WriteTarget::Kind kind)
{
    return kind != WriteTarget::MasterVolume && kind != WriteTarget::Source && kind != WriteTarget::Matrix
           && kind != WriteTarget::Setting;
}

// Whether b, waiting, must go out before a newer write to a. While joined
// (or about to be), outputs count as one with their partner.
bool dependent(const WriteTarget& a, const WriteTarget& b, bool joined)
{
    const Family fa = familyOf(a.kind);
    const Family fb = familyOf(b.kind);
    if (fa == Family::Roles || fb == Family::Roles)
        return outputWrite(a.kind) && outputWrite(b.kind);
    if (fa != fb || fa == Family::Own)
        return false;
    if (fa == Family::Delays || fa == Family::Sources)
        return true;
    return a.output == b.output || (joined && AppData::partnerOutput(a.output) == b.output);
}

// The output's band writes waiting before its flattening switch at at go
// behind it, in their order; bands before a reset or mode switch of the
// output (or a role change) stay where they are.
void putBandsBehind(std::deque<DeviceWrite>& waiting, std::deque<DeviceWrite>::iterator at)
{
    const int output = std::get<EqSwitchWrite>(*at).output;
    auto from = waiting.begin();
    for (auto it = waiting.begin(); it != at; ++it) {
        const WriteTarget t = WriteTarget::of(*it);
        if (((t.kind == WriteTarget::EqReset || t.kind == WriteTarget::EqMode) && t.output == output)
            || familyOf(t.kind) == Family::Roles)
            from = it + 1;
    }
    auto isBandOfOutput = [output](const DeviceWrite& w) {
        const auto* band = std::get_if<BandWrite>(&w);
        return band && band->output == output && !band->qCorrection;
    };
    std::stable_partition(from, at + 1, [&](const DeviceWrite& w) { return !isBandOfOutput(w); });
}

// The value of next for a target whose write prev still waits.
DeviceWrite merged(const DeviceWrite& prev, const DeviceWrite& next)
{
    DeviceWrite result = next;
    const auto* before = std::get_if<OutputStateWrite>(&prev);
    if (auto* state = std::get_if<OutputStateWrite>(&result); state && before)
        state->gainToPartner = state->gainToPartner || before->gainToPartner;
    const auto* switchBefore = std::get_if<EqSwitchWrite>(&prev);
    if (auto* eq = std::get_if<EqSwitchWrite>(&result); eq && switchBefore)
        eq->flatten = eq->flatten || switchBefore->flatten;
    return result;
}

const EqSwitchWrite* flatteningSwitch(const DeviceWrite& w)
{
    const auto* eq = std::get_if<EqSwitchWrite>(&w);
    return eq && eq->flatten ? eq : nullptr;
}

} // namespace

int sendSettingWrite(const SettingWrite& w)
{
    switch (w.setting) {
    case SettingWrite::InputVolume:
        return xdsp_dev_sys_set_inupt_volume(w.source, w.value);
    case SettingWrite::MainSourceAttenuation:
        return xdsp_dev_sys_set_mainSource_attenuation(w.value);
    case SettingWrite::PowerSave:
        return xdsp_dev_sys_set_powersave(w.on, w.value);
    case SettingWrite::NoiseGate:
        return xdsp_dev_sys_set_noisegate(w.value);
    case SettingWrite::DynamicBass:
        return xdsp_dev_sys_set_dynamicBass(w.value);
    case SettingWrite::DefaultSource:
        return xdsp_dev_sys_set_default_source(w.value);
    case SettingWrite::StartupDelay:
        return xdsp_dev_sys_set_startup_delay(1, w.value);
    case SettingWrite::ShutdownDelay:
        return xdsp_dev_sys_set_shutdown_delay(1, w.value);
    case SettingWrite::CarbackVolume:
        return xdsp_carback_set(0, w.value);
    case SettingWrite::VoiceEnhance:
        return xdsp_voiceEnhance_set(w.value);
    default:
        return XDSP_ERR_RANGE;
    }
}

WriteTarget WriteTarget::of(const DeviceWrite& write)
{
    struct Of {
        WriteTarget operator()(const OutputStateWrite& w) const { return outputState(w.output); }
        WriteTarget operator()(const BandWrite& w) const { return band(w.output, w.band); }
        WriteTarget operator()(const CrossoverWrite& w) const { return crossover(w.output, w.highPass); }
        WriteTarget operator()(const EqSwitchWrite& w) const { return eqSwitch(w.output); }
        WriteTarget operator()(const MasterVolumeWrite&) const { return masterVolume(); }
        WriteTarget operator()(const PhaseWrite& w) const { return phase(w.output); }
        WriteTarget operator()(const EqModeWrite& w) const { return eqMode(w.output); }
        WriteTarget operator()(const EqResetWrite& w) const { return eqReset(w.output); }
        WriteTarget operator()(const SpeakerRoleWrite& w) const { return speakerRole(w.output); }
        WriteTarget operator()(const OutputResetWrite&) const { return outputReset(); }
        WriteTarget operator()(const JointWrite&) const { return joint(); }
        WriteTarget operator()(const JointCopyWrite& w) const { return jointCopy(w.to); }
        WriteTarget operator()(const SourceWrite& w) const { return source(w.mix); }
        WriteTarget operator()(const DelayWrite& w) const { return delay(w.output); }
        WriteTarget operator()(const DelayGroupWrite&) const { return delayGroup(); }
        WriteTarget operator()(const MatrixWrite& w) const { return matrix(w.source, w.row, w.column); }
        WriteTarget operator()(const SettingWrite& w) const { return setting(w.setting, w.source); }
    };
    return std::visit(Of{}, write);
}

namespace {
std::atomic<WriteQueue*> theWindowQueue{nullptr};
}

WriteQueue* WriteQueue::windowQueue()
{
    return theWindowQueue.load();
}

void WriteQueue::setWindowQueue(WriteQueue* queue)
{
    theWindowQueue.store(queue);
}

WriteQueue::WriteQueue(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<WriteTarget>("WriteTarget");
}

WriteQueue::~WriteQueue() = default;

void WriteQueue::post(const DeviceWrite& write)
{
    const WriteTarget target = WriteTarget::of(write);
    QMutexLocker lock(&mutex);
    if (refused.contains(target)) {
        // Not sent; if the link is what failed, this is the value the user
        // is told was not sent.
        for (DeviceWrite& f : failed) {
            if (WriteTarget::of(f) == target)
                f = merged(f, write);
        }
        return;
    }
    for (std::size_t i = waiting.size(); i-- > 0;) {
        if (WriteTarget::of(waiting[i]) != target)
            continue;
        // A write it depends on posted since: the new value waits behind it.
        if (dependsOnWaiting(target, i + 1))
            break;
        const auto it = waiting.begin() + std::ptrdiff_t(i);
        *it = merged(*it, write);
        if (flatteningSwitch(*it))
            putBandsBehind(waiting, it);
        return;
    }
    waiting.push_back(write);
    if (flatteningSwitch(write))
        putBandsBehind(waiting, waiting.end() - 1);
    // One call per queued write, so the writes take their turns among the
    // worker's other requests in the order in which they were posted.
    QMetaObject::invokeMethod(this, &WriteQueue::sendNext, Qt::QueuedConnection);
}

std::optional<DeviceWrite> WriteQueue::latest(const WriteTarget& target) const
{
    QMutexLocker lock(&mutex);
    for (auto it = waiting.rbegin(); it != waiting.rend(); ++it) {
        if (WriteTarget::of(*it) == target)
            return *it;
    }
    if (inFlight && !inFlightTakenBack && WriteTarget::of(*inFlight) == target)
        return inFlight;
    return std::nullopt;
}

bool WriteQueue::dependsOnWaiting(const WriteTarget& target, std::size_t from) const
{
    if (from >= waiting.size())
        return false;
    int joint = XDSP_JOINT_OFF;
    xdsp_output_joint_get(&joint);
    bool joined = joint != XDSP_JOINT_OFF
                  || (inFlight && std::holds_alternative<JointWrite>(*inFlight))
                  || std::any_of(waiting.begin(), waiting.end(),
                                 [](const DeviceWrite& w) { return std::holds_alternative<JointWrite>(w); });
    for (std::size_t i = from; i < waiting.size(); ++i) {
        if (dependent(target, WriteTarget::of(waiting[i]), joined))
            return true;
    }
    return false;
}

std::vector<DeviceWrite> WriteQueue::pendingInOrder() const
{
    std::vector<DeviceWrite> all;
    all.reserve(waiting.size() + 1);
    if (inFlight && !inFlightTakenBack)
        all.push_back(*inFlight);
    all.insert(all.end(), waiting.begin(), waiting.end());
    return all;
}

std::vector<DeviceWrite> WriteQueue::pending() const
{
    QMutexLocker lock(&mutex);
    return pendingInOrder();
}

namespace {

int libraryJoint()
{
    int joint = XDSP_JOINT_OFF;
    xdsp_output_joint_get(&joint);
    return joint;
}

// Whether switching the joint on copies the partner over output: the
// partner leads.
bool copiedOver(int output, int joint)
{
    if (joint != XDSP_JOINT_LEFT_TO_RIGHT && joint != XDSP_JOINT_RIGHT_TO_LEFT)
        return false;
    int position = 0;
    int band = 0;
    if (xdsp_audio_output_speaker_get(output, &position, &band) != XDSP_OK)
        return false;
    return !AppData::leadsJoint(position, joint);
}

// Writes that the processor (and the library's model) apply to the partner
// as well while the joint is on: the gain, the filters and the equaliser.
bool reachesPartner(const DeviceWrite& w)
{
    return std::holds_alternative<OutputStateWrite>(w) || std::holds_alternative<BandWrite>(w)
           || std::holds_alternative<CrossoverWrite>(w) || std::holds_alternative<EqSwitchWrite>(w)
           || std::holds_alternative<EqModeWrite>(w) || std::holds_alternative<EqResetWrite>(w);
}

// One value of an output as the processor holds it once the writes on their
// way are through: the library's copy (read) with the writes replayed in
// their order. A write reaches the output when it is the output's own, or
// its partner's while the joint is on at that point of the order; a joint
// switched on copies the leading output over its partner. apply(value, write,
// own) takes a write that reaches the value's output (own: not by way of the
// partner); copy(to, from) takes what a joint copy carries.
template <class Value, class Read, class Apply, class Copy>
std::optional<Value> replay(const std::vector<DeviceWrite>& pending, int output, Read read, Apply apply, Copy copy)
{
    std::optional<Value> own = read(output);
    if (!own || pending.empty())
        return own;
    const int partner = AppData::partnerOutput(output);
    std::optional<Value> other;
    if (partner >= 0)
        other = read(partner);
    int joint = libraryJoint();
    for (const DeviceWrite& w : pending) {
        if (const auto* j = std::get_if<JointWrite>(&w)) {
            joint = j->joint;
            if (other && copiedOver(output, joint))
                copy(*own, *other);
            else if (other && copiedOver(partner, joint))
                copy(*other, *own);
            continue;
        }
        const int written = WriteTarget::of(w).output;
        const bool joined = joint != XDSP_JOINT_OFF && partner >= 0 && reachesPartner(w);
        if (written == output) {
            apply(*own, w, true);
            if (joined && other)
                apply(*other, w, false);
        } else if (partner >= 0 && written == partner) {
            if (other)
                apply(*other, w, true);
            if (joined)
                apply(*own, w, false);
        }
    }
    return own;
}

} // namespace

std::optional<BandWrite> WriteQueue::heldBand(int output, int band) const
{
    // The writes first: one that lands in between is then in both, and
    // replaying it again changes nothing.
    const std::vector<DeviceWrite> writes = pending();
    auto read = [band](int o) -> std::optional<BandWrite> {
        BandWrite b{o, band};
        if (xdsp_audio_output_eq_get_bqf(o, band, &b.enable, &b.type, &b.freq, &b.q, &b.gain) != XDSP_OK)
            return std::nullopt;
        return b;
    };
    auto apply = [band](BandWrite& held, const DeviceWrite& w, bool) {
        if (const auto* b = std::get_if<BandWrite>(&w)) {
            if (b->band != band)
                return;
            // A type the editor cannot name (-1) leaves the band's type as it is.
            const int type = b->type < 0 ? held.type : b->type;
            held = BandWrite{held.output, band, b->enable, type, b->freq, b->q, b->gain};
        } else if (const auto* eq = std::get_if<EqSwitchWrite>(&w)) {
            if (eq->flatten) {
                held.enable = 0;
                held.gain = 0.0f;
            }
        } else if (std::holds_alternative<EqResetWrite>(w)) {
            held.enable = 0;
            held.type = XDSP_BQF_PEAK;
            held.gain = 0.0f;
        }
    };
    auto copy = [](BandWrite& to, const BandWrite& from) {
        const int output = to.output;
        to = from;
        to.output = output;
    };
    return replay<BandWrite>(writes, output, read, apply, copy);
}

bool WriteQueue::heldEqOn(int output) const
{
    const std::vector<DeviceWrite> writes = pending();
    auto read = [](int o) -> std::optional<bool> {
        int on = 0;
        return xdsp_audio_output_eq_get_enable(o, &on) == XDSP_OK && on != 0;
    };
    auto apply = [](bool& on, const DeviceWrite& w, bool) {
        if (const auto* eq = std::get_if<EqSwitchWrite>(&w))
            on = eq->on;
        else if (std::holds_alternative<EqResetWrite>(w))
            on = false;
    };
    auto copy = [](bool& to, bool from) { to = from; };
    return replay<bool>(writes, output, read, apply, copy).value_or(false);
}

int WriteQueue::heldEqMode(int output) const
{
    const std::vector<DeviceWrite> writes = pending();
    auto read = [](int o) -> std::optional<int> {
        int mode = XDSP_EQ_PEQ;
        xdsp_audio_output_eq_get_type(o, &mode);
        return mode;
    };
    auto apply = [](int& mode, const DeviceWrite& w, bool) {
        if (const auto* m = std::get_if<EqModeWrite>(&w))
            mode = m->mode;
    };
    auto copy = [](int& to, int from) { to = from; };
    return *replay<int>(writes, output, read, apply, copy);
}

std::optional<CrossoverWrite> WriteQueue::heldCrossover(int output, bool highPass) const
{
    const std::vector<DeviceWrite> writes = pending();
    auto read = [highPass](int o) -> std::optional<CrossoverWrite> {
        CrossoverWrite x{o, highPass};
        auto get = highPass ? &xdsp_audio_output_hpf_get : &xdsp_audio_output_lpf_get;
        if (get(o, &x.enable, &x.characteristic, &x.freq, &x.slope) != XDSP_OK)
            return std::nullopt;
        return x;
    };
    auto apply = [highPass](CrossoverWrite& held, const DeviceWrite& w, bool) {
        const auto* x = std::get_if<CrossoverWrite>(&w);
        if (x && x->highPass == highPass) {
            const int output = held.output;
            held = *x;
            held.output = output;
        }
    };
    auto copy = [](CrossoverWrite& to, const CrossoverWrite& from) {
        const int output = to.output;
        to = from;
        to.output = output;
    };
    return replay<CrossoverWrite>(writes, output, read, apply, copy);
}

std::optional<OutputStateWrite> WriteQueue::heldOutputState(int output) const
{
    const std::vector<DeviceWrite> writes = pending();
    auto read = [](int o) -> std::optional<OutputStateWrite> {
        OutputStateWrite s{o};
        if (xdsp_audio_output_gain_get(o, &s.invert, &s.gain, &s.mute) != XDSP_OK)
            return std::nullopt;
        return s;
    };
    // The partner takes the gain only: mute and phase invert stay on their
    // output, and so they do in a joint copy.
    auto apply = [](OutputStateWrite& held, const DeviceWrite& w, bool own) {
        if (const auto* s = std::get_if<OutputStateWrite>(&w)) {
            held.gain = s->gain;
            if (own) {
                held.invert = s->invert;
                held.mute = s->mute;
            }
        }
    };
    auto copy = [](OutputStateWrite& to, const OutputStateWrite& from) { to.gain = from.gain; };
    return replay<OutputStateWrite>(writes, output, read, apply, copy);
}

int WriteQueue::heldJoint() const
{
    if (const auto w = latestOf<JointWrite>(WriteTarget::joint()))
        return w->joint;
    return libraryJoint();
}

std::optional<SpeakerRoleWrite> WriteQueue::heldRole(int output) const
{
    if (const auto w = latestOf<SpeakerRoleWrite>(WriteTarget::speakerRole(output)))
        return w;
    SpeakerRoleWrite role{output, 0, 0};
    if (xdsp_audio_output_speaker_get(output, &role.position, &role.band) != XDSP_OK)
        return std::nullopt;
    return role;
}

std::optional<float> WriteQueue::heldDelay(int output) const
{
    // The writes first, as for the other held values.
    const std::vector<DeviceWrite> writes = pending();
    std::optional<float> held;
    float seconds = 0.0f;
    if (xdsp_audio_output_delay_get(output, &seconds) == XDSP_OK)
        held = seconds;
    for (const DeviceWrite& w : writes) {
        if (const auto* d = std::get_if<DelayWrite>(&w)) {
            if (d->output == output)
                held = d->seconds;
        } else if (const auto* g = std::get_if<DelayGroupWrite>(&w)) {
            const int at = g->outputs.indexOf(output);
            if (at >= 0 && at < g->seconds.size())
                held = g->seconds.at(at);
        }
    }
    return held;
}

void WriteQueue::resume(const WriteTarget& target)
{
    QMutexLocker lock(&mutex);
    refused.removeAll(target);
    failed.erase(std::remove_if(failed.begin(), failed.end(),
                                [&](const DeviceWrite& w) { return WriteTarget::of(w) == target; }),
                 failed.end());
}

void WriteQueue::requireLink(bool required)
{
    QMutexLocker lock(&mutex);
    linkRequired = required;
}

void WriteQueue::bindToLink(bool bound)
{
    QMutexLocker lock(&mutex);
    linkBound = bound;
    if (bound)
        unanswered.clear();
}

QVector<DeviceWrite> WriteQueue::takeUnsent()
{
    QMutexLocker lock(&mutex);
    QVector<DeviceWrite> unsent = keptBack;
    keptBack.clear();
    if (inFlight && !inFlightTakenBack) {
        unsent.append(*inFlight);
        unanswered.append(*inFlight);
        inFlightTakenBack = true;
    }
    for (const DeviceWrite& w : waiting)
        unsent.append(w);
    waiting.clear();
    linkBound = false;
    refused.clear();
    drained.wakeAll();
    return unsent;
}

bool WriteQueue::mayHaveLanded(const DeviceWrite& write) const
{
    QMutexLocker lock(&mutex);
    return unanswered.contains(write);
}

std::optional<DeviceWrite> WriteQueue::failedWrite(const WriteTarget& target) const
{
    QMutexLocker lock(&mutex);
    for (const DeviceWrite& w : failed) {
        if (WriteTarget::of(w) == target)
            return w;
    }
    return std::nullopt;
}

bool WriteQueue::idle() const
{
    QMutexLocker lock(&mutex);
    return waiting.empty() && !inFlight;
}

void WriteQueue::drain()
{
    if (QThread::currentThread() == thread()) {
        while (!idle())
            sendNext();
        return;
    }
    QMutexLocker lock(&mutex);
    while (!waiting.empty() || (inFlight && !inFlightTakenBack))
        drained.wait(&mutex);
}

bool WriteQueue::drainFor(int ms)
{
    QDeadlineTimer deadline(ms);
    QMutexLocker lock(&mutex);
    while (!waiting.empty() || (inFlight && !inFlightTakenBack)) {
        if (!drained.wait(&mutex, deadline))
            break;
    }
    return waiting.empty() && (!inFlight || inFlightTakenBack);
}

DeviceWrite WriteQueue::takeLatestFor(const DeviceWrite& sent)
{
    const WriteTarget target = WriteTarget::of(sent);
    DeviceWrite last = sent;
    for (const DeviceWrite& w : waiting) {
        if (WriteTarget::of(w) == target)
            last = w;
    }
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [&](const DeviceWrite& w) { return WriteTarget::of(w) == target; }),
                  waiting.end());
    return last;
}

void WriteQueue::sendNext()
{
    DeviceWrite write;
    bool unlinked = false;
    {
        QMutexLocker lock(&mutex);
        // A write dropped after a refusal, or sent by drain(), leaves its
        // call nothing to do.
        if (waiting.empty())
            return;
        write = waiting.front();
        waiting.pop_front();
        if (linkBound && xdsp_check_connecting() == 0) {
            keptBack.append(write);
            if (waiting.empty())
                drained.wakeAll();
            return;
        }
        inFlight = write;
        inFlightTakenBack = false;
        unlinked = linkRequired && !linkBound;
    }
    const WriteTarget target = WriteTarget::of(write);
    const auto* band = std::get_if<BandWrite>(&write);
    // Without a link the library would take an edit into its model only,
    // where the next link's read overwrites it: the edit is refused unsent.
    // A Q correction is not the user's: the model may take it.
    unlinked = unlinked && !(band && band->qCorrection);
    const int status =
        unlinked ? int(XDSP_ERR_NOT_CONNECTED) : std::visit([](const auto& w) { return send(w); }, write);
    if (status != XDSP_OK && band && band->qCorrection) {
        // Not the user's edit: the band keeps its Q, and edits of it go on.
        {
            QMutexLocker lock(&mutex);
            inFlight.reset();
            if (waiting.empty())
                drained.wakeAll();
        }
        emit si_correctionRefused(target);
        return;
    }
    {
        QMutexLocker lock(&mutex);
        inFlight.reset();
        if (inFlightTakenBack) {
            // Already told as not sent; whatever became of it, the next link
            // reads what the processor holds.
            inFlightTakenBack = false;
            if (waiting.empty())
                drained.wakeAll();
            return;
        }
        if (status == XDSP_ERR_TIMEOUT && linkBound && xdsp_check_connecting() == 0) {
            // The link went while the write was on its way (its loss ends
            // the wait at once): kept back in its turn, with the value set
            // last, like the writes that come to their turn after it.
            keptBack.append(takeLatestFor(write));
            if (keptBack.last() == write)
                unanswered.append(write);
            if (waiting.empty())
                drained.wakeAll();
            return;
        }
        if (status != XDSP_OK) {
            // The value waiting behind the failed write is dropped with it:
            // the one the user set last, and never sent.
            failed.append(takeLatestFor(write));
            if (status == XDSP_ERR_TIMEOUT && failed.last() == write)
                unanswered.append(write);
            refused.append(target);
        }
        if (waiting.empty())
            drained.wakeAll();
    }
    emit si_written(target, status);
}
