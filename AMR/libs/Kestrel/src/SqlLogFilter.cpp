/*
 * Turns an SQL text into its shape for the log in one left-to-right pass. String and blob literals
 * and numbers each become one "?", comments become one space, and names, quoted names and every
 * other character are copied as they are. skipQuoted finds where a quoted token ends, and
 * isIdentifierChar decides where a name or a number token stops.
 */
#include "SqlLogFilter.h"

#include <cctype>

namespace {

// Bytes from 0x80 up count as name characters, so each byte of a multibyte UTF-8 name stays with
// its name. Callers cast to unsigned char, which keeps std::isalnum defined for those bytes.
bool isIdentifierChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
}

// Index just past a quoted token that starts at `begin` with `quote`; a doubled
// quote stands for the quote itself. An unterminated token runs to the end.
std::string::size_type skipQuoted(const std::string& sql, std::string::size_type begin, char quote) {
    // Worked example: for 'it''s' starting at 0, the doubled quote at 3 is stepped over to 5, and
    // the closing quote at 6 gives 7, one past the token.
    std::string::size_type i = begin + 1;
    while (i < sql.size()) {
        if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return sql.size();
}

} // namespace

std::string SqlLogFilter::withoutLiterals(const std::string& sql) {
    std::string out;
    // Each replaced token is at least as long as the single character that replaces it, so the
    // output never grows past this reservation.
    out.reserve(sql.size());
    std::string::size_type i = 0;
    while (i < sql.size()) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        // Comments may quote values too: they are dropped.
        if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::string::size_type end = sql.find('\n', i);
            i = end == std::string::npos ? sql.size() : end;
            out += ' ';
            continue;
        }
        if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::string::size_type end = sql.find("*/", i + 2);
            i = end == std::string::npos ? sql.size() : end + 2;
            out += ' ';
            continue;
        }
        // Blob literal X'...'.
        if ((c == 'x' || c == 'X') && i + 1 < sql.size() && sql[i + 1] == '\'' &&
            (i == 0 || !isIdentifierChar(static_cast<unsigned char>(sql[i - 1])))) {
            i = skipQuoted(sql, i + 1, '\'');
            out += '?';
            continue;
        }
        if (c == '\'') {
            i = skipQuoted(sql, i, '\'');
            out += '?';
            continue;
        }
        // Quoted names are kept: they are the statement's shape, not its values.
        if (c == '"' || c == '`') {
            const std::string::size_type end = skipQuoted(sql, i, static_cast<char>(c));
            out.append(sql, i, end - i);
            i = end;
            continue;
        }
        if (c == '[') {
            const std::string::size_type end = sql.find(']', i);
            const std::string::size_type stop = end == std::string::npos ? sql.size() : end + 1;
            out.append(sql, i, stop - i);
            i = stop;
            continue;
        }
        if (isIdentifierChar(c) && !std::isdigit(c)) {
            const std::string::size_type start = i;
            while (i < sql.size() && isIdentifierChar(static_cast<unsigned char>(sql[i])))
                ++i;
            out.append(sql, start, i - start);
            continue;
        }
        // Numbers: decimal, hexadecimal, fractions and exponents.
        if (std::isdigit(c) ||
            (c == '.' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
            while (i < sql.size()) {
                const unsigned char d = static_cast<unsigned char>(sql[i]);
                if (isIdentifierChar(d) || d == '.') {
                    ++i;
                } else if ((d == '+' || d == '-') && (sql[i - 1] == 'e' || sql[i - 1] == 'E')) {
                    ++i;
                } else {
                    break;
                }
            }
            out += '?';
            continue;
        }
        out += static_cast<char>(c);
        ++i;
    }
    return out;
}
