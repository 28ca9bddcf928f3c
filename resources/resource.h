// Resource and command ids of the player. Read by the resource script, the player's code and the
// asset generator; object-like defines only, so that the resource compiler takes it as well.
#pragma once

// Application icon.
#define IDR_MAINFRAME 128

// Lens-flare sprites (type "TexFile"): three rings, then four glows.
#define IDT_FLARE_RING_FIRST 200
#define IDT_FLARE_RING_LAST 202
#define IDT_FLARE_GLOW_FIRST 203
#define IDT_FLARE_GLOW_LAST 206

// Context menu and accelerators.
#define IDR_CONTEXTMENU 2001
#define IDR_ACCELERATORS 2341

// Dialogs and their controls.
#define IDD_MAINWND 2338
#define IDD_SHADOWPROGRESS 2342
#define IDC_SHADOWPROGRESS 2343
#define IDD_CLIPPLANE 2400
#define IDC_CLIPHEIGHT 2401
#define IDC_CLIPREVERSE 2402
#define IDD_ABOUT 4000
#define IDC_MANUAL 4001

// Messages about files that cannot be opened, or only in part.
#define IDS_FILE_NOT_READ 1600
#define IDS_FILE_MISSING 1601
#define IDS_FILE_IS_FOLDER 1602
#define IDS_FILE_EMPTY 1603
#define IDS_FILE_NOT_OPENED 1604
#define IDS_FILE_VRML_ERROR_AT 1605
#define IDS_FILE_VRML_ERROR 1606
#define IDS_FILE_UNKNOWN_FORMAT 1607
#define IDS_FILE_TOO_LARGE 1608
#define IDS_PROJECT_PARTLY_READ 1609
// A model file's reason with the place in the file where it was found.
#define IDS_MODEL_REASON_AT_TOKEN 1610
// A model file too large for memory; a VRML file over the parser's limit (its size); a model file
// with nothing to draw (the first line naming it, the second saying what is drawn).
#define IDS_FILE_MODEL_TOO_LARGE 1611
#define IDS_FILE_VRML_OVER_LIMIT 1612
#define IDS_FILE_NOTHING_TO_SHOW 1613
#define IDS_FILE_NOTHING_TO_SHOW_WHY 1614
// A file whose name (or a folder's on the way to it) has characters outside code page 1252.
#define IDS_FILE_NAME_OUTSIDE_CODE_PAGE 1615
// A damaged DirectX file (with the line of a text file) or 3D Studio file: the reader's reason.
#define IDS_FILE_DIRECTX_ERROR_AT 1616
#define IDS_FILE_DIRECTX_ERROR 1617
#define IDS_FILE_3DS_ERROR 1618
// What a mesh or list has that a reason's index refers into: three strings each, for none, one and
// more (%1 the count, %2 the last index).
#define IDS_HAS_VERTICES 1620
#define IDS_HAS_NORMALS 1623
#define IDS_HAS_MATERIALS 1626
#define IDS_HAS_FACES 1629
// The 3D view that cannot start: the first line says so, the second why.
#define IDS_VIEW_NOT_STARTED 1650
#define IDS_VIEW_OUT_OF_MEMORY 1651
#define IDS_VIEW_NO_GRAPHICS 1652
// Shadows whose computation memory ran short for: switched off, and said.
#define IDS_SHADOWS_OUT_OF_MEMORY 1660
// The model readers' reasons: string 1700 + the reason's code (the VRML parser's 1 to 71, the
// DirectX reader's 101 to 117, the 3D Studio reader's 121 to 126, the model-file entry's 131),
// its arguments as %1 to %4.
#define IDS_MODEL_REASON_FIRST 1700

// The user manual: bzip2-compressed RTF of type "BINARY".
#define IDR_MANUAL 4000

// Toolbar resource (type "AFTOOLBAR"), its combo slot and the viewpoint drop-down.
#define IDR_MAINTOOLBAR 3000
#define IDC_FLOORBOX 3001
#define ID_VIEWPOINTS 3002

