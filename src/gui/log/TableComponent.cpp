/*
 * Binds a LogTableData to a JUCE TableListBox: the list asks this model for the row count, painted
 * cells and the Notes editor component, while the data owns the results, their order, the selected
 * result and the stored layout. The constructor builds the header's columns from the data's
 * catalogue, restores the stored layout (or sorts), then shows the stored selection. Every change
 * of rows (delete, undo, sort) goes through refreshRows, which re-reads the content and selects
 * the data's selected result again. A note being typed in a cell whose result moves is kept by
 * keepEdit and reopened by the async update after the refresh, and the HeaderListener copies each
 * header change into the data's headerState for a deferred save.
 */
#include "gui/log/TableComponent.h"

#include "gui/log/EditableTextCustomComponent.h"
#include "gui/log/TableHeader.h"

namespace
{
const juce::Colour outlineColour (0xff808080);
const juce::Colour backgroundColour (0xffd3d3d3);
const juce::Colour selectedRowColour (0xffadd8e6);
const juce::Colour oddRowColour (0xffe7e7e7);
const juce::Colour evenRowColour (0xffffffff);
const juce::Colour cellTextColour (0xff000000);
const juce::Colour notAvailableColour (0xff808080);
const juce::Colour dividerColour (0x33000000);

// Date/Time is created sorted backwards and is the sort resetLayout returns to; Notes is the only
// column that gets a cell component.
constexpr int dateTimeColumnId = 1;
constexpr int notesColumnId = 31;
// Every column is created with these width bounds, and auto-sizing never returns less than the
// minimum.
constexpr int minimumColumnWidth = 50;
constexpr int maximumColumnWidth = 400;
} // namespace

TableComponent::TableComponent (LogTableData& data)
    : table ({}, this), tableData (data), headerListener (*this, data)
{
    addAndMakeVisible (table);
    table.setModel (this);

    table.setColour (juce::ListBox::outlineColourId, outlineColour);
    table.setOutlineThickness (1);
    table.setColour (juce::ListBox::backgroundColourId, backgroundColour);
    table.setTooltip (TRANS ("Right-click header for more columns, hover over cells for description, select row and press DEL key to delete"));

    table.setHeader (std::make_unique<TableHeader> (table, tableData));
    auto& header = table.getHeader();

    for (int i = 0; i < tableData.getNumColumns(); ++i)
    {
        const auto column = tableData.getColumn (i);
        // Every column can be resized, dragged and switched from the header menu; only visibility
        // and sortability come from the catalogue.
        int columnFlags = juce::TableHeaderComponent::resizable | juce::TableHeaderComponent::draggable
                        | juce::TableHeaderComponent::appearsOnColumnMenu;

        if (column.visibleByDefault)
            columnFlags |= juce::TableHeaderComponent::visible;

        if (column.sortable)
            columnFlags |= juce::TableHeaderComponent::sortable;

        if (column.id == dateTimeColumnId)
            columnFlags |= juce::TableHeaderComponent::sortedBackwards;

        header.addColumn (column.shortTitle, column.id, catalogueWidth (i), minimumColumnWidth, maximumColumnWidth, columnFlags);
    }

    // A stored layout replaces the catalogue's widths and visibility; without one, the results are
    // sorted by the catalogue's first column with isForwards false.
    if (tableData.headerState.isNotEmpty())
        header.restoreFromString (tableData.headerState);
    else
        tableData.sortResults (0, false);

    // The data keeps one selected result, so the list allows one selected row.
    table.setMultipleSelectionEnabled (false);
    table.setRowHeight (rowHeight);

    // The selection the archive kept from the last run.
    refreshRows();

    // The header reports changes asynchronously, so the listener also hears about the columns
    // just added and restored: the first report writes the layout into the archive.
    header.addListener (&headerListener);
}

TableComponent::~TableComponent()
{
    // A note still being typed when the page goes (the application quits) is stored, as a
    // click elsewhere would store it.
    handleUpdateNowIfNeeded();

    // Cells still editing are closed before the header listener and the model are detached, while
    // the data can still take their text.
    for (int row = 0; row < table.getNumRows(); ++row)
        if (auto* cell = dynamic_cast<EditableTextCustomComponent*> (table.getCellComponent (notesColumnId, row)))
            if (cell->isBeingEdited())
                cell->hideEditor (false);

    table.getHeader().removeListener (&headerListener);
    // Detaching the model stops the list calling back into this object while its members are
    // destroyed.
    table.setModel (nullptr);
}

