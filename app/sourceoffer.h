// Which input sources the source lists offer: the main window's source
// combos, the boot source and the input volumes.
#ifndef TALVORINE_SOURCEOFFER_H
#define TALVORINE_SOURCEOFFER_H

#include "appdata.h"
#include "xdsp_product_v2.h"

// A source the processor reports absent (its option 0) is not offered while
// linked; without a link the product's source table alone decides.
inline bool sourceOffered(int source)
{
    return !AppData::deviceLinked || xdsp_get_inSource_option(source) != 0;
}

#endif // TALVORINE_SOURCEOFFER_H
