#pragma once

// The embedded fonts, images and translation catalogues live in the static
// program library; their registration must be pulled in explicitly, or the
// linker drops it.
class GuiResources {
public:
    static void initialize();
};
