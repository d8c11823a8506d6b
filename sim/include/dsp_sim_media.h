// Test controls of the simulated processor's music player (commands
// 0x0601..0x0606, served on the player's own link: a test runs a second
// Processor as that link's peer).
#ifndef DSP_SIM_MEDIA_H
#define DSP_SIM_MEDIA_H

#include "dsp_sim.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dsp_sim {

// One song of the player's list. Texts longer than 255 bytes are cut when
// they are sent.
struct MediaSong {
    std::uint32_t id = 0;
    std::string name;
    std::string path;
    // The song information: four numbers and three more texts, sent as the
    // player keeps them (u32, u16, u16, u32).
    std::uint32_t n1 = 0;
    std::uint16_t n2 = 0;
    std::uint16_t n3 = 0;
    std::uint32_t n4 = 0;
    std::string text1;
    std::string text2;
    std::string text3;
};

struct MediaPlayer {
    std::uint8_t state = 0;  // play state 0..2
    std::uint8_t loop = 0;   // 0..1
    std::uint8_t mode = 0;   // 0..1
    std::size_t current = 0; // index of the current song
    std::uint8_t list_value = 0;                 // byte 4 of the song-list information
    std::array<std::uint8_t, 16> list_info{};    // bytes 5..20 of it
    std::vector<MediaSong> songs;
};

// The player as it stands, and a player to start from.
MediaPlayer media_player(Processor& processor);
void media_load_player(Processor& processor, const MediaPlayer& player);

}  // namespace dsp_sim

#endif
