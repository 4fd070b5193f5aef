// A stand-in clipboard manager for the tests of Sayo's exit: see FakeClipboardManager.h.
#include "FakeClipboardManager.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool ran = sayo::testsupport::runFakeClipboardManager([](const QByteArray& line) {
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
    });
    return ran ? 0 : 1;
}
