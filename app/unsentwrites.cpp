/*
 * Turns the writes taken back from the write queue, plus the titles of windows a lost link closed,
 * into one message for the user. unsentMessage first folds the writes to one per target, then
 * describes each through unsentWriteText, which visits the DeviceWrite variant with Describe. When
 * a held value is given, from libraryHeldValue or the caller's HeldValue, the writes that carry
 * several settings name only the settings that differ from it. The lines are split into writes
 * that may have landed and writes not sent, and the message ends with the closed windows.
 */
#include "unsentwrites.h"

#include "appdata.h"
#include "xdsp_product_v2.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The translation context of these texts.
class UnsentWrites
{
    Q_DECLARE_TR_FUNCTIONS(UnsentWrites)
};

// Decibels as the controls show them, with a true minus sign.
QString decibels(float value)
{
    // One decimal can round a small negative value to "-0.0" (for example −0.04), which is shown
    // as "0.0". Any other minus becomes U+2212, so −5 reads "−5.0".
    const QString text = QString::number(double(value), 'f', 1);
    if (text == QLatin1String("-0.0"))
        return QStringLiteral("0.0");
    return QString(text).replace(QLatin1Char('-'), QChar(0x2212));
}

// The settings of a write that carries several at once, after its subject:
// "Output 1 gain −5.0 dB, muted".
QString withSettings(const QString& subject, const QStringList& settings)
{
    // The subject still holds its next free placeholder. For "输出%1 %2" after .arg(1) that is "输出1
    // %2", so this arg fills %2 with the settings, joined by a full-width comma.
    return subject.arg(settings.join(UnsentWrites::tr("，")));
}

// No fallback: a new kind of write does not compile until it has its text.
// held: what the processor holds of the write's target, when known.
struct Describe {
    // A reference: a Describe must not outlive the optional it was built from. unsentWriteText
    // uses it only inside std::visit.
    const std::optional<DeviceWrite>& held;

    template <class W>
    const W* heldOf() const
    {
        // Null both when nothing is held and when the held value is a different kind of write than
        // W.
        return held ? std::get_if<W>(&*held) : nullptr;
    }

