/*
 * Gives the log table's header tooltips built from the data's catalogue and extra auto-size
 * entries in its right-click menu. getTooltip finds the column under the mouse, and
 * getTooltipForColumn joins its title, description and the menu hint. The auto-size entries are
 * added before the base class's column list and handled in reactToMenuItem, with every other menu
 * id passed to the base class.
 */
#include "gui/log/TableHeader.h"

TableHeader::TableHeader (juce::TableListBox& tableToUse, const LogTableData& data)
    : table (tableToUse), tableData (data)
{
}

juce::String TableHeader::getMenuHint()
{
    return TRANS ("Right-click header for more columns");
}

juce::String TableHeader::getTooltipForColumn (int columnId) const
{
    const auto index = tableData.indexOfColumnId (columnId);

    // The space right of the last column (id 0) and any unknown id show only the hint.
    if (columnId == 0 || index < 0)
        return getMenuHint();

    const auto column = tableData.getColumn (index);
    auto text = column.title;

    // A description that is empty or the same as the title is left out, so no line repeats.
    if (column.tooltip.isNotEmpty() && column.tooltip != column.title)
        text << "\n"
             << column.tooltip;

    return text + "\n" + getMenuHint();
}

juce::String TableHeader::getTooltip()
{
    return getTooltipForColumn (getColumnIdAtX (getMouseXYRelative().x));
}

void TableHeader::addMenuItems (juce::PopupMenu& menu, int columnIdClicked)
{
    // Offered only when the table shows the auto-size option; "this column" is disabled for a
    // click right of the columns, and "all" is disabled when no columns are visible.
    if (table.isAutoSizeMenuOptionShown())
    {
        menu.addItem (autoSizeColumnItem, TRANS ("Auto-size this column"), columnIdClicked != 0);
        menu.addItem (autoSizeAllItem, TRANS ("Auto-size all columns"), getNumColumns (true) > 0);
        menu.addSeparator();
    }

    juce::TableHeaderComponent::addMenuItems (menu, columnIdClicked);
}

void TableHeader::reactToMenuItem (int menuReturnId, int columnIdClicked)
{
    switch (menuReturnId)
    {
        case autoSizeColumnItem: table.autoSizeColumn (columnIdClicked); break;
        case autoSizeAllItem: table.autoSizeAllColumns(); break;
        // Other ids, such as the column visibility entries, go to the base class.
        default: juce::TableHeaderComponent::reactToMenuItem (menuReturnId, columnIdClicked); break;
    }
}
