#include "gui/MainComponent.h"

MainComponent::MainComponent()
{
    setSize (840, 640);
}

MainComponent::~MainComponent() = default;

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff303030));
}

void MainComponent::rebuildDeviceSelector()
{
}
