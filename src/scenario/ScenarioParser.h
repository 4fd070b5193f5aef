#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace sayo::scenario {

/// One word of a scenario line. Quoted words have their escapes (\r \n \t
/// \" \\) resolved; a word such as text="a b" keeps its key and loses the quotes.
struct Token {
    QString text;
    bool quoted = false;
    friend bool operator==(const Token&, const Token&) = default;
};

/// Splits a scenario line into tokens; "#" outside quotes starts a comment.
/// Returns nullopt with error set for an unterminated quote or a bad escape.
std::optional<std::vector<Token>> tokenize(const QString& line, QString* error);

/// The whole number an unquoted token spells, or nullopt.
std::optional<qint64> number(const Token& token);

} // namespace sayo::scenario
