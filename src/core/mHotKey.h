#pragma once

namespace sayo {
class App;

namespace mHotKey {
/// Registers modifiers + vk under the next id (HotKeyCount + 1) and counts
/// it; a key another program holds fails silently but still takes its id.
void AddHotKey(App& app, int modifiers, int vk);
/// Unregisters ids 1 to HotKeyCount and sets HotKeyCount to 0.
void RemoveAllHotKeys(App& app);
} // namespace mHotKey
} // namespace sayo
