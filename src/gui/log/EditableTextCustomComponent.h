#pragma once

#include "gui/log/TableComponent.h"

/** The Notes cell: a label that opens its editor on a double click and hands the edited text
    to the table, which stores it and saves the archive.

    The table reuses its cells for whatever rows are in view whenever it refreshes (a new result
    during a series, a sort, an undo). A note being typed belongs to its result, not to the
    cell: when the cell is given another result, the open editor's text is handed to the table,
    which opens it again on the cell now showing that result (see TableComponent::keepEdit). */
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

    /** The result whose note the cell shows. */
    LogTableData::RowId getShownId() const noexcept { return shownId; }

    /** Opens the editor with that text, caret and selection (an edit carried over from a refresh). */
    void resumeEdit (const juce::String& text, int caret, juce::Range<int> selection);

private:
    TableComponent& owner;
    int row = 0;
    int columnId = 0;
    LogTableData::RowId shownId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditableTextCustomComponent)
};
