// Replies of the firmware upgrade commands and of the player, with what the
// player's replies hand to the media callback.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "audiomsg.h"
#include "support/reply_fixture.h"

namespace {

using OtaReplyTest = ReplyTest;

// Builds a firmware-version reply: a count byte n, then `carried` items, each a name text followed
// by a 16-bit version. The count and the items carried can differ. For versions(2, 2) the names
// are "ITAx" and "ITBx" with versions 0x0100 and 0x0101.
Bytes versions(int n, int carried)
{
    Bytes p{static_cast<std::uint8_t>(n)};
    for (int i = 0; i < carried; ++i) {
        put_text(p, std::string("IT") + static_cast<char>('A' + i % 26) + "x");
        put16(p, static_cast<unsigned>(0x0100 + i));
    }
    return p;
}

TEST_F(OtaReplyTest, FirmwareVersions)
{
    ASSERT_EQ(reply(0x0501, versions(2, 2)), 0);
    EXPECT_EQ(m->ota_reply_flag, 1);
    EXPECT_EQ(m->ota_item_count, 2);
    EXPECT_STREQ(m->ota_item_name[0], "ITAx");
    EXPECT_STREQ(m->ota_item_name[1], "ITBx");
    EXPECT_EQ(m->ota_item_version[1], 0x0101);

    // Dropping the last byte leaves the second item's version one byte short. The whole reply is
    // refused and ota_reply_flag goes back to 0.
    Bytes twelve = versions(2, 2);
    twelve.pop_back();
    EXPECT_EQ(reply(0x0501, twelve), AMSG_ST_BAD_LENGTH);
    EXPECT_EQ(m->ota_reply_flag, 0) << "a refused reply leaves the flag cleared";

    // A count of zero with no items is a complete reply, while an empty payload lacks even the
    // count byte.
    ASSERT_EQ(reply(0x0501, {0}), 0);
    EXPECT_EQ(m->ota_item_count, 0);
    EXPECT_EQ(m->ota_reply_flag, 1);
    EXPECT_EQ(reply(0x0501, {}), AMSG_ST_BAD_LENGTH);
    EXPECT_EQ(m->ota_reply_flag, 0);

    // More items than the model holds: the first 16 are kept.
    ASSERT_EQ(reply(0x0501, versions(20, 20)), 0);
    // With 20 items carried the count is capped at 16, and item 15 holds 0x0100 + 15 = 0x010F. The
    // extra items are skipped without an error.
    EXPECT_EQ(m->ota_item_count, 16);
    EXPECT_EQ(m->ota_item_version[15], 0x010F);
}

TEST_F(OtaReplyTest, PacketAcknowledgementAndResult)
{
    // The acknowledgement is a 32-bit packet number, an accept byte and a percent byte, six bytes
    // in all; five are refused below.
    Bytes ack;
    put32(ack, 7);
    ack.insert(ack.end(), {0, 42});
    ASSERT_EQ(reply(0x0502, ack), 0);
    EXPECT_EQ(m->ota_ack_packet, 7);
    EXPECT_EQ(m->ota_ack_accept, 0);
    EXPECT_EQ(m->ota_ack_percent, 42);
    EXPECT_EQ(m->ota_reply_flag, 1);
    ack.pop_back();
    EXPECT_EQ(reply(0x0502, ack), AMSG_ST_BAD_LENGTH);
    EXPECT_EQ(m->ota_reply_flag, 0);

    // Result flags 0 and 1 keep the percent byte, while flags 2, 3 and 9 store -1 in its place.
    // The flag itself is stored as sent.
    struct Case { std::uint8_t flag; std::uint8_t pct; int percent; } cases[] = {
        {1, 30, 30}, {0, 100, 100}, {2, 50, -1}, {3, 50, -1}, {9, 1, -1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(reply(0x0503, {c.flag, c.pct}), 0);
        EXPECT_EQ(m->ota_result_flag, c.flag);
        EXPECT_EQ(m->ota_result_percent, c.percent);
        EXPECT_EQ(m->ota_reply_flag, 1);
    }
    // A single byte lacks the percent byte.
    EXPECT_EQ(reply(0x0503, {1}), AMSG_ST_BAD_LENGTH);
    EXPECT_EQ(m->ota_reply_flag, 0);
}

// --------------------------------------------------------------- player ----

using MediaReplyTest = ReplyTest;

TEST_F(MediaReplyTest, PlayStateStoredAndHandedOn)
{
    // Both commands go through the same checks, so each expectation runs once per command.
    for (int cmd : {0x0601, 0x0602}) {
        recorded_media().clear();
        ASSERT_EQ(reply(cmd, {2, 1, 0}), 0);
        // 0xFF in a field keeps the stored value, so play_state stays 2 while loop becomes 0. The
        // callback gets the merged three bytes {2, 0, 0}, not the raw 0xFF bytes.
        ASSERT_EQ(reply(cmd, {0xFF, 0, 0xFF}), 0);
        EXPECT_EQ(m->media.play_state, 2);
        EXPECT_EQ(m->media.loop, 0);
        ASSERT_EQ(recorded_media().size(), 2u);
        EXPECT_EQ(recorded_media()[1].kind, XDS_MEDIA_PLAY_STATE);
        EXPECT_EQ(recorded_media()[1].data, (Bytes{2, 0, 0}));
        // Two bytes and four bytes are both refused, and neither reaches the callback, so the
        // record count stays at 2.
        expect_refused(cmd, {1, 1}, AMSG_ST_BAD_LENGTH);
        expect_refused(cmd, {1, 1, 1, 1}, AMSG_ST_BAD_LENGTH);
        EXPECT_EQ(recorded_media().size(), 2u);
    }
}

TEST_F(MediaReplyTest, NoCallbackRegistered)
{
    // With no callback the reply is still parsed and stored; only the hand-off is skipped.
    xds_media_set_callback(nullptr);
    EXPECT_EQ(reply(0x0601, {1, 1, 1}), 0);
    EXPECT_EQ(m->media.play_state, 1);
    EXPECT_TRUE(recorded_media().empty());
}

TEST_F(MediaReplyTest, SongListInformation)
{
    // The list info is a 32-bit count, one value byte and 16 info bytes, 21 bytes in all. The byte
    // appended at the end makes 22, which is refused.
    Bytes p;
    put32(p, 321);
    p.push_back(9);
    for (int i = 0; i < 16; ++i) p.push_back(static_cast<std::uint8_t>(0xC0 + i));
    ASSERT_EQ(reply(0x0603, p), 0);
    EXPECT_EQ(m->media.list_info.count, 321);
    EXPECT_EQ(m->media.list_info.value, 9);
    EXPECT_EQ(m->media.list_info.info[15], 0xCF);
    ASSERT_EQ(recorded_media().size(), 1u);
    EXPECT_EQ(recorded_media()[0].kind, XDS_MEDIA_LIST_INFO);
    // The callback data is the stored tXdsSongListInfo as raw bytes, so copying it back recovers
    // the count.
    tXdsSongListInfo got;
    std::memcpy(&got, recorded_media()[0].data.data(), sizeof got);
    EXPECT_EQ(got.count, 321);
    p.push_back(0);
    expect_refused(0x0603, p, AMSG_ST_BAD_LENGTH);
}

// Builds one song item: a 32-bit id, the name length, the path length, then the two texts. The six
// header bytes come before any text.
Bytes song_item(std::uint32_t id, const std::string& name, const std::string& path)
{
    Bytes b;
    put32(b, id);
    b.push_back(static_cast<std::uint8_t>(name.size()));
    b.push_back(static_cast<std::uint8_t>(path.size()));
    put_text(b, name);
    put_text(b, path);
    return b;
}

TEST_F(MediaReplyTest, SongListItems)
{
    Bytes p{2};
    Bytes a = song_item(5, "first", "/m/first.mp3");
    // The second item uses the largest length a byte can give, 255, and an id above 16 bits, so
    // both lengths and all four id bytes are exercised.
    Bytes b = song_item(70000, std::string(255, 'N'), std::string(255, 'P'));
    p.insert(p.end(), a.begin(), a.end());
    p.insert(p.end(), b.begin(), b.end());
    ASSERT_EQ(reply(0x0604, p), 0);
    EXPECT_EQ(m->media.list_valid, 1);
    EXPECT_EQ(m->media.item_count, 2);
    EXPECT_EQ(m->media.item[0].id, 5u);
    EXPECT_STREQ(m->media.item[0].name, "first");
    EXPECT_STREQ(m->media.item[0].path, "/m/first.mp3");
    EXPECT_EQ(std::string(m->media.item[1].name), std::string(255, 'N'));
    EXPECT_EQ(std::string(m->media.item[1].path), std::string(255, 'P'));
    ASSERT_EQ(recorded_media().size(), 1u);
    EXPECT_EQ(recorded_media()[0].kind, XDS_MEDIA_LIST_ITEMS);
    tXdsMediaSongList list;
    // The callback hands on the whole tXdsMediaSongList, count and items together.
    std::memcpy(&list, recorded_media()[0].data.data(), sizeof list);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.item[1].id, 70000u);

    // A shortfall anywhere refuses the reply and stores no item.
    recorded_media().clear();
    Bytes cut = p;
    cut.pop_back();
    // The marker shows that a refused reply writes no item, because the lengths are checked before
    // anything is copied.
    std::strcpy(m->media.item[0].name, "old");
    EXPECT_EQ(reply(0x0604, cut), AMSG_ST_BAD_LENGTH);
    EXPECT_EQ(m->media.list_valid, 0);
    EXPECT_EQ(m->media.item_count, 0);
    EXPECT_STREQ(m->media.item[0].name, "old");
    // Count 1 followed by five bytes is one short of the six-byte item header.
    Bytes head_short{1, 1, 0, 0, 0, 0};
    EXPECT_EQ(reply(0x0604, head_short), AMSG_ST_BAD_LENGTH);
    EXPECT_EQ(reply(0x0604, {}), AMSG_ST_BAD_LENGTH);
    EXPECT_TRUE(recorded_media().empty());

    // An item count above 8 reads eight items.
    Bytes nine{9};
    // Nine items, each with an empty path; only the first eight are read and the reply still
    // returns 0.
    for (int i = 0; i < 9; ++i) {
        Bytes it = song_item(static_cast<std::uint32_t>(i), "s" + std::to_string(i), "");
        nine.insert(nine.end(), it.begin(), it.end());
    }
    ASSERT_EQ(reply(0x0604, nine), 0);
    EXPECT_EQ(m->media.item_count, 8);
    EXPECT_STREQ(m->media.item[7].name, "s7");
}

TEST_F(MediaReplyTest, EmptySongList)
{
    // Count 0 is followed by one byte that is handed to the callback as XDS_MEDIA_LIST_EMPTY, and
    // list_valid is cleared rather than set.
    ASSERT_EQ(reply(0x0604, {0, 0x2A}), 0);
    EXPECT_EQ(m->media.list_valid, 0);
    ASSERT_EQ(recorded_media().size(), 1u);
    EXPECT_EQ(recorded_media()[0].kind, XDS_MEDIA_LIST_EMPTY);
    EXPECT_EQ(recorded_media()[0].data, (Bytes{0x2A}));
    // Without the byte to hand on the reply is too short.
    EXPECT_EQ(reply(0x0604, {0}), AMSG_ST_BAD_LENGTH);
    EXPECT_EQ(recorded_media().size(), 1u);
}

// Builds a song-info reply: a 32-bit n1, a 16-bit n2, a 16-bit n3, a 32-bit n4, four length bytes,
// then the four texts. The fixed head is therefore 16 bytes.
Bytes song_info(const std::string& t0, const std::string& t1, const std::string& t2, const std::string& t3,
                unsigned n2)
{
    Bytes p;
    put32(p, 11);
    put16(p, n2);
    put16(p, 33);
    put32(p, 44);
    for (const std::string* t : {&t0, &t1, &t2, &t3}) p.push_back(static_cast<std::uint8_t>(t->size()));
    for (const std::string* t : {&t0, &t1, &t2, &t3}) put_text(p, *t);
    return p;
}

TEST_F(MediaReplyTest, SongInformation)
{
    for (int cmd : {0x0605, 0x0606}) {
        recorded_media().clear();
        // n2 is sent as 0xFFFF and read back as -1, so it is kept as a signed 16-bit value.
        ASSERT_EQ(reply(cmd, song_info("Song", "Artist", "Album", "Extra", 0xFFFF)), 0);
        const tXdsSongInfo& s = m->media.song;
        EXPECT_EQ(m->media.song_valid, 1);
        EXPECT_EQ(s.n1, 11);
        EXPECT_EQ(s.n2, -1);
        EXPECT_EQ(s.n3, 33);
        EXPECT_EQ(s.n4, 44);
        EXPECT_STREQ(s.name, "Song");
        EXPECT_STREQ(s.text1, "Artist");
        EXPECT_STREQ(s.text2, "Album");
        EXPECT_STREQ(s.text3, "Extra");
        ASSERT_EQ(recorded_media().size(), 1u);
        EXPECT_EQ(recorded_media()[0].kind, XDS_MEDIA_SONG_INFO);

        // Texts longer than their room are cut and terminated; the next text
        // is still found where the lengths put it.
        ASSERT_EQ(reply(cmd, song_info(std::string(255, 'a'), std::string(200, 'b'), std::string(200, 'c'),
                                       std::string(255, 'd'), 2)),
                  0);
        // By the expected lengths, name and text3 keep all 255 characters, text1 keeps 31 and
        // text2 keeps 127, each followed by a terminator.
        EXPECT_EQ(s.n2, 2);
        EXPECT_EQ(std::string(s.name), std::string(255, 'a'));
        EXPECT_EQ(std::string(s.text1), std::string(31, 'b'));
        EXPECT_EQ(std::string(s.text2), std::string(127, 'c'));
        EXPECT_EQ(std::string(s.text3), std::string(255, 'd'));

        Bytes cut = song_info("Song", "A", "B", "C", 0);
        cut.pop_back();
        EXPECT_EQ(reply(cmd, cut), AMSG_ST_BAD_LENGTH);
        EXPECT_EQ(m->media.song_valid, 0);
        // Fifteen bytes are one short of the 16-byte head, so not even the text lengths can be
        // read.
        EXPECT_EQ(reply(cmd, Bytes(15, 0)), AMSG_ST_BAD_LENGTH);
        // Only the two accepted replies reached the callback.
        EXPECT_EQ(recorded_media().size(), 2u);
    }
}

}  // namespace