    // An output's gain, mute and phase invert: without held, the gain and
    // whichever of mute and invert are on; with it, what differs from it.
    QString operator()(const OutputStateWrite& w) const
    {
        const OutputStateWrite* h = heldOf<OutputStateWrite>();
        QStringList settings;
        // Gains are compared in tenths of a dB, as they are shown. A held −5.02 and a written
        // −4.98 both round to −50, so the gain is not named.
        if (!h || qRound(h->gain * 10.0f) != qRound(w.gain * 10.0f))
            settings << UnsentWrites::tr("增益 %1 dB").arg(decibels(w.gain));
        // Without a held value, mute is named only when on. With one, it is named whenever it
        // differs, so an unmute is named too.
        if (h ? h->mute != w.mute : w.mute != 0)
            settings << (w.mute ? UnsentWrites::tr("静音") : UnsentWrites::tr("取消静音"));
        if (h ? h->invert != w.invert : w.invert != 0)
            settings << (w.invert ? UnsentWrites::tr("反相") : UnsentWrites::tr("正相"));
        // Every setting matches what is held, so the write would change nothing and unsentMessage
        // drops it.
        if (settings.isEmpty())
            return QString();
        return withSettings(UnsentWrites::tr("输出%1 %2").arg(w.output + 1), settings);
    }
    QString operator()(const BandWrite& w) const
    {
        return UnsentWrites::tr("输出%1 第%2段均衡 %3 Hz，Q %4，%5 dB")
            .arg(w.output + 1)
            .arg(w.band + 1)
            .arg(qRound(w.freq))
            .arg(double(w.q), 0, 'f', 3)
            .arg(decibels(w.gain));
    }
    QString operator()(const CrossoverWrite& w) const
    {
        if (!w.enable)
            return w.highPass ? UnsentWrites::tr("输出%1 高通 关").arg(w.output + 1) : UnsentWrites::tr("输出%1 低通 关").arg(w.output + 1);
        // The slope index counts steps of 6 dB/Oct from 6: index 3 gives 6 × 4 = 24 dB/Oct.
        return (w.highPass ? UnsentWrites::tr("输出%1 高通 %2 Hz，%3，%4dB/Oct") : UnsentWrites::tr("输出%1 低通 %2 Hz，%3，%4dB/Oct"))
            .arg(w.output + 1)
            .arg(qRound(w.freq))
            .arg(characteristicName(w.characteristic))
            .arg(6 * (w.slope + 1));
    }
    // The filter families of XDSP_XOVER_CHAR, as the crossover's type list
    // names them.
    static QString characteristicName(int characteristic)
    {
        switch (characteristic) {
        case 0:
            return UnsentWrites::tr("巴特沃斯");
        case 1:
            return UnsentWrites::tr("贝塞尔");
        case 2:
            return UnsentWrites::tr("宁克-锐");
        case 3:
            return UnsentWrites::tr("线性相位");
        default:
            // A family outside the four known ones is shown by its number.
            return QString::number(characteristic);
        }
    }
    QString operator()(const EqSwitchWrite& w) const
    {
        return w.on ? UnsentWrites::tr("输出%1 均衡开").arg(w.output + 1) : UnsentWrites::tr("输出%1 均衡旁通").arg(w.output + 1);
    }
    QString operator()(const MasterVolumeWrite& w) const
    {
        const MasterVolumeWrite* h = heldOf<MasterVolumeWrite>();
        QStringList settings;
        if (!h || qRound(h->gain * 10.0f) != qRound(w.gain * 10.0f))
            settings << QStringLiteral("%1 dB").arg(decibels(w.gain));
        if (h ? h->mute != w.mute : w.mute != 0)
            settings << (w.mute ? UnsentWrites::tr("静音") : UnsentWrites::tr("取消静音"));
        if (settings.isEmpty())
            return QString();
        return withSettings(UnsentWrites::tr("总音量 %1"), settings);
    }
    QString operator()(const PhaseWrite& w) const
    {
        return UnsentWrites::tr("输出%1 相位 %2°").arg(w.output + 1).arg(double(w.degrees));
    }
    QString operator()(const EqModeWrite& w) const
    {
        return UnsentWrites::tr("输出%1 均衡模式 %2")
            .arg(w.output + 1)
            .arg(w.mode == XDSP_EQ_GEQ ? QStringLiteral("GEQ") : QStringLiteral("PEQ"));
    }
    QString operator()(const EqResetWrite& w) const
    {
        return UnsentWrites::tr("输出%1 均衡复位").arg(w.output + 1);
    }
    QString operator()(const SpeakerRoleWrite& w) const
    {
        return UnsentWrites::tr("输出%1 扬声器 %2").arg(w.output + 1).arg(AppData::speakerName(w.position, w.band));
    }
    QString operator()(const OutputResetWrite& w) const
    {
        return w.clear ? UnsentWrites::tr("清除所有输出的扬声器") : UnsentWrites::tr("所有输出恢复默认扬声器");
    }
    QString operator()(const JointWrite& w) const
    {
        return w.joint == XDSP_JOINT_OFF ? UnsentWrites::tr("输出联调 关") : UnsentWrites::tr("输出联调 开");
    }
    QString operator()(const JointCopyWrite& w) const
    {
        return UnsentWrites::tr("输出%1 的设置复制到输出%2").arg(w.from + 1).arg(w.to + 1);
    }
    QString operator()(const SourceWrite& w) const
    {
        return (w.mix ? UnsentWrites::tr("混音源 %1") : UnsentWrites::tr("主音源 %1")).arg(AppData::sourceName(w.source));
    }
    QString operator()(const DelayWrite& w) const
    {
        // Seconds are shown as milliseconds with two decimals: 0.0015 s gives "1.50 ms".
        return UnsentWrites::tr("输出%1 延时 %2 ms").arg(w.output + 1).arg(double(w.seconds) * 1000.0, 0, 'f', 2);
    }
    QString operator()(const DelayGroupWrite& w) const
    {
        QStringList outputs;
        // Outputs are stored from 0 and shown from 1: {0, 2} reads "1, 3".
        for (int output : w.outputs)
            outputs << QString::number(output + 1);
        return UnsentWrites::tr("输出%1 的延时").arg(outputs.join(QStringLiteral(", ")));
    }
    QString operator()(const MatrixWrite& w) const
    {
        const QString cell = UnsentWrites::tr("%1 混音矩阵 输入%2 到输出%3")
                                 .arg(AppData::sourceName(w.source))
                                 .arg(w.row + 1)
                                 .arg(w.column + 1);
        // An enabled cell gets its level appended after a space; a disabled one is marked off
        // instead.
        return w.enable ? cell + QLatin1Char(' ') + QString::number(w.level) : UnsentWrites::tr("%1 关").arg(cell);
    }
    QString operator()(const SettingWrite& w) const
    {
        // Delays are held in tenths of a second: 25 is shown as "2.5".
        const auto seconds = [](int tenths) { return QString::number(tenths / 10.0, 'f', 1); };
        switch (w.setting) {
        case SettingWrite::InputVolume:
            return UnsentWrites::tr("%1 输入音量 %2").arg(AppData::sourceName(w.source)).arg(w.value);
        case SettingWrite::MainSourceAttenuation:
            return UnsentWrites::tr("主音源衰减比例 %1").arg(w.value);
        case SettingWrite::PowerSave:
            return w.on ? UnsentWrites::tr("省电模式 开，%1 秒").arg(w.value) : UnsentWrites::tr("省电模式 关");
        case SettingWrite::NoiseGate:
            return UnsentWrites::tr("噪声门 %1").arg(w.value);
        case SettingWrite::DynamicBass:
            return w.value ? UnsentWrites::tr("动态低音 开") : UnsentWrites::tr("动态低音 关");
        case SettingWrite::DefaultSource:
            return UnsentWrites::tr("开机默认音源 %1").arg(AppData::sourceName(w.value));
        case SettingWrite::StartupDelay:
            return UnsentWrites::tr("开机延时 %1 秒").arg(seconds(w.value));
        case SettingWrite::ShutdownDelay:
            return UnsentWrites::tr("关机延时 %1 秒").arg(seconds(w.value));
        case SettingWrite::CarbackVolume:
            return UnsentWrites::tr("倒车音量 %1%").arg(w.value);
        case SettingWrite::VoiceEnhance:
            return UnsentWrites::tr("人声增强 %1").arg(w.value);
        // A setting without a text gives an empty line, which unsentMessage leaves out.
        default:
            return QString();
        }
    }
};

} // namespace

