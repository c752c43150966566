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
    const auto newId = owner.tableData.getRowId (newRow);

    if (auto* open = getCurrentTextEditor())
    {
        // The same note: the user keeps typing.
        if (newId == shownId && newColumnId == columnId)
        {
            row = newRow;
            return;
        }

        // Another result for this cell: the typed text goes with its own result (setText below
        // would close the editor and throw it away).
        owner.keepEdit (shownId, columnId, *open);
        hideEditor (true);
    }

    row = newRow;
    columnId = newColumnId;
    shownId = newId;
    setText (owner.getCellText (columnId, row), juce::dontSendNotification);
    setTooltip (owner.getCellTooltip (row, columnId));
}

void TableComponent::EditableTextCustomComponent::resumeEdit (const juce::String& text, int caret, juce::Range<int> selection)
{
    showEditor();

    if (auto* open = getCurrentTextEditor())
    {
        open->setText (text, false);
        open->setCaretPosition (caret);

        if (! selection.isEmpty())
            open->setHighlightedRegion (selection);
    }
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
    // To the result the note was typed for, wherever the rows have moved it since.
    const auto currentRow = owner.tableData.findRow (shownId);

    if (currentRow >= 0)
        owner.setCellText (columnId, currentRow, getText());
}
