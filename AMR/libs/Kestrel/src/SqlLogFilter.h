#pragma once

#include <string>

// Statements are logged when they fail, and some carry secrets as literal values
// (radio decryption keys, wireless M-Bus keys, user passwords). The log gets the
// statement's shape only: every literal value is replaced by "?".
class SqlLogFilter {
public:
    static std::string withoutLiterals(const std::string& sql);
};