int TableComponent::catalogueWidth (int columnIndex) const
{
    const auto width = tableData.getColumnWidth (columnIndex);
    // A catalogue width of zero or less means the short title's width in the cell font plus 24: a
    // title measuring 40.3 px gives 41 + 24 = 65.
    return width > 0 ? width : juce::roundToInt (std::ceil (font.getStringWidthFloat (tableData.getColumnShortTitle (columnIndex)))) + 24;
}

void TableComponent::resized()
{
    table.setBounds (getLocalBounds());

    // A selection shown while the table had no height could not be scrolled to; the first layout
    // with a visible viewport does it, once.
    if (scrollPending && table.getViewport()->getViewHeight() > 0)
    {
        scrollPending = false;
        const auto row = tableData.getSelectedRow();

        if (row >= 0)
            table.scrollToEnsureRowIsOnscreen (row);
    }
}

//==============================================================================
int TableComponent::getNumRows()
{
    return tableData.getNumResults();
}

void TableComponent::paintRowBackground (juce::Graphics& g, int rowNumber, int, int, bool rowIsSelected)
{
    // Selected rows take one colour; the others alternate, with row 0 using the even colour.
    g.fillAll (rowIsSelected ? selectedRowColour : (rowNumber % 2 != 0 ? oddRowColour : evenRowColour));
}

void TableComponent::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    g.setColour (cellTextColour);
    g.setFont (font.withHeight ((float) height * fontHeightFactor));

    const auto text = getCellText (columnId, rowNumber);

    // Cells reading "N/A" are drawn in a separate colour from real values.
    if (text == "N/A")
        g.setColour (notAvailableColour);

    g.drawText (text, 2, 0, width - 4, height, juce::Justification::centredLeft, false);

    g.setColour (dividerColour);
    // A one-pixel divider at the right edge of each cell.
    g.fillRect (width - 1, 0, 1, height);
}

juce::Component* TableComponent::refreshComponentForCell (int rowNumber, int columnId, bool,
                                                          juce::Component* existingComponentToUpdate)
{
    // Only Notes gets a component; returning nullptr leaves the other columns to paintCell.
    if (columnId != notesColumnId)
    {
        jassert (existingComponentToUpdate == nullptr);
        return nullptr;
    }

    // An existing editor is reused and pointed at the new row; under the TableListBoxModel
    // contract, a component handed over and not reused must be deleted here.
    auto* editor = dynamic_cast<EditableTextCustomComponent*> (existingComponentToUpdate);

    if (editor == nullptr)
    {
        delete existingComponentToUpdate;
        editor = new EditableTextCustomComponent (*this);
    }

    editor->showCell (rowNumber, columnId);
    return editor;
}

void TableComponent::cellDoubleClicked (int, int columnId, const juce::MouseEvent&)
{
    // Fits the column to its widest text, as measured by getColumnAutoSizeWidth.
    table.autoSizeColumn (columnId);
}

void TableComponent::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    tableData.sortResults (tableData.indexOfColumnId (newSortColumnId), isForwards);
    refreshRows();
}

int TableComponent::getColumnAutoSizeWidth (int columnId)
{
    const auto index = tableData.indexOfColumnId (columnId);
    const auto measuringFont = font.withHeight ((float) rowHeight * fontHeightFactor);
    const auto widthOf = [&measuringFont] (const juce::String& text) {
        return juce::roundToInt (std::ceil (measuringFont.getStringWidthFloat (text)));
    };

    // Measured at the font height the cells are drawn with, over the title and every row: a title
    // of 20 px and cells of at most 30 px give jmax (32, 30) = 32, plus 10 = 42, raised to the
    // minimum of 50.
    auto widest = juce::jmax (32, widthOf (tableData.getColumnShortTitle (index)));

    for (int row = 0; row < tableData.getNumResults(); ++row)
        widest = juce::jmax (widest, widthOf (tableData.getCellText (row, index)));

    return juce::jmax (minimumColumnWidth, widest + 10);
}

juce::String TableComponent::getCellTooltip (int, int columnId)
{
    const auto index = tableData.indexOfColumnId (columnId);
    // An unknown column identifier gets no tooltip.
    return index >= 0 ? tableData.getColumnTooltip (index) : juce::String();
}

void TableComponent::deleteKeyPressed (int)
{
    // The row the list remembers may hold another result by now; the data knows which one the
    // user chose.
    deleteSelectedResult();
}

bool TableComponent::deleteSelectedResult()
{
    const auto row = tableData.getSelectedRow();

    if (row < 0)
        return false;

    // After the delete, refreshRows deselects everything, as the data then holds no selection.
    tableData.deleteResult (row);
    refreshRows();
    return true;
}

bool TableComponent::undo()
{
    // A return of zero from the data means it had nothing to undo.
    if (tableData.undo() == 0)
        return false;

    refreshRows();
    return true;
}

