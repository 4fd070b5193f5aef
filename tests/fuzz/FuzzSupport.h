#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

/// Helpers shared by the libFuzzer targets. Each target is one process run by libFuzzer on one thread.
namespace sayo::fuzz {

/// The input as bytes.
inline QByteArray bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

/// A private folder for the target's files, empty at every call (libFuzzer runs one input at a time).
inline QString emptyScratchDir()
{
    // In memory when possible: the stores sync every rewrite, which on a disk makes a target crawl.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
            ? QStringLiteral("/dev/shm/sayo-fuzz-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/sayo-fuzz-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "fuzz: no temporary folder: %s\n", qPrintable(dir.errorString()));
        std::abort();
    }
    QDir folder(dir.path());
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString path = folder.filePath(name);
        // removeRecursively() calls a plain file a missing folder and leaves it.
        const bool removed = QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
        if (!removed) {
            std::fprintf(stderr, "fuzz: cannot empty %s\n", qPrintable(path));
            std::abort();
        }
    }
    return dir.path();
}

/// Writes bytes to path; aborts when it cannot, since the target would test nothing.
inline void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

} // namespace sayo::fuzz

/// A property of the code under test that must hold for every input; a failure is a finding (libFuzzer keeps the
/// input as a crash).
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
