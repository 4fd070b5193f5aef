// Key sequences: any text either fails with a message and no keys, or gives keys that all come up again, within
// the event cap.
#include "FuzzSupport.h"
#include "dictation/KeySequence.h"
#include "platform/sim/UsKeyboardLayout.h"

#include <map>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace sayo;
    const KeyParseResult result
        = parseKeySequence(QString::fromUtf8(fuzz::bytes(data, size)), uslayout::keyScan, uslayout::keyChar);
    if (!result.ok) {
        FUZZ_CHECK(result.events.empty());
        FUZZ_CHECK(!result.error.isEmpty());
        return 0;
    }
    FUZZ_CHECK(result.events.size() <= static_cast<std::size_t>(MaxKeyEvents));
    std::map<int, int> held;
    for (const KeyEvent& e : result.events) {
        int& n = held[e.vk];
        n += e.down ? 1 : -1;
        FUZZ_CHECK(n == 0 || n == 1); // never pressed twice, never released unpressed
    }
    for (const auto& [vk, n] : held)
        FUZZ_CHECK(n == 0);
    return 0;
}
