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

// One write as the user set it, e.g. "Master volume −21.8 dB".
QString unsentWriteText(const DeviceWrite& write);

enum class UnsentCause {
    LinkLost,        // the processor went silent or was pulled out
    LinkClosedEarly  // the user closed the link while the processor had not answered
};

// The one message for writes that were not sent and windows that a lost link
// closed (their titles); empty when there is nothing to say.
QString unsentMessage(const QVector<DeviceWrite>& unsent, UnsentCause cause,
                      const QStringList& closedWindows = QStringList());

#endif // TALVORINE_UNSENTWRITES_H
