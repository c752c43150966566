#include "app/QuorvaneApplication.h"

START_JUCE_APPLICATION (QuorvaneApplication)
