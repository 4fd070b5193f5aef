#pragma once

namespace sayo {

class App;

/// Fills app.parts with the commands, dictation and correction code that core and dictation cannot name. Call once,
/// right after making the App and before App::start; GUI thread. Nothing fails.
void wireParts(App& app);

} // namespace sayo
