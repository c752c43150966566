#include "gui/AboutComponent.h"

AboutComponent::AboutComponent() = default;
AboutComponent::~AboutComponent() = default;

void AboutComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff303030));
}
