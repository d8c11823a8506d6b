// Placeholder source until the transport lands.
namespace car_audio_placeholder { int unused = 0; }
