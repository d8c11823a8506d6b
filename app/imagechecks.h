// What the program reads in a scene file or a firmware image before the
// device library is given it: enough of the header to name what the file
// is when it cannot be used. The bytes come from a file of unknown origin;
// nothing here reads outside them.
#ifndef TALVORINE_IMAGECHECKS_H
#define TALVORINE_IMAGECHECKS_H

#include <QByteArray>
#include <QString>

#include "xdsp_ota.h"

namespace imagechecks {

// The model a scene file image of size bytes names in its header, as
// printable text (anything else shows as '?'); empty when the image is
// shorter than the header.
QString sceneModel(const char* image, qint64 size);

// What a firmware image is to the model the program runs for.
struct Firmware {
    enum Verdict {
        Fits,
        NotImage,    // no firmware image at all
        Damaged,     // an image's header, but it does not parse (cut short, a wrong checksum)
        OtherModel,  // an image for the model named in model
    };
    Verdict verdict = NotImage;
    QString model;   // the model the image names, printable; "?" when it names none
    tOtaBin bin{};   // the parsed image, when it parses
};
// maxBytes: the largest image the program takes.
Firmware checkFirmware(const QByteArray& bytes, const QString& currentModel, qint64 maxBytes);

} // namespace imagechecks

#endif // TALVORINE_IMAGECHECKS_H
