// The start-on-boot entry's Exec line: any program path written into a real autostart file reads back as the same
// path, and the Exec and command-line splitters take any text.
#include "FuzzSupport.h"
#include "platform/CommandLine.h"
#include "platform/linux/IniSettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace sayo;
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    IniSettingsStore::parseDesktopExec(text);
    commandLineArguments(text);
    if (text.isEmpty())
        return 0;

    const QString dir = fuzz::emptyScratchDir();
    IniSettingsStore store(dir + QStringLiteral("/config"), dir + QStringLiteral("/autostart"));
    FUZZ_CHECK(store.addStartOnBoot(QStringLiteral("sayo"), text));
    FUZZ_CHECK(store.startOnBoot(QStringLiteral("sayo")) == text);
    return 0;
}
