#include "writequeue.h"

#include "appdata.h"
#include "xdsp_product_v2.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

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

// The output's band writes waiting before its flattening switch at at go
// behind it, in their order.
void putBandsBehind(std::deque<DeviceWrite>& waiting, std::deque<DeviceWrite>::iterator at)
{
    const int output = std::get<EqSwitchWrite>(*at).output;
    auto isBandOfOutput = [output](const DeviceWrite& w) {
        const auto* band = std::get_if<BandWrite>(&w);
        return band && band->output == output;
    };
    std::stable_partition(waiting.begin(), at + 1, [&](const DeviceWrite& w) { return !isBandOfOutput(w); });
}

} // namespace

WriteTarget WriteTarget::of(const DeviceWrite& write)
{
    struct Of {
        WriteTarget operator()(const OutputStateWrite& w) const { return outputState(w.output); }
        WriteTarget operator()(const BandWrite& w) const { return band(w.output, w.band); }
        WriteTarget operator()(const CrossoverWrite& w) const { return crossover(w.output, w.highPass); }
        WriteTarget operator()(const EqSwitchWrite& w) const { return eqSwitch(w.output); }
        WriteTarget operator()(const MasterVolumeWrite&) const { return masterVolume(); }
    };
    return std::visit(Of{}, write);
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
    if (refused.contains(target))
        return;
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        if (WriteTarget::of(*it) == target) {
            *it = merged(*it, write);
            if (flatteningSwitch(*it))
                putBandsBehind(waiting, it);
            return;
        }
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
    for (const DeviceWrite& w : waiting) {
        if (WriteTarget::of(w) == target)
            return w;
    }
    if (inFlight && !inFlightTakenBack && WriteTarget::of(*inFlight) == target)
        return inFlight;
    return std::nullopt;
}

bool WriteQueue::flattening(int output) const
{
    auto flattens = [output](const DeviceWrite& w) {
        const EqSwitchWrite* eq = flatteningSwitch(w);
        return eq && eq->output == output;
    };
    return (inFlight && !inFlightTakenBack && flattens(*inFlight)) || std::any_of(waiting.begin(), waiting.end(), flattens);
}

std::optional<BandWrite> WriteQueue::heldBand(int output, int band) const
{
    BandWrite held{output, band};
    if (xdsp_audio_output_eq_get_bqf(output, band, &held.enable, &held.type, &held.freq, &held.q, &held.gain)
        != XDSP_OK)
        return std::nullopt;
    if (const auto w = latestOf<BandWrite>(WriteTarget::band(output, band))) {
        // A type the editor cannot name (-1) leaves the band's type as it is.
        const int type = w->type < 0 ? held.type : w->type;
        held = *w;
        held.type = type;
        return held;
    }
    QMutexLocker lock(&mutex);
    if (flattening(output)) {
        held.enable = 0;
        held.gain = 0.0f;
    }
    return held;
}

bool WriteQueue::heldEqOn(int output) const
{
    if (const auto w = latestOf<EqSwitchWrite>(WriteTarget::eqSwitch(output)))
        return w->on;
    int on = 0;
    return xdsp_audio_output_eq_get_enable(output, &on) == XDSP_OK && on != 0;
}

void WriteQueue::resume(const WriteTarget& target)
{
    QMutexLocker lock(&mutex);
    refused.removeAll(target);
    failed.erase(std::remove_if(failed.begin(), failed.end(),
                                [&](const DeviceWrite& w) { return WriteTarget::of(w) == target; }),
                 failed.end());
}

void WriteQueue::bindToLink(bool bound)
{
    QMutexLocker lock(&mutex);
    linkBound = bound;
}

QVector<DeviceWrite> WriteQueue::takeUnsent()
{
    QMutexLocker lock(&mutex);
    QVector<DeviceWrite> unsent = keptBack;
    keptBack.clear();
    if (inFlight && !inFlightTakenBack) {
        unsent.append(*inFlight);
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

void WriteQueue::sendNext()
{
    DeviceWrite write;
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
    }
    const int status = std::visit([](const auto& w) { return send(w); }, write);
    const WriteTarget target = WriteTarget::of(write);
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
        if (status != XDSP_OK) {
            failed.append(write);
            refused.append(target);
            waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                         [&](const DeviceWrite& w) { return WriteTarget::of(w) == target; }),
                          waiting.end());
        }
        if (waiting.empty())
            drained.wakeAll();
    }
    emit si_written(target, status);
}
