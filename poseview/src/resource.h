// Resource ids of poseview (res/poseview.xrc names its dialogs, controls and icon by these symbols).
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_POSEVIEW_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_SKELETON 1000

// System-menu command of the About item. The system keeps the low four bits of system commands for
// itself, so any command 0x0010-0x001F means About.
#define IDM_ABOUTBOX 0x0010