QString unsentWriteText(const DeviceWrite& write, const std::optional<DeviceWrite>& held)
{
    // A write equal to what the processor holds would change nothing, so it gets no text. This
    // covers every kind of write, not only the two that libraryHeldValue reads back.
    if (held && *held == write)
        return QString();
    // std::visit picks the operator() for the variant's current alternative. Since Describe has no
    // catch-all, every alternative must have its own overload.
    return std::visit(Describe{held}, write);
}

std::optional<DeviceWrite> libraryHeldValue(const WriteTarget& target)
{
    // Only output state and master volume are read back. Every other target gives none, and its
    // write is described whole.
    switch (target.kind) {
    case WriteTarget::OutputState: {
        // The output is set first, because the getter fills in only the gain, mute and invert. The
        // result is returned only when the library reports XDSP_OK.
        OutputStateWrite held{target.output};
        if (xdsp_audio_output_gain_get(target.output, &held.invert, &held.gain, &held.mute) == XDSP_OK)
            return DeviceWrite(held);
        break;
    }
    case WriteTarget::MasterVolume: {
        MasterVolumeWrite held;
        if (xdsp_dev_sys_get_main_volume(&held.gain, &held.mute) == XDSP_OK)
            return DeviceWrite(held);
        break;
    }
    default:
        break;
    }
    return std::nullopt;
}

