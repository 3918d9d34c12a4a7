// Names of the properties with which the template builder marks its
// widgets for the helpers that work on them later.
#pragma once

namespace platform::ui {

inline constexpr const char* kIdProperty = "brelloc_ctrl_id";
inline constexpr const char* kSortedProperty = "brelloc_sorted";
// A QTreeWidget that is a report-mode list view (rows, not a tree).
inline constexpr const char* kReportProperty = "brelloc_report";
// A list or tree view whose labels can be renamed in place.
inline constexpr const char* kEditableProperty = "brelloc_editable";
// The column and order a report list was last sorted by from its header.
inline constexpr const char* kSortColumnProperty = "brelloc_sort_column";
inline constexpr const char* kSortOrderProperty = "brelloc_sort_order";
// The size changes of a shown sheet or wizard ("417x216 to 417x544 on
// "Port""), for the layout check.
inline constexpr const char* kResizedProperty = "brelloc_resized";

}  // namespace platform::ui
