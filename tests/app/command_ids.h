// Command ids of the processor's frames as the tests look for them in the
// simulated processor's log. Written out here, apart from the library, so
// that a wrong id in the library shows as a failed test.
#ifndef TALVORINE_TESTS_COMMAND_IDS_H
#define TALVORINE_TESTS_COMMAND_IDS_H

#include <cstdint>

namespace cmd_id {

constexpr std::uint16_t kLink = 0x0101;
constexpr std::uint16_t kGoodbye = 0x0102;
constexpr std::uint16_t kBeat = 0x0103;
constexpr std::uint16_t kChannelRecord = 0x0201;    // one output's 20-byte record
constexpr std::uint16_t kMainVolume = 0x0301;
constexpr std::uint16_t kSource = 0x0303;           // main and mix source
constexpr std::uint16_t kMatrix = 0x0305;
constexpr std::uint16_t kBandEq = 0x0307;           // equaliser band records
constexpr std::uint16_t kDelayGroup = 0x030d;
constexpr std::uint16_t kPreset = 0x0401;
constexpr std::uint16_t kSystem1 = 0x0403;          // reverse gear, voice enhance
constexpr std::uint16_t kSystem2 = 0x0405;          // the joint among others
constexpr std::uint16_t kInputVolume = 0x0407;
constexpr std::uint16_t kFactoryReset = 0x0409;
constexpr std::uint16_t kClientSceneRead = 0x040a;
constexpr std::uint16_t kClientSceneWrite = 0x040b;  // scene packets to the processor
constexpr std::uint16_t kWholeSceneRead = 0x040c;
constexpr std::uint16_t kWholeSceneWrite = 0x040d;   // scene packets to the processor
constexpr std::uint16_t kSteeringWheel = 0x040e;
constexpr std::uint16_t kLock = 0x0412;
constexpr std::uint16_t kOtaData = 0x0502;

}  // namespace cmd_id

#endif