void TableComponent::selectedRowsChanged (int lastRowSelected)
{
    // Only the user's choices count: the list also reports rows it drops when the table shrinks.
    if (! showingSelection)
        tableData.setSelectedRow (lastRowSelected);
}

//==============================================================================
juce::String TableComponent::getCellText (int columnId, int rowNumber) const
{
    // The data takes the row first and a catalogue index, not the column identifier.
    return tableData.getCellText (rowNumber, tableData.indexOfColumnId (columnId));
}

void TableComponent::setCellText (int columnId, int rowNumber, const juce::String& text)
{
    tableData.setCellText (columnId, rowNumber, text);
}

void TableComponent::resetLayout()
{
    auto& header = table.getHeader();

    for (int i = 0; i < tableData.getNumColumns(); ++i)
    {
        const auto id = tableData.getColumnId (i);
        header.setColumnWidth (id, catalogueWidth (i));
        header.setColumnVisible (id, tableData.isColumnVisibleByDefault (i));
    }

    // Setting the sort column makes the header listener sort the data, refresh the rows and store
    // the layout; column order is never touched here.
    header.setSortColumnId (dateTimeColumnId, false);
    refreshRows();
}

void TableComponent::refreshRows()
{
    {
        // While the list updates its content, it reports rows it drops; the flag keeps those
        // reports from overwriting the data's selected result.
        const juce::ScopedValueSetter<bool> quiet (showingSelection, true);
        table.updateContent();
    }

    // The selection is applied after the content, so it follows the selected result to its new
    // row.
    showSelection();
    table.repaint();

    // A note being typed opens again where its result now is.
    handleUpdateNowIfNeeded();

    if (onRowsChanged != nullptr)
        onRowsChanged();
}

void TableComponent::showSelection()
{
    const juce::ScopedValueSetter<bool> quiet (showingSelection, true);
    const auto row = tableData.getSelectedRow();

    if (row < 0)
    {
        table.deselectAllRows();
        return;
    }

    // Selects without scrolling; the scroll is done below only when the viewport has height, and
    // is otherwise deferred to resized.
    table.selectRow (row, true, true);

    if (table.getViewport()->getViewHeight() > 0)
        table.scrollToEnsureRowIsOnscreen (row);
    else
        scrollPending = true;
}

void TableComponent::keepEdit (LogTableData::RowId id, int columnId, juce::TextEditor& editor)
{
    // The editor's cell is about to show another result, so its text, caret and highlight are
    // copied now and restored after the current refresh on the message thread.
    keptEdit = KeptEdit { id, columnId, editor.getText(), editor.getCaretPosition(), editor.getHighlightedRegion() };
    triggerAsyncUpdate();
}

void TableComponent::handleAsyncUpdate()
{
    if (! keptEdit.has_value())
        return;

    // The kept edit is taken out and cleared first, so a keepEdit during resumeEdit starts a new
    // one.
    const auto kept = std::move (*keptEdit);
    keptEdit.reset();
    const auto row = tableData.findRow (kept.id);

    if (row < 0)
        return; // its result was deleted

    if (auto* cell = dynamic_cast<EditableTextCustomComponent*> (table.getCellComponent (kept.columnId, row)))
    {
        // The editor is resumed only on a cell that still shows the same result and is not already
        // editing.
        if (cell->getShownId() == kept.id && ! cell->isBeingEdited())
        {
            cell->resumeEdit (kept.text, kept.caret, kept.selection);
            return;
        }
    }

    // Scrolled out of view meanwhile: what was typed is not lost.
    setCellText (kept.columnId, row, kept.text);
}

//==============================================================================
TableComponent::HeaderListener::HeaderListener (TableComponent& ownerToUse, LogTableData& data)
    : owner (ownerToUse), tableData (data)
{
}

void TableComponent::HeaderListener::storeLayout (juce::TableHeaderComponent& header)
{
    // Each step of a drag reports a change: they are written together, soon after.
    tableData.headerState = header.toString();
    // Only the header's string form is written into the data here; the archive write is left to
    // saveSoon.
    tableData.saveSoon();
}

void TableComponent::HeaderListener::tableColumnsChanged (juce::TableHeaderComponent* header)
{
    storeLayout (*header);
}

void TableComponent::HeaderListener::tableColumnsResized (juce::TableHeaderComponent* header)
{
    storeLayout (*header);
}

void TableComponent::HeaderListener::tableSortOrderChanged (juce::TableHeaderComponent* header)
{
    // Sorts the data by the header's current sort column and direction, then refreshes the rows so
    // the selection follows its result, before the layout is stored.
    tableData.sortResults (tableData.indexOfColumnId (header->getSortColumnId()), header->isSortedForwards());
    owner.refreshRows();
    storeLayout (*header);
}
