// Roles of the outputs and the flat test of an output's equaliser.
#include "appdata.h"

#include "widgets/bandrules.h"
#include "xdsp_product_v2.h"

// Inserts at index i rather than appending, so any entries already in the lists are shifted behind
// the n new ones. An output whose role cannot be read gets 0, 0.
void AppData::readSpeakerLists(QList<int>& positions, QList<int>& bands)
{
    const int n = outputCount();
    for (int i = 0; i < n; ++i) {
        int position = 0;
        int band = 0;
        if (xdsp_audio_output_speaker_get(i, &position, &band) != XDSP_OK) {
            position = 0;
            band = 0;
        }
        positions.insert(i, position);
        bands.insert(i, band);
    }
}

// Bands whose read fails are skipped, so if every read fails the equaliser counts as flat.
// bandChangesSound decides for each band that was read.
bool AppData::isEqFlat()
{
    const int channel = currentChannel.load();
    for (int band = 0; band < kEqBandCount; ++band) {
        int enable = 0;
        int type = 0;
        float freq = 0.0f;
        float q = 0.0f;
        float gain = 0.0f;
        if (xdsp_audio_output_eq_get_bqf(channel, band, &enable, &type, &freq, &q, &gain) != XDSP_OK)
            continue;
        if (bandChangesSound(enable != 0, type, gain))
            return false;
    }
    return true;
}
