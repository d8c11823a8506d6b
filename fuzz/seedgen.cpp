// Writes the seed corpora of the fuzz targets from real traffic: the library
// talks to the simulated processor, and what the processor sends back is
// recorded, one segment per frame the library wrote (the form the replies
// target reads). Scene seeds are scene files the library saved from the
// simulator; firmware seeds are images laid out as the parser reads them;
// server seeds are the frames the library itself wrote. The program's
// readers get the same traffic as input reports, and the scene files and
// firmware images to look at.
//
//   fuzz_seedgen OUTDIR      writes OUTDIR/{replies,server,scene,ota,hidreports,
//                            lastpaths,headers}/<name>
//
// The handshake seeds match only the fixed challenge the targets use and
// the link key of this build.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audiomsg_internal.h"
#include "dsp_sim.h"
#include "dsp_sim_media.h"
#include "xds_data.h"
#include "xds_wire.h"
#include "xdsp_internal.h"
#include "xdsp_link_internal.h"
#include "xdsp_product_v2.h"
#include "xdsp_settle.h"

namespace {

namespace fs = std::filesystem;
using Buf = std::vector<std::uint8_t>;

constexpr char kChallenge[] = "0123456789abcdef";  // the targets' fixed challenge
const Buf kMarker = {'S', 'E', 'G', '!'};

fs::path g_out;

void write_seed(const std::string& target, const std::string& name, const Buf& bytes)
{
    const fs::path dir = g_out / target;
    fs::create_directories(dir);
    std::ofstream f(dir / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
        std::fprintf(stderr, "cannot write %s/%s\n", target.c_str(), name.c_str());
        std::exit(1);
    }
}

int model_index(const std::string& name)
{
    for (int i = 0; i < xds_product_count; ++i)
        if (name == xds_product_table[i].name) return i;
    std::fprintf(stderr, "no product %s\n", name.c_str());
    std::exit(1);
}

// Records what the processor sends while the library runs one scenario.
class Recorder {
public:
    explicit Recorder(const std::string& model, dsp_sim::Fixture fixture = dsp_sim::Fixture::Distinct)
    {
        dsp_sim::Options so;
        so.model = model;
        so.fixture = fixture;
        sim_ = std::make_unique<dsp_sim::Processor>(so);
        sim_->set_receiver([this](const std::uint8_t* d, std::size_t n) {
            {
                std::lock_guard<std::mutex> lock(m_);
                if (recording_) segments_.back().insert(segments_.back().end(), d, d + n);
            }
            xdsp_com_send_data(d, static_cast<int>(n));
        });
        const tCommCfg cfg = {&Recorder::write_cb, this, 4000};
        if (xdsp_open(model.c_str(), 3, &cfg) != 0) {
            std::fprintf(stderr, "open %s failed\n", model.c_str());
            std::exit(1);
        }
        xdsp_link_set_reply_timeout_ms(1000);
    }
    ~Recorder()
    {
        sim_->stop();
        if (port2_sim_) {
            port2_sim_->stop();
            xdsp_close_port2();
        }
        xdsp_close();
    }

    dsp_sim::Processor& sim() { return *sim_; }

    int link()
    {
        const int rc = xdsp_dev_link(1, 0);
        if (rc != 0) {
            std::fprintf(stderr, "link failed: %d\n", rc);
            std::exit(1);
        }
        return rc;
    }

    dsp_sim::Processor& open_port2()
    {
        port2_sim_ = std::make_unique<dsp_sim::Processor>(dsp_sim::Options{});
        port2_sim_->set_receiver([this](const std::uint8_t* d, std::size_t n) {
            {
                std::lock_guard<std::mutex> lock(m_);
                if (recording_) segments_.back().insert(segments_.back().end(), d, d + n);
            }
            xdsp_com_send_data_port2(d, static_cast<int>(n));
        });
        const tCommCfg cfg = {&Recorder::write_port2_cb, this, 2000};
        xdsp_open_port2(&cfg);
        return *port2_sim_;
    }

