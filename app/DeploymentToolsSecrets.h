#pragma once

#include "ToolsSecrets.h"

class DeploymentSettings;

// The tools lock's secrets as the deployment settings give them. The windows do
// not read the deployment settings themselves: the program hands these in.
class DeploymentToolsSecrets {
public:
    // "tools/salt" and "tools/password_hash"; a missing or malformed value is
    // logged by its key, never by its value.
    static ToolsSecrets read(const DeploymentSettings& settings);
    // Every tools controller made from now on takes the program folder's.
    static void install();
};
