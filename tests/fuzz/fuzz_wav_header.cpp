// A sound file with any bytes, opened and read as the recognizer's file input does: it opens or says why not,
// and reading it ends (bounded by a time-out) without a crash.
#include "FuzzSupport.h"
#include "platform/linux/AudioInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace sayo;
    const QString path = fuzz::emptyScratchDir() + QStringLiteral("/input.wav");
    fuzz::writeFile(path, fuzz::bytes(data, size));
    QString error;
    std::unique_ptr<AudioInput> input = AudioInput::open(path, false, &error);
    if (!input) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    FUZZ_CHECK(input->readToEnd(2000).has_value());
    return 0;
}
