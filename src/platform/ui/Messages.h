#pragma once

#include "platform/MessageBox.h"
#include "platform/ui/Types.h"

// Message numbers, notification codes, styles and other constants, with the desktop API's values.
namespace platform::ui {

// Window messages.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;       // lParam: const char*, NUL-terminated UTF-8
constexpr UINT WM_GETTEXT = 0x000D;       // wParam: buffer size incl. NUL; lParam: char*
constexpr UINT WM_GETTEXTLENGTH = 0x000E; // bytes, without the NUL
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ERASEBKGND = 0x0014;     // wParam: DeviceContext*
constexpr UINT WM_QUERYDRAGICON = 0x0037;  // returns an Icon (Icon::toLResult)
constexpr UINT WM_ICONERASEBKGND = 0x0027; // wParam: DeviceContext*
constexpr UINT WM_SETICON = 0x0080;        // wParam: ICON_BIG / ICON_SMALL; lParam: Icon id
constexpr UINT WM_GETICON = 0x007F;
constexpr UINT WM_KEYDOWN = 0x0100; // wParam: virtual key
constexpr UINT WM_CHAR = 0x0102;    // wParam: Unicode code point
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;        // wParam: MAKEWPARAM(id, code); lParam: control handle
constexpr UINT WM_SYSCOMMAND = 0x0112;     // wParam: command id
constexpr UINT WM_TIMER = 0x0113;          // wParam: timer id
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132; // WM_CTLCOLOR*: wParam DeviceContext*, lParam control
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_USER = 0x0400;

// Control types of a colour request (OnCtlColor's third argument).
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_STATIC = 6;

// Input that the desktop delivers through internal windows (a drop-down list): the user chose
// item wParam of the combo box the message is posted to. Back ends post it; nothing else does.
constexpr UINT UIM_CHOOSEITEM = 0xC001;

// System commands (WM_SYSCOMMAND wParam).
constexpr UINT SC_SIZE = 0xF000;
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;

// Dialog command ids (IDOK comes from platform/MessageBox.h).
using platform::IDOK;
constexpr int IDCANCEL = 2;
// "No id": static controls of a template.
constexpr int IDC_STATIC = -1;

// Virtual keys.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;

// Button messages, notifications, states.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BN_CLICKED = 0;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;

// Edit messages and notifications.
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1; // (0, -1) selects all; typing then replaces the selection
constexpr UINT EN_CHANGE = 0x0300;

// Combo box messages (strings: lParam const char* / char*), notifications, results.
constexpr UINT CB_SETEDITSEL = 0x0142; // lParam MAKELPARAM(start, end); (0, 0xFFFF) selects all
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148; // wParam index; lParam char* big enough (CB_GETLBTEXTLEN + 1)
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_EDITCHANGE = 5;
constexpr LRESULT CB_ERR = -1;

// Progress bar messages.
constexpr UINT PBM_SETRANGE = WM_USER + 1; // lParam MAKELPARAM(low, high); returns old range
constexpr UINT PBM_SETPOS = WM_USER + 2;   // returns the old position
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETRANGE32 = WM_USER + 6; // wParam low, lParam high
constexpr UINT PBM_GETRANGE = WM_USER + 7;   // wParam: TRUE low, FALSE high
constexpr UINT PBM_GETPOS = WM_USER + 8;
constexpr UINT PBM_SETBARCOLOR = WM_USER + 9; // lParam COLORREF; returns the old colour
constexpr UINT PBM_GETBARCOLOR = WM_USER + 15;

// Icon sizes of WM_SETICON.
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

// Window styles.
constexpr unsigned WS_POPUP = 0x80000000u;
constexpr unsigned WS_CHILD = 0x40000000u;
constexpr unsigned WS_VISIBLE = 0x10000000u;
constexpr unsigned WS_DISABLED = 0x08000000u;
constexpr unsigned WS_CAPTION = 0x00C00000u;
constexpr unsigned WS_BORDER = 0x00800000u;
constexpr unsigned WS_DLGFRAME = 0x00400000u;
constexpr unsigned WS_VSCROLL = 0x00200000u;
constexpr unsigned WS_SYSMENU = 0x00080000u;
constexpr unsigned WS_THICKFRAME = 0x00040000u;
constexpr unsigned WS_GROUP = 0x00020000u;
constexpr unsigned WS_TABSTOP = 0x00010000u;
constexpr unsigned WS_MINIMIZEBOX = 0x00020000u; // top-level windows only
constexpr unsigned WS_MAXIMIZEBOX = 0x00010000u; // top-level windows only
constexpr unsigned WS_EX_DLGMODALFRAME = 0x00000001u;
constexpr unsigned WS_EX_APPWINDOW = 0x00040000u;

// Dialog styles.
constexpr unsigned DS_SETFONT = 0x40u;
constexpr unsigned DS_MODALFRAME = 0x80u;
constexpr unsigned DS_FIXEDSYS = 0x08u;
constexpr unsigned DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;
constexpr unsigned DS_CENTER = 0x0800u;

// Static control styles.
constexpr unsigned SS_LEFT = 0x00u;
constexpr unsigned SS_CENTER = 0x01u;
constexpr unsigned SS_ICON = 0x03u;
constexpr unsigned SS_BITMAP = 0x0Eu;
constexpr unsigned SS_TYPEMASK = 0x1Fu;
constexpr unsigned SS_NOPREFIX = 0x80u;
constexpr unsigned SS_REALSIZEIMAGE = 0x0800u;

// Button styles.
constexpr unsigned BS_PUSHBUTTON = 0x00u;
constexpr unsigned BS_DEFPUSHBUTTON = 0x01u;
constexpr unsigned BS_CHECKBOX = 0x02u;
constexpr unsigned BS_AUTOCHECKBOX = 0x03u;
constexpr unsigned BS_RADIOBUTTON = 0x04u;
constexpr unsigned BS_GROUPBOX = 0x07u;
constexpr unsigned BS_AUTORADIOBUTTON = 0x09u;
constexpr unsigned BS_TYPEMASK = 0x0Fu;

// Edit styles.
constexpr unsigned ES_LEFT = 0x00u;
constexpr unsigned ES_AUTOHSCROLL = 0x80u;

// Combo box styles.
constexpr unsigned CBS_DROPDOWN = 0x02u;
constexpr unsigned CBS_DROPDOWNLIST = 0x03u;
constexpr unsigned CBS_SORT = 0x0100u;

// Progress bar styles.
constexpr unsigned PBS_SMOOTH = 0x01u;

// SetWindowPos flags.
constexpr unsigned SWP_NOSIZE = 0x0001u;
constexpr unsigned SWP_NOMOVE = 0x0002u;
constexpr unsigned SWP_NOZORDER = 0x0004u;

// PeekMessage flags.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Menu item flags.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_SEPARATOR = 0x0800;

// Message box extras beyond platform/MessageBox.h.

// File dialog flags.
constexpr unsigned OFN_OVERWRITEPROMPT = 0x00000002u;
constexpr unsigned OFN_HIDEREADONLY = 0x00000004u;
constexpr unsigned OFN_FILEMUSTEXIST = 0x00001000u;

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;

} // namespace platform::ui
