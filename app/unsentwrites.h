// What the user is told about edits that never reached the processor: the
// writes taken back from the write queue when the link went (or was closed
// while the processor did not answer), and the windows closed with a lost
// link.
#ifndef TALVORINE_UNSENTWRITES_H
#define TALVORINE_UNSENTWRITES_H

#include "writequeue.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

// One write as the user set it, e.g. "Master volume −21.8 dB". Given what
// the processor holds of the same target (held), it names only the settings
// the write would have changed: "Output 1 gain −5.0 dB" for a gain edit of a
// muted output whose mute went through; empty when it would have changed
// nothing.
QString unsentWriteText(const DeviceWrite& write, const std::optional<DeviceWrite>& held = std::nullopt);

// What the processor holds of a target, as the library read it back, for
// the writes that carry several settings at once (an output's gain, mute
// and phase invert; the master volume and its mute). None for other kinds,
// whose texts name the one setting whole, and when the library cannot say.
std::optional<DeviceWrite> libraryHeldValue(const WriteTarget& target);
using HeldValue = std::function<std::optional<DeviceWrite>(const WriteTarget&)>;

enum class UnsentCause {
    LinkLost,        // the processor went silent or was pulled out
    LinkClosedEarly  // the user closed the link while the processor had not answered
};

// Whether a write went out to the processor without an answer
// (WriteQueue::mayHaveLanded).
using MayHaveLanded = std::function<bool(const DeviceWrite&)>;

// The one message for writes that were not sent and windows that a lost link
// closed (their titles); empty when there is nothing to say. With held, each
// write names only what it would have changed (unsentWriteText), and one
// that would have changed nothing is left out. With mayHaveLanded, the
// writes it names are told apart as ones that may not have reached the
// processor.
QString unsentMessage(const QVector<DeviceWrite>& unsent, UnsentCause cause,
                      const QStringList& closedWindows = QStringList(), const HeldValue& held = HeldValue(),
                      const MayHaveLanded& mayHaveLanded = MayHaveLanded());

#endif // TALVORINE_UNSENTWRITES_H
