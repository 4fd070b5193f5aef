#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace sayo {

/// The limits every audio file Sayo reads must keep; a header outside them is refused before any buffer is sized
/// from it.
namespace audiolimits {
constexpr int MinRate = 1000;
constexpr int MaxRate = 384000;
constexpr int MaxChannels = 8;
} // namespace audiolimits

/// What a WAV file's header says, once checked.
struct WavFormat {
    int formatTag = 0; // 1 PCM, 3 float, 6 A-law, 7 mu-law, 0xFFFE extensible
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int blockAlign = 0;
    std::uint64_t dataOffset = 0; // where the samples begin in the file
    std::uint64_t dataSize = 0;   // bytes of samples
};

/// True when data opens like a RIFF/WAVE file (12 bytes), whether or not the rest is sound.
bool looksLikeWav(const char* data, std::size_t size);

/// Checks the header of a RIFF/WAVE file: data holds the file's first size bytes and fileSize is the whole
/// file's length (at least size). The "fmt " chunk and the head of the "data" chunk must lie within data; the
/// rate, channels, sample size and block alignment must be sane and agree, and the samples must fit in the file.
/// Nullopt for anything else, never a read outside data. Pure; any thread.
std::optional<WavFormat> parseWavHeader(const char* data, std::size_t size, std::uint64_t fileSize);

/// The same for a file held whole in data.
inline std::optional<WavFormat> parseWavHeader(const char* data, std::size_t size)
{
    return parseWavHeader(data, size, size);
}

} // namespace sayo
