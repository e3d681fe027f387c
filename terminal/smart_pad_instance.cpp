/*
 * Defines the global SmartPad object, built with the default serial device factory.
 */
#include "terminal/smart_pad.h"

TSmartPad SmartPad;
