#pragma once

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace sayo {

/// One "udc.cmd" record: the rule name (blanks written as "_"), the file, folder or address to open, and the
/// flag as text ("True", "False", or whatever the field held).
using ShortcutRecord = std::array<QString, 3>;

/// Largest "udc.cmd" read; a bigger file is treated as unreadable.
constexpr qint64 MaxShortcutFileBytes = 16 * 1024 * 1024;

/// Splits text in the runtime's sequential record format into fields: fields end at a comma or a line end (CR LF,
/// LF or CR); a field in double quotes runs to the next double quote (there is no escape) and anything after the
/// closing quote up to the delimiter is dropped; #TRUE# and #FALSE# read as "True" and "False", #NULL# as "";
/// other fields are trimmed text. Blank lines hold no field, a comma at a line end ends an empty field. Pure.
std::vector<QString> parseRecordFields(const QString& text);

/// The fields of text taken three at a time, as a reader that reads three fields per record until the end of the
/// file does: a record cut short by the end of the file gets "" for its missing fields. Pure.
std::vector<ShortcutRecord> parseShortcutRecords(const QString& text);

/// Reads "udc.cmd" (UTF-8; a byte-order mark is skipped). Nothing when the file does not exist or cannot be read.
std::optional<std::vector<ShortcutRecord>> readShortcutFile(const QString& path);

/// What reading records into table leaves: each record read overwrites its row and the table is cut to the
/// number of records; no record leaves the table as it was.
void applyShortcutRecords(std::vector<ShortcutRecord>& table, const std::vector<ShortcutRecord>& records);

} // namespace sayo