QString unsentMessage(const QVector<DeviceWrite>& taken, UnsentCause cause, const QStringList& closedWindows,
                      const HeldValue& held, const MayHaveLanded& mayHaveLanded)
{
    // A target is named once, with the value the user set last (a write in
    // flight and the newer one waiting behind it are one edit to the user).
    QVector<DeviceWrite> unsent;
    // A later write to a target already seen replaces the earlier one in place. It keeps the first
    // position with the last value: output 1 gain −10 then −12 yields one entry, −12.
    for (const DeviceWrite& w : taken) {
        const WriteTarget target = WriteTarget::of(w);
        auto same = std::find_if(unsent.begin(), unsent.end(),
                                 [&](const DeviceWrite& u) { return WriteTarget::of(u) == target; });
        if (same != unsent.end())
            *same = w;
        else
            unsent.append(w);
    }
    // The writes that went out unanswered first: whether the processor
    // applied them is unknown.
    QStringList lines;
    QStringList maybeLines;
    for (const DeviceWrite& w : unsent) {
        // Without a HeldValue every write is described in full, with nothing compared.
        const QString line = unsentWriteText(w, held ? held(WriteTarget::of(w)) : std::nullopt);
        if (line.isEmpty())
            continue;
        // Without mayHaveLanded every line counts as not sent.
        if (mayHaveLanded && mayHaveLanded(w))
            maybeLines << line;
        else
            lines << line;
    }
    const bool lost = cause == UnsentCause::LinkLost;
    QStringList parts;
    // One write gets a single sentence with the write inline; several get a heading and one line
    // each.
    if (maybeLines.size() == 1) {
        parts << (lost ? UnsentWrites::tr("%1 可能未到达处理器：与处理器的连接已断开。")
                       : UnsentWrites::tr("%1 可能未到达处理器：断开连接前处理器没有应答。"))
                     .arg(maybeLines.first());
    } else if (maybeLines.size() > 1) {
        parts << (lost ? UnsentWrites::tr("以下设置可能未到达处理器：与处理器的连接已断开。")
                       : UnsentWrites::tr("以下设置可能未到达处理器：断开连接前处理器没有应答。"))
                     + QLatin1Char('\n') + maybeLines.join(QLatin1Char('\n'));
    }
    if (lines.size() == 1) {
        parts << (lost ? UnsentWrites::tr("%1 未发送：与处理器的连接已断开。")
                       : UnsentWrites::tr("%1 未发送：断开连接前处理器没有应答。"))
                     .arg(lines.first());
    } else if (lines.size() > 1) {
        parts << (lost ? UnsentWrites::tr("以下设置未发送：与处理器的连接已断开。")
                       : UnsentWrites::tr("以下设置未发送：断开连接前处理器没有应答。"))
                     + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    }
    // Window titles are listed after the writes, joined with the ideographic comma.
    if (closedWindows.size() == 1) {
        parts << UnsentWrites::tr("“%1”窗口已关闭，因为与处理器的连接已断开。").arg(closedWindows.first());
    } else if (closedWindows.size() > 1) {
        parts << UnsentWrites::tr("以下窗口已关闭，因为与处理器的连接已断开：%1")
                     .arg(closedWindows.join(UnsentWrites::tr("、")));
    }
    // Parts are separated by a blank line. With no writes to name and no windows closed, the
    // result is empty.
    return parts.join(QStringLiteral("\n\n"));
}