// Player commands. The main window hands 500 to 1500 to the player control.
#define ID_PLAYER_FIRST 500
#define ID_MODE_ROTATE 510
#define ID_MODE_PAN 511
#define ID_MODE_WALK 512
#define ID_START_POSITION 513
#define ID_STANDARD_LIGHT 514
#define ID_SHADOWS 515
#define ID_MOVE_UP 516
#define ID_MOVE_DOWN 517
#define ID_CLIPPLANE 518
#define ID_CLIPPLANE_EDIT 519
#define ID_REFLECTIONS 520
#define ID_ABOUT 521
#define ID_SLIDESHOW 522
#define ID_FLOOR_NEXT 600
#define ID_FLOOR_PREVIOUS 601
#define ID_FLOOR_SINGLE 602
#define ID_FLOOR_ALL 603
#define ID_FLOOR_SET 604
#define ID_ROOFS 650
#define ID_BACKDROPS 651
#define ID_VIEWPOINT_FIRST 1000
#define ID_VIEWPOINT_LAST 1100
#define ID_PLAYER_LAST 1500

// Motion-mode keys 3, 1 and 2 (accelerator commands outside the player range).
#define ID_KEY_WALK 2339
#define ID_KEY_ROTATE 2340
#define ID_KEY_PAN 2341

// File Open: the platform's own command id (its ID_FILE_OPEN).
#define ID_PLAYER_FILE_OPEN 57601

// Images (type "IMAGE") of the main toolbar: background, button frames and overlays, icons with
// their greyed twins, separators.
#define IDI_TB_BACKGROUND 4000
#define IDI_TB_BACKGROUND_START 4001
#define IDI_TB_BACKGROUND_END 4002
#define IDI_TB_FRAME_FIRST 4003
#define IDI_TB_FRAME_LAST 4010
#define IDI_TB_OVERLAY_FIRST 4011
#define IDI_TB_OVERLAY_LAST 4018
#define IDI_TB_OPEN 4019
#define IDI_TB_OPEN_GREY 4020
#define IDI_TB_SEPARATOR1 4021
#define IDI_TB_SEPARATOR2 4023
#define IDI_TB_SEPARATOR3 4024
#define IDI_TB_SEPARATOR4 4025
#define IDI_TB_SEPARATOR5 4026
#define IDI_TB_ROTATE 4030
#define IDI_TB_ROTATE_GREY 4031
#define IDI_TB_PAN 4032
#define IDI_TB_PAN_GREY 4033
#define IDI_TB_WALK 4034
#define IDI_TB_WALK_GREY 4035
#define IDI_TB_SLIDESHOW 4036
#define IDI_TB_SLIDESHOW_GREY 4037
#define IDI_TB_START 4038
#define IDI_TB_START_GREY 4039
#define IDI_TB_VIEWPOINTS 4040
#define IDI_TB_VIEWPOINTS_GREY 4041
#define IDI_TB_SHADOWS 4044
#define IDI_TB_SHADOWS_GREY 4045
#define IDI_TB_CLIPPLANE 4048
#define IDI_TB_CLIPPLANE_GREY 4049
#define IDI_TB_UP 4050
#define IDI_TB_UP_GREY 4051
#define IDI_TB_DOWN 4052
#define IDI_TB_DOWN_GREY 4053
#define IDI_TB_ROOFS 4054
#define IDI_TB_ROOFS_GREY 4055
#define IDI_TB_BACKDROPS 4056
#define IDI_TB_BACKDROPS_GREY 4057
#define IDI_TB_ABOUT 4058
#define IDI_TB_ABOUT_GREY 4059

// Framework pictures: the scroll arrows of an overflowing toolbar and the dialogs' background
// tile.
#define IDI_TB_ARROW_UP 3347
#define IDI_TB_ARROW_DOWN 3348
#define IDI_TB_ARROW_RIGHT 3349
#define IDI_TB_ARROW_LEFT 3350
#define IDI_DIALOG_TILE 3248

// Frame and overlay set of every toolbar button.
#define TB_BUTTON_SET 16
