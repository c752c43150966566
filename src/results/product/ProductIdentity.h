#pragma once

#include <juce_core/juce_core.h>

/** Who the application is: its name, its version and its folder. The welcome lines, the
    About page, the window title and every file the application keeps ask here. */
class ProductIdentity
{
public:
    /** "Quorvane". */
    static juce::String getName();

    /** The project's version, for example "1.0.7". */
    static juce::String getVersion();

    /** Name and version, the first line of the debug log and of the results file. */
    static juce::String getWelcomeLine();

    /** The folder of the settings, the debug log, the log-table archive, the results file and
        the exports: "Quorvane" in the user's application-data folder (~/.config/Quorvane). */
    static juce::File getFolder();
};
