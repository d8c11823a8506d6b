#include "hidreport.h"

#include "audiomsg.h"

namespace {

constexpr int kHeaderSize = AMSG_HEADER_SIZE;  // sync, reserved, flag, length, command

// The frames that carry a password, and the payload bytes that hold it: the
// Wi-Fi access point (0x0410: name and password, the whole payload) and the
// lock record (0x0412 request, 0x0413 read-back: the password in bytes
// 1..16). The write trace shows none of their payload, the read trace none
// of those bytes.
constexpr hidlink::SecretPayload kSecretPayloads[] = {
    {0x0410, 0, AMSG_MAX_PAYLOAD - 1},
    {0x0412, 1, 16},
    {0x0413, 1, 16},
};

} // namespace

namespace hidlink {

const SecretPayload* secretPayloadOf(int command)
{
    for (const SecretPayload& s : kSecretPayloads)
        if (s.command == command) return &s;
    return nullptr;
}

int streamLength(const unsigned char* report, int got)
{
    if (got < 1) return 0;
    const int n = report[0];
    if (n == 0) return 0;
    // Only the bytes the report holds are ever handed on.
    if (n > kMaxPiece || n >= got || got > kReportSize) return -1;
    return n;
}

void ReadTraceMask::reset()
{
    position = 0;
    payloadLength = 0;
    command = 0;
}

bool ReadTraceMask::secret(int payloadOffset) const
{
    const SecretPayload* s = secretPayloadOf(command);
    return s && payloadOffset >= s->first && payloadOffset <= s->last;
}

bool ReadTraceMask::step(unsigned char b)
{
    if (position < 2) {
        // Looking for AA 55; a second AA may start the frame itself.
        if (b == 0xAA)
            position = 1;
        else
            position = position == 1 && b == 0x55 ? 2 : 0;
        if (position > 0)
            header[position - 1] = b;
        return false;
    }
    if (position < kHeaderSize) {
        header[position++] = b;
        if (position == kHeaderSize) {
            payloadLength = header[4] | (header[5] << 8);
            command = (header[6] << 8) | header[7];
            if (payloadLength > AMSG_MAX_PAYLOAD)
                position = 0;  // not a frame: look for the next sync
        }
        return false;
    }
    if (position < kHeaderSize + payloadLength)
        return secret(position++ - kHeaderSize);
    position = 0;  // the CRC ends the frame
    return false;
}

void ReadTraceMask::follow(const unsigned char* data, int length)
{
    for (int i = 0; i < length; ++i)
        step(data[i]);
}

QString ReadTraceMask::trace(const unsigned char* data, int length)
{
    QString text;
    text.reserve(length * 3);
    for (int i = 0; i < length; ++i) {
        if (step(data[i]))
            text += QStringLiteral("** ");
        else
            text += QStringLiteral("%1 ").arg(data[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

} // namespace hidlink
