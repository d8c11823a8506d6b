// What the simulated processor was asked to write, one readable line per
// request, for the tests of gesture writes:
//   "out 0 -12.3 mute 0 inv 0"   gain, mute and phase invert of output 0
//   "hp 0 2500" / "lp 1 80"      high- or low-pass frequency of an output
//   "eq 0 on|bypass|flatten"     equaliser switch of an output
//   "band 0/3 6.0"               gain of band 3 of output 0
//   "master -5.0 mute 0"         master volume
//   "goodbye"
// Other requests (beats, reads) give no line.
#ifndef TALVORINE_TESTS_WRITELOG_H
#define TALVORINE_TESTS_WRITELOG_H

#include "command_ids.h"
#include "dsp_sim.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace writelog {

inline int u16(const std::vector<std::uint8_t>& p, size_t at)
{
    return at + 1 < p.size() ? p[at] | (p[at + 1] << 8) : 0xFFFF;
}

inline QString wireGain(int wire)
{
    return QString::number(wire / 10.0 - 60.0, 'f', 1);
}

inline QString describe(const dsp_sim::LogEntry& e)
{
    if (e.dir != dsp_sim::LogEntry::Dir::Request)
        return QString();
    const std::vector<std::uint8_t>& p = e.payload;
    switch (e.command) {
    case cmd_id::kGoodbye:
        return QStringLiteral("goodbye");
    case cmd_id::kChannelRecord: {
        if (p.size() < 20)
            return QString();
        const int out = p[0];
        if (p[18] != 0xFF) {
            static const char* const ops[] = {"reset", "on", "bypass", "flatten"};
            return QStringLiteral("eq %1 %2").arg(out).arg(QLatin1String(p[18] < 4 ? ops[p[18]] : "?"));
        }
        if (u16(p, 3) != 0xFFFF)
            return QStringLiteral("out %1 %2 mute %3 inv %4").arg(out).arg(wireGain(u16(p, 3))).arg(p[6]).arg(p[5]);
        if (u16(p, 10) != 0xFFFF)
            return QStringLiteral("hp %1 %2").arg(out).arg(u16(p, 10));
        if (u16(p, 14) != 0xFFFF)
            return QStringLiteral("lp %1 %2").arg(out).arg(u16(p, 14));
        return QString();
    }
    case cmd_id::kBandEq:
        if (p.size() < 10)
            return QString();
        return QStringLiteral("band %1/%2 %3").arg(p[0]).arg(p[1]).arg(wireGain(u16(p, 3 + 4)));
    case cmd_id::kMainVolume:
        if (p.size() < 3)
            return QString();
        return QStringLiteral("master %1 mute %2").arg(wireGain(u16(p, 0))).arg(p[2]);
    default:
        return QString();
    }
}

inline QStringList requests(const dsp_sim::Processor& proc)
{
    QStringList lines;
    for (const dsp_sim::LogEntry& e : proc.log()) {
        const QString line = describe(e);
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

} // namespace writelog

#endif // TALVORINE_TESTS_WRITELOG_H
