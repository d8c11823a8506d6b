// Replies of the voltage query and of the system, preset, scene,
// steering-wheel, Wi-Fi, lock, input-sensitivity and zone-gain commands.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "audiomsg.h"
#include "support/reply_fixture.h"
#include "xdsp_product_v2.h"

namespace {

using SystemReplyTest = ReplyTest;

// The voltage is a signed 32-bit value in hundredths. 1234 gives 12.34, and -250, sent as its
// two's-complement bit pattern, gives -2.5.
TEST_F(SystemReplyTest, Voltage)
{
    Bytes p;
    put32(p, 1234);
    ASSERT_EQ(reply(0x0311, p), 0);
    EXPECT_FLOAT_EQ(m->voltage, 12.34f);
    EXPECT_EQ(m->voltage_flag, 1);
    Bytes neg;
    put32(neg, static_cast<std::uint32_t>(-250));
    ASSERT_EQ(reply(0x0311, neg), 0);
    EXPECT_FLOAT_EQ(m->voltage, -2.5f);
    // The flag is cleared before a three-byte reply, which is one byte short of the 32-bit value.
    m->voltage_flag = 0;
    expect_refused(0x0311, {1, 2, 3}, AMSG_ST_BAD_LENGTH);
}

// Builds a preset-list reply: the current-preset byte followed by names separated by ';'.
Bytes preset_list(std::uint8_t current, const std::string& text)
{
    Bytes p{current};
    put_text(p, text);
    return p;
}

TEST_F(SystemReplyTest, PresetList)
{
    // Three names fill slots 0 to 2 and mark them filled, while slot 3 stays unfilled.
    ASSERT_EQ(reply(0x0402, preset_list(2, "A;B;C")), 0);
    EXPECT_EQ(m->cur_preset, 2);
    EXPECT_EQ(m->preset_count, 3);
    EXPECT_STREQ(m->preset_name[0], "A");
    EXPECT_STREQ(m->preset_name[1], "B");
    EXPECT_STREQ(m->preset_name[2], "C");
    EXPECT_EQ(m->preset_filled[2], 1);
    EXPECT_EQ(m->preset_filled[3], 0);

    // Seven names give six, because the count is capped at six and p7 is dropped.
    ASSERT_EQ(reply(0x0402, preset_list(0, "p1;p2;p3;p4;p5;p6;p7")), 0);
    EXPECT_EQ(m->preset_count, 6);
    EXPECT_STREQ(m->preset_name[5], "p6");

    // A trailing ';' yields a second, empty name, so the count is 2.
    ASSERT_EQ(reply(0x0402, preset_list(1, "only;")), 0);
    EXPECT_EQ(m->preset_count, 2);
    EXPECT_STREQ(m->preset_name[0], "only");
    EXPECT_STREQ(m->preset_name[1], "");

    // Names are cut to 36 bytes and terminated.
    ASSERT_EQ(reply(0x0402, preset_list(0, std::string(50, 'x') + ";y")), 0);
    // Fifty 'x' characters come back as 36, and the next name is still found after the ';'.
    EXPECT_EQ(std::string(m->preset_name[0]), std::string(36, 'x'));
    EXPECT_STREQ(m->preset_name[1], "y");

    // The whole 256-byte reply of separators: every piece empty, six kept.
    ASSERT_EQ(reply(0x0402, preset_list(0, std::string(255, ';'))), 0);
    // 255 separators plus the preset byte make 256 bytes, the largest reply accepted. Every piece
    // is empty, and still only six are kept.
    EXPECT_EQ(m->preset_count, 6);

    // One byte carries no name text, and 1 + 256 = 257 bytes is over the limit.
    expect_refused(0x0402, {1}, AMSG_ST_BAD_LENGTH);
    expect_refused(0x0402, preset_list(0, std::string(256, 'a')), AMSG_ST_BAD_LENGTH);
}

TEST_F(SystemReplyTest, Sys1Record)
{
    // Thirteen 0xFF bytes are a full record in which each field is 0xFF, and the call returns 0;
    // twelve bytes are too short.
    expect_refused(0x0404, Bytes(13, 0xFF), 0);
    expect_refused(0x0404, Bytes(12, 1), AMSG_ST_BAD_LENGTH);

    // Delays are counted in tenths, so 2 gives 0.2 and 15 gives 1.5. Bytes 5 and 6 form the
    // little-endian power-save word 0x8258.
    ASSERT_EQ(reply(0x0404, {14, 60, 4, 2, 15, 0x58, 0x82, 33, 7, 1, 1, 0, 0xFF}), 0);
    EXPECT_EQ(m->noise_gate, 14);
    EXPECT_EQ(m->main_atten, 60);
    EXPECT_EQ(m->boot_source, 4);
    EXPECT_FLOAT_EQ(m->power_on_delay, 0.2f);
    EXPECT_FLOAT_EQ(m->power_off_delay, 1.5f);
    EXPECT_EQ(m->power_save, 0x8258);
    EXPECT_EQ(m->carback_vol, 33);
    EXPECT_EQ(m->voice_enhance, 7);
    EXPECT_EQ(m->dynamic_bass, 1);
    EXPECT_EQ(m->bridge, 1);
    EXPECT_EQ(m->amp_enable, 0);

    // The power-save word is unchanged when its low byte is 0xFF, whatever
    // the high byte.
    Bytes p(13, 0xFF);
    // Only the high byte of the power-save word is set; with its low byte still 0xFF, the word is
    // left alone.
    p[6] = 0x80;
    expect_refused(0x0404, p, 0);
}

TEST_F(SystemReplyTest, Sys2AndInputVolumesTakeWhatTheyCarry)
{
    // Sys2 reads as many bytes as arrive, and 0xFF keeps a field. Here virt2d keeps 0 and virt3d
    // takes 1, and the two-byte reply below sets only joint.
    ASSERT_EQ(reply(0x0406, {0xFF, 1, 0xFF, 1, 0xFF, 0xFF, 0xFF, 0xFF}), 0);
    EXPECT_EQ(m->joint, 1);
    EXPECT_EQ(m->virt2d, 0);
    EXPECT_EQ(m->virt3d, 1);
    ASSERT_EQ(reply(0x0406, {0xFF, 2}), 0);
    EXPECT_EQ(m->joint, 2);
    EXPECT_EQ(m->virt3d, 1);
    // An empty Sys2 reply returns 0.
    expect_refused(0x0406, {}, 0);

    // Input volumes start at source 1. Byte 0 goes to in_vol[1], 0xFF keeps in_vol[2] at 50, and
    // sources past the last byte stay at 50.
    ASSERT_EQ(reply(0x0408, {10, 0xFF, 20}), 0);
    EXPECT_EQ(m->in_vol[1], 10);
    EXPECT_EQ(m->in_vol[2], 50);
    EXPECT_EQ(m->in_vol[3], 20);
    EXPECT_EQ(m->in_vol[4], 50);
    Bytes all(12, 25);
    // Byte k lands in in_vol[k + 1], so twelve bytes reach in_vol[12] and in_vol[0] is never
    // written.
    ASSERT_EQ(reply(0x0408, all), 0);
    EXPECT_EQ(m->in_vol[10], 25);
    EXPECT_EQ(m->in_vol[0], 50) << "source 0 is not in the record";
}

TEST_F(SystemReplyTest, ScenePackets)
{
    // Packet 0 carries the packet count as a 16-bit value after the 16-bit index. Three bytes or a
    // lone byte are refused.
    for (int cmd : {0x040a, 0x040c}) {
        ASSERT_EQ(reply(cmd, {0, 0, 3, 0}), 0);
        EXPECT_EQ(m->scene_packet_count, 3);
        expect_refused(cmd, {0, 0, 3}, AMSG_ST_BAD_LENGTH);
        expect_refused(cmd, {1}, AMSG_ST_BAD_LENGTH);

        m->scene_packet_arrived = 0;
        // Packet 2 with 514 data bytes fills the buffer exactly. The byte values wrap, so point
        // 513 holds 513 mod 256.
        Bytes p;
        put16(p, 2);
        for (int i = 0; i < 514; ++i) p.push_back(static_cast<std::uint8_t>(i));
        ASSERT_EQ(reply(cmd, p), 0);
        EXPECT_EQ(m->scene_packet_arrived, 1);
        EXPECT_EQ(m->scene_packet_len, 514);
        EXPECT_EQ(m->scene_packet[513], static_cast<std::uint8_t>(513));

        // More than the packet buffer holds is refused, not cut.
        m->scene_packet_arrived = 0;
        p.push_back(0xAB);
        expect_refused(cmd, p, AMSG_ST_BAD_LENGTH);

        // A data packet with no data is still marked arrived, with length 0.
        Bytes empty;
        put16(empty, 1);
        ASSERT_EQ(reply(cmd, empty), 0);
        EXPECT_EQ(m->scene_packet_arrived, 1);
        EXPECT_EQ(m->scene_packet_len, 0);
    }
}

// ------------------------------------------------------- steering wheel ----

std::uint32_t swc_word(unsigned id, unsigned state, unsigned attr, unsigned key)
{
    // Packs a steering-wheel word: id from bit 24 up, state in bits 20–23, attribute in bits
    // 16–19, key in the low 16 bits. swc_word(1, 3, 1, 0x0041) = 0x01310041.
    return (id << 24) | (state << 20) | (attr << 16) | key;
}

TEST_F(SystemReplyTest, SwcQueryAnswer)
{
    // Function 7 is preset so the check below can show that an answer clears functions it doesn't
    // name.
    m->swc_func[7] = tSwcFunc{7, 1, 1, 99};
    // Subcommand 1 with a count of 2, followed by two 32-bit words.
    Bytes p{1, 2};
    put32(p, swc_word(1, 3, 1, 0x0041));
    put32(p, swc_word(9, 1, 15, 0xFFFF));
    ASSERT_EQ(reply(0x040e, p), 0);
    EXPECT_EQ(m->swc_query_flag, 1);
    EXPECT_EQ(m->swc_func[1].id, 1);
    EXPECT_EQ(m->swc_func[1].state, 3);
    EXPECT_EQ(m->swc_func[1].attribute, 1);
    EXPECT_EQ(m->swc_func[1].key, 0x0041);
    EXPECT_EQ(m->swc_func[9].attribute, 15);
    EXPECT_EQ(m->swc_func[9].key, 0xFFFF);
    EXPECT_EQ(m->swc_func[7].key, 0) << "functions the answer does not name read zero";

    // A function id above 9 refuses the whole answer.
    Bytes bad{1, 2};
    // The second word names id 10, so the reply returns AMSG_ST_BAD_INDEX. Function 1 keeps its
    // key and function 2 stays 0, so nothing is written when any id is out of range.
    put32(bad, swc_word(2, 1, 0, 5));
    put32(bad, swc_word(10, 1, 0, 5));
    m->swc_query_flag = 1;
    const int key1 = m->swc_func[1].key;
    EXPECT_EQ(reply(0x040e, bad), AMSG_ST_BAD_INDEX);
    EXPECT_EQ(m->swc_query_flag, 0);
    EXPECT_EQ(m->swc_func[1].key, key1);
    EXPECT_EQ(m->swc_func[2].key, 0);

    // A count of 2 with only one word is short, while a count of 0 with no words is accepted.
    Bytes short_answer{1, 2};
    put32(short_answer, swc_word(1, 1, 0, 1));
    EXPECT_EQ(reply(0x040e, short_answer), AMSG_ST_BAD_LENGTH);
    EXPECT_EQ(reply(0x040e, {1, 0}), 0);
    EXPECT_EQ(m->swc_func[1].key, 0) << "an empty answer clears every function";
}

TEST_F(SystemReplyTest, SwcAcknowledgementsReportAndMode)
{
    // Each single-byte acknowledgement clears swc_query_flag, and subcommands 2 and 9 on their own
    // return AMSG_ST_BAD_INDEX.
    struct Ack { std::uint8_t sub; int status; } acks[] = {
        {1, 0}, {2, AMSG_ST_BAD_INDEX}, {3, 0}, {5, 0}, {7, 0}, {8, 0}, {9, AMSG_ST_BAD_INDEX},
    };
    for (const auto& a : acks) {
        m->swc_query_flag = 1;
        EXPECT_EQ(reply(0x040e, {a.sub}), a.status) << int(a.sub);
        EXPECT_EQ(m->swc_query_flag, 0);
    }
    EXPECT_EQ(reply(0x040e, {}), AMSG_ST_BAD_LENGTH);

    // Subcommand 2 with three bytes fills swc_result and raises one XDSP_REPORT_SWC report
    // pointing at it. {2, 0, 1} carries one byte too few and raises no report.
    ASSERT_EQ(reply(0x040e, {2, 2, 4, 6}), 0);
    ASSERT_EQ(recorded_reports().size(), 1u);
    EXPECT_EQ(recorded_reports()[0].type, XDSP_REPORT_SWC);
    EXPECT_EQ(recorded_reports()[0].data, &m->swc_result);
    EXPECT_EQ(m->swc_result.result, 2);
    EXPECT_EQ(m->swc_result.first, 4);
    EXPECT_EQ(m->swc_result.second, 6);
    EXPECT_EQ(reply(0x040e, {2, 0, 1}), AMSG_ST_BAD_LENGTH);
    EXPECT_EQ(recorded_reports().size(), 1u);

    // Subcommand 8 stores the mode and raises the query flag. Mode 2 is out of range, so it keeps
    // mode 1 and clears the flag, and subcommand 6 with a second byte is refused.
    ASSERT_EQ(reply(0x040e, {8, 1}), 0);
    EXPECT_EQ(m->swc_mode, 1);
    EXPECT_EQ(m->swc_query_flag, 1);
    EXPECT_EQ(reply(0x040e, {8, 2}), AMSG_ST_BAD_INDEX);
    EXPECT_EQ(m->swc_mode, 1);
    EXPECT_EQ(m->swc_query_flag, 0);
    EXPECT_EQ(reply(0x040e, {6, 1}), AMSG_ST_BAD_LENGTH);
}

// -------------------------------------------- Wi-Fi, lock, inputs, zones ----

TEST_F(SystemReplyTest, WifiState)
{
    // A state byte, then a signed signal byte (0xB5 = 181, and 181 − 256 = -75), then a 64-byte
    // name. The name may fill all 64 bytes with no terminator.
    Bytes p{1, 0xB5};
    Bytes name(64, 'n');
    p.insert(p.end(), name.begin(), name.end());
    ASSERT_EQ(reply(0x0411, p), 0);
    EXPECT_EQ(m->wifi_state, 1);
    EXPECT_EQ(m->wifi_signal, -75);
    EXPECT_EQ(std::string(m->wifi_name), std::string(64, 'n'));
    // A terminator inside the 64 bytes ends the name early.
    p[2] = 'a';
    p[3] = 0;
    ASSERT_EQ(reply(0x0411, p), 0);
    EXPECT_STREQ(m->wifi_name, "a");
    // 65 bytes are one short.
    p.pop_back();
    expect_refused(0x0411, p, AMSG_ST_BAD_LENGTH);
}

TEST_F(SystemReplyTest, LockKeepsOnlyTheFlag)
{
    // The lock reply is a flag byte followed by a 16-byte password field, 17 bytes in all.
    Bytes p{1};
    put_text(p, "secret");
    p.resize(17, 0);
    ASSERT_EQ(reply(0x0413, p), 0);
    EXPECT_EQ(m->locked, 1);
    // The whole model is searched byte by byte for the password text, showing it was not copied
    // in.
    const Bytes image = model_image(m);
    const std::string all(image.begin(), image.end());
    EXPECT_EQ(all.find("secret"), std::string::npos) << "the password is not kept";
    p.pop_back();
    expect_refused(0x0413, p, AMSG_ST_BAD_LENGTH);
}

TEST_F(SystemReplyTest, InputSensitivities)
{
    // The leading byte is not a sensitivity. The eight bytes after it go to in_sens[0] through
    // in_sens[7], and in_sens[8] stays 0.
    Bytes p{0xAA};
    for (int i = 0; i < 8; ++i) p.push_back(static_cast<std::uint8_t>(10 + i));  // 8 main inputs
    ASSERT_EQ(reply(0x0416, p), 0);
    EXPECT_EQ(m->in_sens[0], 10);
    EXPECT_EQ(m->in_sens[7], 17);
    EXPECT_EQ(m->in_sens[8], 0);
    p.pop_back();
    expect_refused(0x0416, p, AMSG_ST_BAD_LENGTH);
}

TEST_F(SystemReplyTest, ZoneGains)
{
    // A count, then three bytes per zone: a 16-bit raw gain and a flag byte. The expected gains
    // fit (raw − 600) / 10, so 565 gives -3.5 and 720 gives 12.0.
    Bytes p{2};
    put16(p, 565);
    p.push_back(1);
    put16(p, 720);
    p.push_back(0);
    ASSERT_EQ(reply(0x0418, p), 0);
    EXPECT_FLOAT_EQ(m->zone[0].gain, -3.5f);
    EXPECT_EQ(m->zone[0].flag, 1);
    EXPECT_FLOAT_EQ(m->zone[1].gain, 12.0f);

    // Sixteen zones are accepted.
    Bytes full{16};
    for (int k = 0; k < 16; ++k) {
        put16(full, 600);
        full.push_back(static_cast<std::uint8_t>(k));
    }
    ASSERT_EQ(reply(0x0418, full), 0);
    EXPECT_EQ(m->zone[15].flag, 15);

    // Seventeen zones with their full 1 + 51 bytes are refused for the index, not the length.
    Bytes many{17};
    many.resize(1 + 3 * 17, 0);
    expect_refused(0x0418, many, AMSG_ST_BAD_INDEX);
    // {1, 0x58} lacks two bytes of its zone, and a count of 3 carrying two zones lacks three
    // bytes.
    expect_refused(0x0418, {1, 0x58}, AMSG_ST_BAD_LENGTH);
    p[0] = 3;
    expect_refused(0x0418, p, AMSG_ST_BAD_LENGTH);
}

}  // namespace
