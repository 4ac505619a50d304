#pragma once

#include <string>

// The machine identifier: a stable text derived from /etc/machine-id.
class UCIDGenerator {
public:
    static UCIDGenerator* createUCIDGenerator();

    // UTF-8 text, the same every time on one machine.
    std::string getUCIDString() const;

    // Tests point the generator at a file of their own. The environment variable
    // TS_MACHINE_ID_FILE does the same for whole-program runs.
    static void setMachineIdFile(const std::string& path);

private:
    UCIDGenerator() = default;
};
