/*
 * Returns the build-time product name and version, joins them into the welcome line, and places
 * the product folder inside the user's application-data folder.
 */
#include "results/product/ProductIdentity.h"

#include "ProductVersion.h"

juce::String ProductIdentity::getName()
{
    return QUORVANE_PRODUCT_NAME;
}

juce::String ProductIdentity::getVersion()
{
    return QUORVANE_PRODUCT_VERSION;
}

juce::String ProductIdentity::getWelcomeLine()
{
    return getName() + " " + getVersion();
}

juce::File ProductIdentity::getFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (getName());
}
