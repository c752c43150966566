#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "results/table/LogTableData.h"

/** The log table's header. Short titles keep the columns narrow, and several read alike (three
    start with "Device"), so hovering over a column shows its full title and description; the
    hint about the right-click menu shows over the whole header. Its menu offers the table's
    auto-size entries before the list of columns, as the table's own header does. */
class TableHeader : public juce::TableHeaderComponent,
                    public juce::TooltipClient
{
public:
    TableHeader (juce::TableListBox& table, const LogTableData& data);

    /** The tooltip over that column (0 = the part of the header right of the last column). */
    juce::String getTooltipForColumn (int columnId) const;

    juce::String getTooltip() override;
    void addMenuItems (juce::PopupMenu& menu, int columnIdClicked) override;
    void reactToMenuItem (int menuReturnId, int columnIdClicked) override;

    static juce::String getMenuHint();

private:
    juce::TableListBox& table;
    const LogTableData& tableData;

    enum
    {
        autoSizeColumnItem = 0xf836743,
        autoSizeAllItem = 0xf836744
    };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TableHeader)
};
