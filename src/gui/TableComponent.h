#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "results/LogTableData.h"

/** The log table: one row per result of the LogTableData, one column per catalogue entry.

    The user picks columns from the header's menu, drags and resizes them, sorts by clicking a
    header, edits the Notes cell by double-clicking it and deletes the selected row with Delete.
    Every layout change, edited note and deleted row is written to the archive at once.
*/
class TableComponent : public juce::Component,
                       public juce::TableListBoxModel
{
public:
    explicit TableComponent (LogTableData& data);
    ~TableComponent() override;

    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    int getColumnAutoSizeWidth (int columnId) override;
    juce::String getCellTooltip (int rowNumber, int columnId) override;
    void deleteKeyPressed (int lastRowSelected) override;

    /** The text of a cell, by column identifier. */
    juce::String getCellText (int columnId, int rowNumber) const;

    /** Stores an edited cell text (only Notes takes one) and saves the archive. */
    void setCellText (int columnId, int rowNumber, const juce::String& text);

    /** Widths, visibility and the Date/Time descending sort of the catalogue; the column order
        stays as the user arranged it. */
    void resetLayout();

    /** Re-reads the number and order of rows after the data changed. */
    void refreshRows();

    juce::TableListBox& getTable() noexcept { return table; }

    /** Stores the header's layout in the data (and so in the archive) after every change. */
    class HeaderListener : public juce::TableHeaderComponent::Listener
    {
    public:
        HeaderListener (TableComponent& owner, LogTableData& data);

        void tableColumnsChanged (juce::TableHeaderComponent*) override;
        void tableColumnsResized (juce::TableHeaderComponent*) override;
        void tableSortOrderChanged (juce::TableHeaderComponent*) override;

    private:
        void storeLayout (juce::TableHeaderComponent&);

        TableComponent& owner;
        LogTableData& tableData;
    };

    class EditableTextCustomComponent;

    /** Base font of the cells and of the notes editor. */
    juce::Font font { 14.0f };

private:
    int catalogueWidth (int columnIndex) const;

    juce::TableListBox table;
    LogTableData& tableData;
    HeaderListener headerListener;
    int rowHeight = 18;
    float fontHeightFactor = 0.7f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TableComponent)
};
