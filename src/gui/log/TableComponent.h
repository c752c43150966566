#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

#include "results/table/LogTableData.h"

/** The log table: one row per result of the LogTableData, one column per catalogue entry.

    The user picks columns from the header's menu, drags and resizes them, sorts by clicking a
    header, edits the Notes cell by double-clicking it and deletes the selected row with Delete.
    Every edited note and deleted row is written to the archive at once, layout changes a moment
    later (a drag's steps in one write).
*/
class TableComponent : public juce::Component,
                       public juce::TableListBoxModel,
                       private juce::AsyncUpdater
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
    void selectedRowsChanged (int lastRowSelected) override;

    /** Deletes the selected result (the one the user chose, wherever sorting has moved it);
        nothing is selected afterwards. Returns false when nothing was selected. */
    bool deleteSelectedResult();

    /** Brings back the rows of the last delete or clear (see LogTableData::undo), selects the
        one that was selected and shows it. Returns false when there was nothing to undo. */
    bool undo();

    /** The text of a cell, by column identifier. */
    juce::String getCellText (int columnId, int rowNumber) const;

    /** Stores an edited cell text (only Notes takes one) and saves the archive. */
    void setCellText (int columnId, int rowNumber, const juce::String& text);

    /** Widths, visibility and the Date/Time descending sort of the catalogue; the column order
        stays as the user arranged it. */
    void resetLayout();

    /** Re-reads the number and order of rows after the data changed, and selects the row now
        holding the selected result (scrolled into view), or none. */
    void refreshRows();

    /** A note being typed in a cell that is given another result: its text, caret and selection
        are kept for its own result and its editor opened again on the cell showing that result
        once the refresh is over. When that result is no longer in view the text is stored as its
        note instead; when it was deleted, the text goes with it. */
    void keepEdit (LogTableData::RowId id, int columnId, juce::TextEditor& editor);

    /** Told after every refresh of the rows (a delete, an undo, a sort, a new result). */
    std::function<void()> onRowsChanged;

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
    void showSelection();
    void handleAsyncUpdate() override;

    struct KeptEdit
    {
        LogTableData::RowId id = 0;
        int columnId = 0;
        juce::String text;
        int caret = 0;
        juce::Range<int> selection;
    };

    std::optional<KeptEdit> keptEdit;

    juce::TableListBox table;
    LogTableData& tableData;
    HeaderListener headerListener;
    int rowHeight = 18;
    float fontHeightFactor = 0.7f;

    /** Set while the table's selection is set from the data, which already knows it. */
    bool showingSelection = false;

    /** The selected row could not be scrolled into view yet: the table had no height. */
    bool scrollPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TableComponent)
};
