#pragma once

#include <QByteArray>

#include <functional>

namespace sayo::testsupport {

/// Runs the event loop until standard input closes (the test that started this process is done), or ten minutes.
void serveUntilInputCloses();

/// A clipboard manager as far as the tests need one: it owns CLIPBOARD_MANAGER and, when a clipboard owner asks it
/// to SAVE_TARGETS, reads every format and takes the clipboard over with them. Tells what it does through `say`
/// ("ready", then "saved TARGET..." per hand-over) and serves until standard input closes. False when the display
/// cannot be opened or the selection cannot be owned. GUI thread, with a Qt event loop available.
bool runFakeClipboardManager(const std::function<void(const QByteArray&)>& say);

} // namespace sayo::testsupport
