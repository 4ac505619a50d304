#pragma once

#include <stdexcept>
#include <string>

namespace ModuleQuarn {

// The round engine's failure: what() names the file and, where one is at fault,
// the line, so that the text can go to the status file as it is.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message);
};

} // namespace ModuleQuarn
