// Fuzz target: everything the processor sends reaches the library through
// xdsp_com_send_data, in chunks of any size, while the link is valid.
//
// Input: [model][chunking][scenario][flags] then a stream of segments
// (fuzz_support.h). The scenario is one exported call that makes awaited
// requests (the link with its handshake and full read, queries, scene saves,
// the player's queries on the second link) or none; each written request is
// answered by the next segment, the rest is fed unsolicited. Afterwards every
// getter reads the model and one output's response curve is drawn, so that
// a value a reply handler stored without bounds shows up where it is used;
// then the link is dropped and the edits that work on the model's own values
// run (the joint's partner outputs, copies, speaker roles).
// Flag bit 0 repairs the CRC of every complete frame of the stream.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "xdsp_product_v2.h"

namespace {

void keep(std::size_t v)
{
    volatile std::size_t sink = v;
    (void)sink;
}

int scene_sink(const char* data, int length)
{
    volatile std::uint8_t sink = length > 0 ? static_cast<std::uint8_t>(data[length - 1]) : 0;
    (void)sink;
    return length;
}

void run_scenario(fuzz::Session& s, int scenario, std::uint8_t arg)
{
    char text[512];
    float f = 0;
    int a = 0, b = 0;
    switch (scenario) {
    case 0:
        xdsp_dev_link_restore();
        break;  // unsolicited frames only
    case 1:
        xdsp_dev_link(1, 0);
        break;
    case 2:
        xdsp_dev_link_restore();
        xdsp_syncup_config();
        break;
    case 3:
        xdsp_dev_link_restore();
        xdsp_dev_get_voltage(&f);
        break;
    case 4:
        xdsp_dev_link_restore();
        xdsp_check_wifiap(&a, &b);
        break;
    case 5:
        xdsp_dev_link_restore();
        xdsp_dev_get_mcu_version(text);
        break;
    case 6: {
        xdsp_dev_link_restore();
        char* names[6] = {};
        if (xdsp_dev_get_preset_list(names) == 6) {
            for (char* n : names)
                if (n) keep(std::strlen(n));
        }
        break;
    }
    case 7: {
        xdsp_dev_link_restore();
        tSwcFunc records[10];
        xdsp_swc_get_all(records);
        xdsp_swc_getFunc(arg % 10, &records[0]);
        xdsp_swc_get_mode(&a);
        break;
    }
    case 8:
        xdsp_dev_link_restore();
        xdsp_client_scence_save(scene_sink);
        break;
    case 9:
        xdsp_dev_link_restore();
        xdsp_client_wholeScence_save(scene_sink);
        break;
    case 10: {
        xdsp_dev_link_restore();
        s.open_port2();
        char st = 0, loop = 0, mode = 0;
        xdsp_playback_getStatus(&st, &loop, &mode);
        char info[16];
        xdsp_playback_songListInfo(&a, &b, info);
        break;
    }
    case 11: {
        xdsp_dev_link_restore();
        s.open_port2();
        int count = 0;
        int ids[8];
        static char name_room[8][256];
        static char path_room[8][256];
        char* names[8];
        char* paths[8];
        for (int i = 0; i < 8; ++i) {
            names[i] = name_room[i];
            paths[i] = path_room[i];
        }
        if (xdsp_playback_querySongList(arg, 8, &count, ids, names, paths) == 0) {
            for (int i = 0; i < count && i < 8; ++i) keep(std::strlen(names[i]));
        }
        xmedai_query_songInfo(arg);
        break;
    }
    default:
        break;
    }
}

constexpr int kScenarios = 12;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return 0;
    const std::uint8_t model = data[0];
    const std::uint8_t chunking = data[1];
    const std::uint8_t scenario = data[2];
    const std::uint8_t flags = data[3];
    std::vector<std::uint8_t> stream(data + 4, data + size);
    if (flags & 1) fuzz::repair_frame_crcs(stream.data(), stream.size());

    fuzz::Session s(model, chunking, fuzz::split_segments(stream.data(), stream.size()));
    if (s.open_result() != 0) return 0;
    run_scenario(s, scenario % kScenarios, flags >> 1);
    s.feed_rest();
    fuzz::read_whole_model(flags >> 4);
    // Without the link, so that the edits below change only the model.
    xdsp_dev_link(0, 0);
    fuzz::edit_whole_model(scenario);
    return 0;
}
