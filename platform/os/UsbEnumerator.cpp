/*
 * Gives the USB enumerator interface its out-of-line virtual destructor.
 */
#include "UsbEnumerator.h"

UsbEnumerator::~UsbEnumerator() = default;