    // Starts recording: the first segment holds what arrives before the
    // first write (nothing, for a scenario that starts with a request).
    void start()
    {
        std::lock_guard<std::mutex> lock(m_);
        recording_ = true;
        segments_.assign(1, Buf());
        frames_.clear();
    }
    // Waits for the processor to finish, then stops recording.
    void stop()
    {
        sim_->wait_idle();
        if (port2_sim_) port2_sim_->wait_idle();
        std::lock_guard<std::mutex> lock(m_);
        recording_ = false;
    }
    // A new segment (for frames the processor sends of its own accord).
    void cut()
    {
        sim_->wait_idle();
        std::lock_guard<std::mutex> lock(m_);
        segments_.emplace_back();
    }

    // The stream of a scenario that starts with a request: segment i is the
    // answer to write i (the empty lead-in is dropped).
    Buf request_stream() const { return join(1); }
    // The stream of unsolicited frames: every segment fed in order.
    Buf unsolicited_stream() const { return join(0); }
    const std::vector<Buf>& frames() const { return frames_; }

private:
    Buf join(std::size_t from) const
    {
        Buf out;
        for (std::size_t i = from; i < segments_.size(); ++i) {
            if (i > from) out.insert(out.end(), kMarker.begin(), kMarker.end());
            out.insert(out.end(), segments_[i].begin(), segments_[i].end());
        }
        return out;
    }

    int on_write(const char* data, int length, dsp_sim::Processor& to)
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            if (recording_) {
                segments_.emplace_back();
                frames_.emplace_back(data, data + length);
            }
        }
        return to.host_write(data, length);
    }
    static int write_cb(void* ctx, const char* data, int length)
    {
        auto* r = static_cast<Recorder*>(ctx);
        return r->on_write(data, length, *r->sim_);
    }
    static int write_port2_cb(void* ctx, const char* data, int length)
    {
        auto* r = static_cast<Recorder*>(ctx);
        return r->on_write(data, length, *r->port2_sim_);
    }

    std::unique_ptr<dsp_sim::Processor> sim_;
    std::unique_ptr<dsp_sim::Processor> port2_sim_;
    std::mutex m_;
    bool recording_ = false;
    std::vector<Buf> segments_;
    std::vector<Buf> frames_;
};

