// What the program reads in the processor's input reports, before and
// beside the device library: the framing of a report and the read trace's
// password mask. Nothing here touches the device.
#ifndef TALVORINE_HIDREPORT_H
#define TALVORINE_HIDREPORT_H

#include <QString>

namespace hidlink {

constexpr int kReportSize = 64;  // [n][piece][padding]
constexpr int kWriteSize = 65;   // report id 0, then the report
constexpr int kMaxPiece = 63;

// The number of stream bytes, at report + 1, that an input report of got
// bytes carries: 0 when it carries none (nothing read, or n = 0), -1 when its
// length byte n is more than 63 or more than the report holds behind it.
int streamLength(const unsigned char* report, int got);

// A frame that carries a password and the payload bytes that hold it.
struct SecretPayload {
    int command;
    int first;  // payload offsets, both included
    int last;
};
// The frame of command carries a password; nullptr when it does not.
const SecretPayload* secretPayloadOf(int command);

// Writes the processor's byte stream into the read trace without its
// passwords. The stream is followed frame by frame across input reports
// (a frame may start inside a report and span several), so a password is
// hidden wherever its bytes fall: the bytes of the frames that carry one
// (the lock record and the Wi-Fi settings; the list is in hidlink.cpp,
// shared with the write trace) are shown as "**". Fed every report in order, whether or not the trace is on, so it
// is in step when the trace is switched on.
class ReadTraceMask
{
public:
    // The bytes in hexadecimal ("AA 55 ** "), each followed by a space.
    QString trace(const unsigned char* data, int length);
    // Follows the bytes without tracing them.
    void follow(const unsigned char* data, int length);
    // A new handle: the stream starts again with a frame.
    void reset();

private:
    // Takes the next byte of the stream; true when it is to be hidden.
    bool step(unsigned char b);
    bool secret(int payloadOffset) const;

    int position = 0;  // in the current frame; 0: looking for its sync
    unsigned char header[8] = {};
    int payloadLength = 0;
    int command = 0;
};

}  // namespace hidlink

#endif // TALVORINE_HIDREPORT_H
