#include "clsKeyboard.h"

#include "platform/VirtualKeys.h"

#include <array>

namespace sayo {
namespace {

// Pressed and released in this order, as the key-scan bits are numbered.
constexpr std::array<vk::ScanModifier, 3> Modifiers{{
    {vk::ScanShift, vk::Shift},
    {vk::ScanControl, vk::Control},
    {vk::ScanAlt, vk::Menu},
}};

} // namespace

clsKeyboard::clsKeyboard(KeyOutput& keys, Clock& clock)
    : m_keys(keys)
    , m_clock(clock)
{
}

void clsKeyboard::inject(int vk, bool down, bool extended, int scan)
{
    // A refused event is not retried: the steps after it, above all the releases, still run.
    static_cast<void>(m_keys.injectKey(KeyEvent{vk, down, extended, scan}));
}

void clsKeyboard::PressKey(const QString& sKey, bool bHold, bool bRelease)
{
    if (sKey.isEmpty())
        return;
    const int scanResult = m_keys.keyScan(sKey.front());
    const int code = scanResult & 0xff;
    if (scanResult <= 0 || code == 0 || code == 0xff)
        return;
    const bool extended = m_keys.keyChar(code).unicode() == 0;
    const int scan = m_keys.scanCode(code);
    if (!bRelease) {
        for (const auto& m : Modifiers) {
            if (scanResult & m.bit)
                inject(m.vk, true, false, 0);
        }
        inject(code, true, extended, scan);
    }
    if (bHold)
        return;
    inject(code, false, extended, scan);
    for (const auto& m : Modifiers) {
        if (scanResult & m.bit)
            inject(m.vk, false, false, 0);
    }
}

void clsKeyboard::PressString(const QString& sString, bool bDoEvents)
{
    for (QChar c : sString) {
        PressKey(QString(c), false, false);
        m_clock.sleep(20);
        if (bDoEvents)
            m_clock.doEvents();
    }
}

void clsKeyboard::PressKeyVK(int keyPress, bool bHold, bool bRelease, bool bCompatible)
{
    if (keyPress < 1 || keyPress > 254)
        return;
    const bool extended = m_keys.keyChar(keyPress).unicode() == 0 && !bCompatible;
    const int scan = m_keys.scanCode(keyPress);
    if (!bRelease)
        inject(keyPress, true, extended, scan);
    if (!bHold)
        inject(keyPress, false, extended, scan);
}

void clsKeyboard::GetLockStatus(bool& bCapsLock, bool& bNumLock, bool& bScrollLock)
{
    bCapsLock = m_keys.isKeyToggled(vk::Capital);
    bNumLock = m_keys.isKeyToggled(vk::NumLock);
    bScrollLock = m_keys.isKeyToggled(vk::Scroll);
}

void Wait(Clock& clock, int seconds, bool noEvents)
{
    const std::int64_t end = clock.tickCount() + static_cast<std::int64_t>(seconds) * 1000;
    while (clock.tickCount() <= end) {
        // Sleeping rather than spinning keeps the CPU free and lets a clock that only moves on request move.
        if (noEvents)
            clock.sleep(1);
        else
            clock.doEvents();
    }
}

bool IsProgramCopy(Clock& clock, const bool& copyInProgress)
{
    Wait(clock, 0, false);
    return copyInProgress;
}

void CopyKeepingShift(clsKeyboard& keyboard, bool& copyInProgress)
{
    copyInProgress = true;
    keyboard.PressKeyVK(vk::Shift, false, false, false); // a tap, which also lets go of a held Shift
    keyboard.PressKeyVK(vk::Control, true, false, false);
    keyboard.PressKey(QStringLiteral("c"), false, false);
    keyboard.PressKeyVK(vk::Control, false, false, false);
    keyboard.PressKeyVK(vk::Shift, true, false, false); // left held for the selection extension that goes on
    copyInProgress = false;
}

} // namespace sayo
