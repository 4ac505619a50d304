/*
 * Registers the embedded resource bundle once, however often initialize() is called.
 */
#include "GuiResources.h"

#include <QtGlobal>

static void initializeEmbedded() {
    Q_INIT_RESOURCE(tessaline_gui);
}

void GuiResources::initialize() {
    static const bool done = (initializeEmbedded(), true);
    Q_UNUSED(done)
}
