#pragma once

#include "gui/log/TableComponent.h"

/** The Notes cell: a label that opens its editor on a double click and hands the edited text
    to the table, which stores it and saves the archive. */
class TableComponent::EditableTextCustomComponent : public juce::Label
{
public:
    explicit EditableTextCustomComponent (TableComponent& owner);

    /** Shows the cell of that row and column. */
    void showCell (int row, int columnId);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void textWasEdited() override;

    int getRow() const noexcept { return row; }

private:
    TableComponent& owner;
    int row = 0;
    int columnId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditableTextCustomComponent)
};
