#include "gui/log/EditableTextCustomComponent.h"

TableComponent::EditableTextCustomComponent::EditableTextCustomComponent (TableComponent& ownerToUse)
    : owner (ownerToUse)
{
    setEditable (false, true, false);
    setFont (owner.font);
    setColour (juce::Label::textColourId, juce::Colour (0xff000000));
    setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff000000));
    setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xffffffff));
}

void TableComponent::EditableTextCustomComponent::showCell (int newRow, int newColumnId)
{
    row = newRow;
    columnId = newColumnId;
    setText (owner.getCellText (columnId, row), juce::dontSendNotification);
    setTooltip (owner.getCellTooltip (row, columnId));
}

void TableComponent::EditableTextCustomComponent::mouseDown (const juce::MouseEvent& event)
{
    // A single click selects the row, as anywhere else in the table; editing needs a double click.
    owner.getTable().selectRowsBasedOnModifierKeys (row, event.mods, false);
}

void TableComponent::EditableTextCustomComponent::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();

    if (dynamic_cast<juce::LookAndFeel_V4*> (&lf) == nullptr)
        lf.setColour (juce::Label::textColourId, juce::Colours::black);

    juce::Label::paint (g);
}

void TableComponent::EditableTextCustomComponent::textWasEdited()
{
    owner.setCellText (columnId, row, getText());
}
