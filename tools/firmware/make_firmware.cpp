// make_firmware MODEL OUTPUT NAME:VERSION:FILE...
//
// Writes a firmware image for MODEL to OUTPUT holding one item per
// NAME:VERSION:FILE (up to eight), the item's data being FILE's bytes, for
// trying the program's firmware upgrade, e.g.
//   make_firmware KRVA615 /tmp/fw.bin MCU1:1.06:mcu.bin DSP1:2.04:dsp.bin
#include "firmware_builder.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Prints the usage text, with the item limit taken from firmware::kMaxItems, and returns exit
// status 2. Argument errors use 2, while failures to read or write a file return 1.
int usage()
{
    std::fprintf(stderr,
                 "usage: make_firmware MODEL OUTPUT NAME:VERSION:FILE...\n"
                 "  MODEL    the processor model, e.g. KRVA615\n"
                 "  NAME     the item's name, up to four characters, e.g. MCU1\n"
                 "  VERSION  MAJOR.MINOR (1.06) or a number (0x0106)\n"
                 "  FILE     the item's data; at most %zu items\n",
                 firmware::kMaxItems);
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    // argc counts the program name, MODEL and OUTPUT, so argc - 3 is the number of item arguments.
    // At least one item is required, and at most kMaxItems. The cast to size_t only runs once argc
    // < 4 has failed, so the value is at least 1.
    if (argc < 4 || std::size_t(argc - 3) > firmware::kMaxItems)
        return usage();
    const std::string model = argv[1];
    // A model of 16 or more characters is rejected here, before any file is read.
    if (model.empty() || model.size() >= 16) {
        std::fprintf(stderr, "make_firmware: the model name must have 1 to 15 characters\n");
        return 2;
    }
    std::vector<firmware::Item> items;
    for (int i = 3; i < argc; ++i) {
        firmware::Item item;
        std::string file;
        // The name and version go straight into the item, and the path goes into file. On a
        // malformed argument the tool stops before OUTPUT is opened.
        if (!firmware::parseItemArgument(argv[i], &item.name, &item.version, &file)) {
            std::fprintf(stderr, "make_firmware: \"%s\" is not NAME:VERSION:FILE\n", argv[i]);
            return usage();
        }
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "make_firmware: cannot read %s\n", file.c_str());
            return 1;
        }
        // Copies the whole file byte for byte. An empty file gives an item with no data.
        item.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        items.push_back(std::move(item));
    }
    // The image is built only after every file has been read, so a missing input leaves OUTPUT
    // untouched.
    const std::vector<std::uint8_t> bytes = firmware::image(model, items);
    // trunc makes sure no bytes from an older, longer file remain after the new image.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    // Testing after close catches a failed open, write or flush, since each of them sets the
    // stream's fail state.
    if (!out) {
        std::fprintf(stderr, "make_firmware: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %zu items for %s, %zu bytes\n", argv[2], items.size(), model.c_str(), bytes.size());
    return 0;
}
