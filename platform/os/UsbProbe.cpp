/*
 * Gives the USB probe interface its out-of-line virtual destructor.
 */
#include "UsbProbe.h"

UsbProbe::~UsbProbe() = default;
