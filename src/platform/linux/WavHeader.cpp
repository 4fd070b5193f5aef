/*
 * Validates the opening bytes of a RIFF/WAVE file and pulls out its format and where its samples
 * lie. parseWavHeader walks the chunk list from byte 12 and hands the single fmt chunk to readFmt.
 * readFmt decodes the little-endian fields and checks them against audiolimits and layoutAgrees.
 * The first data chunk ends the walk and yields the result. Every offset is compared with size
 * before it is read, but the data chunk's length is checked against fileSize, since its samples
 * may lie beyond what was read.
 */
#include "WavHeader.h"

#include <cstring>

namespace sayo {

namespace {

constexpr int TagPcm = 1;
constexpr int TagMsAdpcm = 2;
constexpr int TagFloat = 3;
constexpr int TagALaw = 6;
constexpr int TagMuLaw = 7;
constexpr int TagImaAdpcm = 0x11;
constexpr int TagExtensible = 0xFFFE;
constexpr std::size_t ChunkHeader = 8;
constexpr std::uint32_t MinFmtSize = 16;
constexpr std::uint32_t MinExtensibleSize = 40;

std::uint32_t le32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    // The top byte is widened to unsigned before shifting, so a byte of 0x80 or more does not
    // shift into the sign bit of an int.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

int le16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] | (b[1] << 8);
}

bool oneOf(int value, std::initializer_list<int> allowed)
{
    for (const int a : allowed) {
        if (value == a)
            return true;
    }
    return false;
}

// The sample layout a format tag allows; compressed blocks only need a sane size.
bool layoutAgrees(const WavFormat& f)
{
    // Each sample is rounded up to whole bytes: 16-bit stereo gives 2 * 2 = 4, and 24-bit mono
    // gives (24 + 7) / 8 = 3.
    const int bytesPerFrame = f.channels * ((f.bitsPerSample + 7) / 8);
    switch (f.formatTag) {
    case TagPcm: return oneOf(f.bitsPerSample, {8, 16, 24, 32}) && f.blockAlign == bytesPerFrame;
    case TagFloat: return oneOf(f.bitsPerSample, {32, 64}) && f.blockAlign == bytesPerFrame;
    case TagALaw:
    case TagMuLaw: return f.bitsPerSample == 8 && f.blockAlign == f.channels;
    case TagExtensible: return oneOf(f.bitsPerSample, {8, 16, 24, 32, 64}) && f.blockAlign == bytesPerFrame;
    case TagMsAdpcm:
    // blockAlign must be at least 4 bytes per channel (8 for stereo) and at most 0x8000.
    case TagImaAdpcm: return f.bitsPerSample == 4 && f.blockAlign >= 4 * f.channels && f.blockAlign <= 0x8000;
    default: return false;
    }
}

bool readFmt(const char* chunk, std::uint32_t chunkSize, WavFormat* f)
{
    if (chunkSize < MinFmtSize)
        return false;
    f->formatTag = le16(chunk);
    f->channels = le16(chunk + 2);
    const std::uint32_t rate = le32(chunk + 4);
    f->blockAlign = le16(chunk + 12);
    f->bitsPerSample = le16(chunk + 14);
    // The fields are decoded before the extensible size check; every offset read lies within the
    // first 16 bytes, which the earlier check guarantees.
    if (f->formatTag == TagExtensible && chunkSize < MinExtensibleSize)
        return false;
    if (f->channels < 1 || f->channels > audiolimits::MaxChannels)
        return false;
    if (rate < static_cast<std::uint32_t>(audiolimits::MinRate)
        || rate > static_cast<std::uint32_t>(audiolimits::MaxRate))
        return false;
    f->sampleRate = static_cast<int>(rate);
    return layoutAgrees(*f);
}

} // namespace

bool looksLikeWav(const char* data, std::size_t size)
{
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
}

std::optional<WavFormat> parseWavHeader(const char* data, std::size_t size, std::uint64_t fileSize)
{
    if (!data || !looksLikeWav(data, size) || fileSize < size)
        return std::nullopt;
    WavFormat format;
    bool haveFmt = false;
    std::size_t at = 12;
    // Chunks follow one another, each padded to an even length; fmt must come before data.
    while (size - at >= ChunkHeader) {
        const char* id = data + at;
        const std::uint32_t chunkSize = le32(data + at + 4);
        const std::size_t body = at + ChunkHeader;
        if (std::memcmp(id, "data", 4) == 0) {
            // The subtraction cannot wrap: body is at most size, and fileSize is at least size.
            if (!haveFmt || chunkSize > fileSize - body)
                return std::nullopt;
            format.dataOffset = body;
            format.dataSize = chunkSize;
            return format;
        }
        if (chunkSize > size - body)
            return std::nullopt; // a chunk before the samples that runs past what was read
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (haveFmt || !readFmt(data + body, chunkSize, &format))
                return std::nullopt;
            haveFmt = true;
        }
        // An odd-sized chunk is followed by one pad byte, so a 5-byte chunk at 12 moves at to 12 +
        // 8 + 5 + 1 = 26.
        at = body + chunkSize + (chunkSize & 1);
        if (at > size)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace sayo