Buf with_head(std::initializer_list<std::uint8_t> head, const Buf& body)
{
    Buf out(head);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// ---- replies ----------------------------------------------------------------

// Seed head: model, chunking (0x40 whole, else pieces), scenario, flags.
void replies_seed(const std::string& name, const std::string& model, int scenario,
                  const std::function<void(Recorder&)>& run, bool link_first = true)
{
    Recorder r(model);
    if (link_first) r.link();
    r.start();
    run(r);
    r.stop();
    const std::uint8_t m = static_cast<std::uint8_t>(model_index(model));
    const std::uint8_t sc = static_cast<std::uint8_t>(scenario);
    const Buf stream = scenario == 0 ? r.unsolicited_stream() : r.request_stream();
    write_seed("replies", name, with_head({m, 0x40, sc, 0}, stream));
    // The same stream cut into pieces, with the CRC repair on (small streams only).
    if (stream.size() < 8192) write_seed("replies", name + "-pieces", with_head({m, 0x2A, sc, 1}, stream));
    if (scenario == 1) write_seed("server", "link-" + model, [&] {
            Buf s;
            for (std::size_t i = 0; i < r.frames().size(); ++i) {
                if (i > 0 && i % 8 == 0) s.insert(s.end(), kMarker.begin(), kMarker.end());
                s.insert(s.end(), r.frames()[i].begin(), r.frames()[i].end());
            }
            return with_head({6, 0x40, 0x0A, 0}, s);
        }());
}

int scene_sink(const char*, int length) { return length; }

// ---- input reports ----------------------------------------------------------

// A byte stream as the HID reader gets it: reports of 64 bytes, each
// [n][n stream bytes][padding], preceded in the seed by what the read
// returned (64).
Buf as_reports(const Buf& stream, std::size_t piece)
{
    Buf out;
    for (std::size_t pos = 0; pos < stream.size(); pos += piece) {
        const std::size_t n = std::min(piece, stream.size() - pos);
        Buf report(64, 0);
        report[0] = static_cast<std::uint8_t>(n);
        std::copy(stream.begin() + long(pos), stream.begin() + long(pos + n), report.begin() + 1);
        out.push_back(64);
        out.insert(out.end(), report.begin(), report.end());
    }
    return out;
}

// The stream without the segment markers.
Buf unmarked(const Buf& stream)
{
    Buf out;
    for (std::size_t i = 0; i < stream.size();) {
        if (i + kMarker.size() <= stream.size() && std::equal(kMarker.begin(), kMarker.end(), stream.begin() + long(i))) {
            i += kMarker.size();
            continue;
        }
        out.push_back(stream[i++]);
    }
    return out;
}

// Seed head: model, flags (bit 0 traces, bit 1 restores the link).
void make_hid_reports()
{
    const auto seed = [](const std::string& name, const std::string& model, const std::function<void(Recorder&)>& run) {
        Recorder r(model);
        r.link();
        r.start();
        run(r);
        r.stop();
        const std::uint8_t m = static_cast<std::uint8_t>(model_index(model));
        const Buf stream = unmarked(r.unsolicited_stream());
        write_seed("hidreports", name, with_head({m, 0x03}, as_reports(stream, 63)));
        write_seed("hidreports", name + "-short-pieces", with_head({m, 0x02}, as_reports(stream, 7)));
    };
    seed("reports", "WZ36", [](Recorder& r) {
        r.sim().push_device_report(1);
        r.sim().push_limiter_active({0x80, 0x03, 0x85});
        r.sim().push_swc_report(2, 1, 4);
        r.sim().set_master_volume_local(500, 1);
        xdsp_link_clock_advance(10);
        xdsp_dev_set_beat();
    });
    // Frames whose payload the read trace hides: the lock record and the
    // access point settings.
    seed("secrets", "KRVA615", [](Recorder& r) {
        Buf lock(17, 0);
        lock[0] = 1;
        std::memcpy(lock.data() + 1, "abc123", 6);
        r.sim().push_frame(0x0413, lock);
        Buf ap(64, 0);
        std::memcpy(ap.data(), "car-ap", 6);
        std::memcpy(ap.data() + 32, "secret12", 8);
        r.sim().push_frame(0x0410, ap);
        r.sim().push_frame(0x030c, {0x00, 0x01, 0x02, 0x03});
    });
}

void make_replies()
{
    for (const char* model : {"KRVA615", "WZ36", "PLW838"}) {
        replies_seed(std::string("link-") + model, model, 1, [](Recorder& r) { r.link(); }, false);
    }
    replies_seed("syncup", "KRVA524", 2, [](Recorder&) { xdsp_syncup_config(); });
    replies_seed("voltage", "KRVA615", 3, [](Recorder&) {
        float v;
        xdsp_dev_get_voltage(&v);
    });
    replies_seed("wifi", "KRVA615", 4, [](Recorder&) {
        int a, b;
        xdsp_check_wifiap(&a, &b);
    });
    replies_seed("mcu-version", "KRVA615", 5, [](Recorder&) {
        char text[256];
        xdsp_dev_get_mcu_version(text);
    });
    replies_seed("presets", "KRVA615", 6, [](Recorder&) {
        char* names[6];
        xdsp_dev_get_preset_list(names);
    });
    replies_seed("swc", "KRVA615", 7, [](Recorder&) {
        tSwcFunc records[10];
        xdsp_swc_get_all(records);
        xdsp_swc_getFunc(3, &records[0]);
        int mode;
        xdsp_swc_get_mode(&mode);
    });
    replies_seed("scene-client", "KRVA524", 8, [](Recorder&) { xdsp_client_scence_save(scene_sink); });
    replies_seed("scene-whole", "KRVA524", 9, [](Recorder&) { xdsp_client_wholeScence_save(scene_sink); });
    replies_seed("player-status", "KRVA615", 10, [](Recorder& r) {
        dsp_sim::Processor& p = r.open_port2();
        dsp_sim::MediaPlayer player;
        player.state = 1;
        player.list_value = 3;
        for (int i = 0; i < 3; ++i) {
            dsp_sim::MediaSong s;
            s.id = static_cast<std::uint32_t>(i + 1);
            s.name = "song " + std::to_string(i);
            s.path = "/usb/s" + std::to_string(i) + ".mp3";
            player.songs.push_back(s);
        }
        dsp_sim::media_load_player(p, player);
        r.start();  // the port's opening is not part of the scenario
        char st, loop, mode;
        xdsp_playback_getStatus(&st, &loop, &mode);
        int count, value;
        char info[16];
        xdsp_playback_songListInfo(&count, &value, info);
    });
    replies_seed("player-songs", "KRVA615", 11, [](Recorder& r) {
        dsp_sim::Processor& p = r.open_port2();
        dsp_sim::MediaPlayer player;
        for (int i = 0; i < 5; ++i) {
            dsp_sim::MediaSong s;
            s.id = 100 + i;
            s.name = "track " + std::to_string(i);
            s.path = "/media/usb/track" + std::to_string(i) + ".flac";
            s.text1 = "artist";
            s.text2 = "album";
            s.text3 = "comment";
            s.n1 = 180;
            s.n2 = 0xFFFF;
            player.songs.push_back(s);
        }
        dsp_sim::media_load_player(p, player);
        r.start();
        int count;
        int ids[8];
        char* names[8] = {};
        char* paths[8] = {};
        xdsp_playback_querySongList(0, 8, &count, ids, names, paths);
        xmedai_query_songInfo(0);
    });
    // Frames of the processor's own accord: reports and beat answers.
    replies_seed("reports", "WZ36", 0, [](Recorder& r) {
        r.sim().push_device_report(1);
        r.cut();
        r.sim().push_limiter_active({0x80, 0x03, 0x85});
        r.cut();
        r.sim().push_swc_report(2, 1, 4);
        r.cut();
        r.sim().press_source_button(3);
        r.sim().set_master_volume_local(500, 1);
        xdsp_link_clock_advance(10);
        xdsp_dev_set_beat();
        r.cut();
    });
    // The subwoofer answer (0x030c), which no call of the library asks for:
    // for output 0, for every output, and for an output the model lacks.
    replies_seed("subwoofer", "KRVA615", 0, [](Recorder& r) {
        r.sim().push_frame(0x030c, {0x00, 0x01, 0x02, 0x03});
        r.cut();
        r.sim().push_frame(0x030c, {0xFF, 0x00, 0x00, 0x00, 0x00});
        r.cut();
        r.sim().push_frame(0x030c, {0x40, 0x01, 0x02, 0x03});
        r.cut();
    });
    make_hid_reports();
}

// ---- scene files ------------------------------------------------------------

Buf g_scene;
int keep_scene(const char* data, int length)
{
    g_scene.assign(data, data + length);
    return length;
}

void make_scenes()
{
    for (const char* model : {"KRVA524", "KRVA615"}) {
        // A whole-device image is large: one model is enough.
        for (int whole = 0; whole < (std::strcmp(model, "KRVA524") == 0 ? 2 : 1); ++whole) {
            Recorder r(model);
            r.link();
            g_scene.clear();
            const int rc = whole ? xdsp_client_wholeScence_save(keep_scene) : xdsp_client_scence_save(keep_scene);
            if (rc != 0 || g_scene.size() < XDSP_SCENE_HEAD_SIZE) {
                std::fprintf(stderr, "scene save failed: %d\n", rc);
                std::exit(1);
            }
            const std::uint8_t m = static_cast<std::uint8_t>(model_index(model));
            const std::uint8_t kind = whole ? 8 : 0;
            const std::string base = std::string(whole ? "whole-" : "client-") + model;
            // As saved; and the same body to be enciphered by the target.
            write_seed("scene", base, with_head({m, kind, 0}, g_scene));
            write_seed("scene", base + "-enciphered", with_head({m, static_cast<std::uint8_t>(kind | 7), 0}, g_scene));
            if (!whole) write_seed("scene", base + "-refused", with_head({m, kind, 3}, g_scene));
            // For the program's look at a file before a load: as saved, and
            // resealed over what the fuzzer changes.
            const std::uint8_t what = whole ? 2 : 0;
            write_seed("headers", "scene-" + base, with_head({m, what}, g_scene));
            write_seed("headers", "scene-" + base + "-resealed", with_head({m, static_cast<std::uint8_t>(what | 4)}, g_scene));
        }
    }
}

// ---- firmware images --------------------------------------------------------

struct Item {
    std::string name;
    std::uint16_t version;
    Buf extra;
    Buf data;
};

Buf image_of(const std::string& model, const std::string& text2, const std::vector<Item>& items)
{
    Buf payload;
    for (const Item& it : items) {
        Buf h(XDSP_OTA_ITEM_HEAD_SIZE, 0);
        std::memcpy(h.data(), it.name.data(), std::min<std::size_t>(4, it.name.size()));
        xds_wr32(h.data() + 4, static_cast<std::uint32_t>(it.data.size()));
        xds_wr16(h.data() + 8, it.version);
        h[10] = static_cast<std::uint8_t>(it.extra.size());
        Buf body = it.extra;
        body.insert(body.end(), it.data.begin(), it.data.end());
        h[15] = amsg_crc8(body.data(), body.size());
        payload.insert(payload.end(), h.begin(), h.end());
        payload.insert(payload.end(), body.begin(), body.end());
    }
    Buf img(XDSP_OTA_HEAD_SIZE, 0);
    std::memcpy(img.data(), model.data(), std::min<std::size_t>(16, model.size()));
    std::memcpy(img.data() + 16, text2.data(), std::min<std::size_t>(16, text2.size()));
    xds_wr32(img.data() + 32, static_cast<std::uint32_t>(payload.size()));
    img[36] = static_cast<std::uint8_t>(items.size());
    img[39] = amsg_crc8(payload.data(), payload.size());
    img.insert(img.end(), payload.begin(), payload.end());
    return img;
}

Buf pattern(std::size_t n, std::uint8_t seed)
{
    Buf b(n);
    std::uint32_t s = seed;
    for (auto& x : b) {
        s = s * 1103515245u + 12345u;
        x = static_cast<std::uint8_t>(s >> 16);
    }
    return b;
}

void make_ota()
{
    tOtaBin bin;
    const Buf two = image_of("KRVA615", "V1.05", {{"MCU1", 0x0105, pattern(8, 1), pattern(700, 2)},
                                                  {"DSP1", 0x0203, {}, pattern(302, 3)}});
    const Buf four = image_of("WZ36", "2026-11", {{"MCU1", 0x0106, pattern(16, 4), pattern(120, 5)},
                                                  {"DSP1", 0x0204, pattern(3, 6), pattern(303, 7)},
                                                  {"BTM1", 0x0301, {}, pattern(1, 8)},
                                                  {"AMP1", 0x0100, pattern(255, 9), pattern(64, 10)}});
    const Buf empty = image_of("KRVA524", "", {});
    for (const Buf* img : {&two, &four, &empty})
        if (xdsp_otaBin_parse(img->data(), static_cast<int>(img->size()), &bin) < 0) {
            std::fprintf(stderr, "a firmware seed does not parse\n");
            std::exit(1);
        }
    // Head: chunk byte (151 gives 303-byte packets, 0 a refused chunk),
    // flags, refused packet, poll answers (0: done at once; 0x0A: two
    // "running", then failure 2).
    write_seed("ota", "two-items", with_head({151, 0, 0, 0}, two));
    write_seed("ota", "four-items", with_head({151, 0, 0, 0x0A}, four));
    write_seed("ota", "four-items-refused", with_head({40, 0, 2, 0}, four));
    write_seed("ota", "four-items-whole-rest", with_head({255, 0x14, 0, 0x03}, four));
    write_seed("ota", "no-items", with_head({151, 0, 0, 0}, empty));
    write_seed("ota", "bad-chunk", with_head({0, 0x10, 0, 0x20}, two));
    // The program's look at a picked image: of its model, of another, cut short.
    const auto m = [](const char* model) { return static_cast<std::uint8_t>(model_index(model)); };
    write_seed("headers", "firmware-two-items", with_head({m("KRVA615"), 1}, two));
    write_seed("headers", "firmware-other-model", with_head({m("KRVA615"), 1}, four));
    write_seed("headers", "firmware-cut-short", with_head({m("KRVA615"), 1}, Buf(two.begin(), two.end() - 40)));
    write_seed("headers", "firmware-no-items", with_head({m("KRVA524"), 1}, empty));
}

// ---- server -----------------------------------------------------------------

void make_server()
{
    // A beat, a goodbye, an error answer and a frame split by a clear.
    Buf beat(AMSG_HEADER_SIZE + 1 + 1), bye(AMSG_HEADER_SIZE + 1 + 1);
    const std::uint8_t zero = 0;
    amsg_build_frame(0x0103, 0x80, &zero, 1, beat.data());
    amsg_build_frame(0x0102, 0x00, &zero, 1, bye.data());
    Buf big(AMSG_MAX_FRAME);
    const Buf data = pattern(AMSG_MAX_PAYLOAD, 11);
    amsg_build_frame(0x0502, 0x80, data.data(), AMSG_MAX_PAYLOAD, big.data());
    Buf s = beat;
    s.insert(s.end(), bye.begin(), bye.end());
    s.insert(s.end(), kMarker.begin(), kMarker.end());
    s.insert(s.end(), big.begin(), big.end());
    write_seed("server", "beat-goodbye-full", with_head({6, 0x40, 0x00, 0}, s));
    write_seed("server", "beat-goodbye-full-small-buffer", with_head({2, 0x07, 0x11, 0x80}, s));
    write_seed("server", "errors", with_head({4, 0x05, 0x1A, 0x02}, s));
}

// ---- remembered paths -------------------------------------------------------

void make_last_paths()
{
    const auto text = [](const std::string& name, const std::string& t) {
        write_seed("lastpaths", name, Buf(t.begin(), t.end()));
    };
    text("fresh", "upgradeFileName::C:/;\r\nload_local_sceneFileName::C:/;\r\nload_whole_sceneFileName::C:/;\r\n"
                  "save_local_sceneFileName::C:/;\r\nsave_whole_sceneFileName::C:/;\r\n");
    text("paths", "upgradeFileName::/home/u/fw/KRVA615 v1.2.bin;\r\nload_local_sceneFileName::/home/u/场景/a.tqc;\r\n"
                  "load_whole_sceneFileName::/media/usb/b.tqw;\r\nsave_local_sceneFileName::;\r\n"
                  "save_whole_sceneFileName::/home/u/c::d.tqw;\r\n");
    text("one-entry", "upgradeFileName::D:/fw.bin;");
    text("no-separators", "upgradeFileName=D:/fw.bin\nload_local_sceneFileName");
}

void no_pause(int) {}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    g_out = argv[1];
    qzt_log_set_level(0);
    xdsp_keepalive_manual(1);
    xdsp_link_set_challenge(kChallenge);
    xdsp_settle_set_hook(no_pause);
    make_replies();
    make_scenes();
    make_ota();
    make_server();
    make_last_paths();
    return 0;
}
