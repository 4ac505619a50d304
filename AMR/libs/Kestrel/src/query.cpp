/*
 * Concatenates a list's texts, in order and unseparated, into one script.
 */
#include "query.h"

std::string io::query::join(const QueryList& list) {
    std::string::size_type size = 0;
    for (const std::string& text : list)
        size += text.size();
    std::string script;
    // Reserving the summed length avoids reallocating during the appends.
    script.reserve(size);
    for (const std::string& text : list)
        script += text;
    return script;
}
