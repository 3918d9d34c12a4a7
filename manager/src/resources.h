// The manager's texts by number, dialog templates, menus and toolbars.
#pragma once

#include "platform/ui_frame.h"

namespace dravik32 {

platform::ui::Module& resources();
// Returns a string by value, so a pointer from c_str() lasts only while that string is kept;
// numbers() in splash.cpp holds it in a local for this reason.
std::string text(int id);

// Command ids of the manager's menus, toolbars and panes.
enum Command {
  ID_CONFIG_NDS_PS = 32771,
  ID_CONFIG_APPLETALK = 32777,
  ID_UNCONFIG_NDS_PS = 32778,
  ID_UNCONFIG_APPLETALK = 32784,
  ID_DEVICE_PROPERTIES = 32785,
  ID_STATUS = 32786,
  ID_RESET = 32794,
  ID_FACTORY = 32795,
  ID_UPDATE = 32796,
  ID_NOVELL_COMM = 32797,
  ID_TRELSA = 32798,
  ID_REFRESH = 32799,
  ID_GROUP_NEW = 32800,
  ID_GROUP_MODIFY = 32801,
  ID_GROUP_DELETE = 32802,
  ID_GROUP_RENAME = 32803,
  ID_FIND = 32805,
  ID_PRINTER_FONT = 32806,
  ID_LARGE_ICONS = 32821,
  ID_COMM_SETTINGS = 32822,
  ID_CONFIGURE = 32827,
  ID_CONFIG_WIZARD = 32828,
  ID_PROTOCOLS = 32851,
  ID_PASSWORDS = 32853,
  ID_RESET_ONE = 32855,
  ID_RESET_SEL = 32857,
  ID_GROUP_RESET = 32859,
  ID_GROUP_FACTORY = 32861,
  ID_GROUP_UPDATE = 32862,
  ID_GROUP_REFRESH = 32863,
  ID_REFRESH_SEL = 32865,
  ID_REFRESH_ONE = 32866,
  ID_UPDATE_SEL = 32867,
  ID_UPDATE_ONE = 32868,
  ID_FACTORY_SEL = 32869,
  ID_FACTORY_ONE = 32870,
  ID_SAVE_SETTINGS = 32871,
  ID_SOFTWARE_UPDATES = 32872,
  ID_REFRESH_STARTUP = 32873,
  ID_SHOW_UPDATE = 32874,
  ID_BROWSE = 32877,
  ID_BROWSE_ONE = 32878,
  // Stands out of numeric order. The compiler accepts two enumerators with the same value, so
  // check a new number against the whole list.
  ID_COUNT_PANE = 32812,
};

// Resource ids.
inline constexpr int IDR_MAINFRAME = 515;
inline constexpr int IDR_LARGE_TOOLBAR = 549;
inline constexpr int IDR_ONE_MENU = 530;
inline constexpr int IDR_GROUP_MENU = 533;
inline constexpr int IDR_SEVERAL_MENU = 534;
inline constexpr int IDD_ABOUT = 535;
inline constexpr int IDD_PASSWORD = 536;
inline constexpr int IDD_MANAGE_GROUPS = 537;
inline constexpr int IDD_REFUSED = 538;
// IDD_REFLASH (568) is declared in reflash.h, so a new dialog number must differ from that one as
// well.
inline constexpr int IDD_DISCOVER = 562;
// The Configure menu: the third pop-up of the main menu.
inline constexpr int kConfigureMenuIndex = 2;

}  // namespace dravik32
