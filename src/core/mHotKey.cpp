#include "mHotKey.h"

#include "App.h"

namespace sayo::mHotKey {

void AddHotKey(App& app, int modifiers, int vk)
{
    const int id = app.flags.HotKeyCount + 1;
    app.hotKeys().registerHotKey(id, modifiers, vk); // a taken key is silent by design
    app.flags.HotKeyCount = id;
}

void RemoveAllHotKeys(App& app)
{
    for (int id = 1; id <= app.flags.HotKeyCount; ++id)
        app.hotKeys().unregisterHotKey(id);
    app.flags.HotKeyCount = 0;
}

} // namespace sayo::mHotKey
