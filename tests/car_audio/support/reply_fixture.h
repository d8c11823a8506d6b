// A model created for one product, with recorders on the layer's report,
// beat-acknowledge and media callbacks, for tests that drive the reply
// dispatcher with payloads.
#ifndef REPLY_FIXTURE_H
#define REPLY_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "xds_cmd.h"
#include "xds_data.h"
#include "xds_media.h"

using Bytes = std::vector<std::uint8_t>;

struct Report {
    int type;
    void* data;
};

struct MediaEvent {
    int kind;
    Bytes data;  // a copy of the record handed over
};

inline std::vector<Report>& recorded_reports()
{
    static std::vector<Report> r;
    return r;
}
inline int& recorded_beats()
{
    static int n = 0;
    return n;
}
inline std::vector<MediaEvent>& recorded_media()
{
    static std::vector<MediaEvent> r;
    return r;
}

inline void record_report(int type, void* data) { recorded_reports().push_back({type, data}); }
inline void record_beat(int code)
{
    if (code == 1) ++recorded_beats();
}
inline std::size_t media_size(int kind)
{
    switch (kind) {
    case XDS_MEDIA_PLAY_STATE: return 3;
    case XDS_MEDIA_LIST_INFO: return sizeof(tXdsSongListInfo);
    case XDS_MEDIA_LIST_ITEMS: return sizeof(tXdsMediaSongList);
    case XDS_MEDIA_SONG_INFO: return sizeof(tXdsSongInfo);
    case XDS_MEDIA_LIST_EMPTY: return 1;
    default: return 0;
    }
}
inline void record_media(int kind, const void* data)
{
    const auto* b = static_cast<const std::uint8_t*>(data);
    recorded_media().push_back({kind, Bytes(b, b + media_size(kind))});
}

// Little-endian helpers for building payloads.
inline void put16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
inline void put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}
inline void put_text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// A byte image of the model, to show that a refused reply stored nothing.
inline Bytes model_image(const tXdsData* m)
{
    Bytes b(sizeof(tXdsData));
    std::memcpy(b.data(), static_cast<const void*>(m), sizeof(tXdsData));
    return b;
}

class ReplyTest : public ::testing::Test {
protected:
    virtual const char* product() const { return "KRVA615"; }

    void SetUp() override
    {
        m = xds_data_create(xds_product_find(product()));
        ASSERT_NE(m, nullptr);
        xds_register_devReport_CB(record_report);
        xds_register_beatAck_CB(record_beat);
        xds_media_set_callback(record_media);
        recorded_reports().clear();
        recorded_beats() = 0;
        recorded_media().clear();
    }
    void TearDown() override
    {
        xds_media_set_callback(nullptr);
        xds_register_devReport_CB(nullptr);
        xds_register_beatAck_CB(nullptr);
        xds_data_destroy();
    }

    // Runs the dispatcher on an exactly sized heap copy of the payload, so
    // that a read past its end is caught by the address sanitizer.
    int reply(int command, const Bytes& payload)
    {
        if (payload.empty()) return xds_dispatch_reply(m, command, 0, nullptr, 0);
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[payload.size()]);
        std::memcpy(exact.get(), payload.data(), payload.size());
        return xds_dispatch_reply(m, command, 0, exact.get(), static_cast<int>(payload.size()));
    }

    // The reply is refused with the given status and the model stays as it was.
    void expect_refused(int command, const Bytes& payload, int status)
    {
        const Bytes before = model_image(m);
        EXPECT_EQ(reply(command, payload), status);
        EXPECT_TRUE(model_image(m) == before) << "the model changed";
    }

    tXdsData* m = nullptr;
};

#endif
