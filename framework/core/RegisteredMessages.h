// Names of the framework's registered window messages.
//
// Framework windows find and talk to each other through messages registered by name rather than
// through typed pointers. Every source file that sends, tests or handles one of them registers
// the name itself during static initialisation and keeps the identifier in a variable of its own:
//     static const UINT wmSplashClosed = ::RegisterWindowMessageA(AFMSG_SPLASH_CLOSED);
// The window system answers the same identifier for the same name (in every module and process),
// so all copies agree. A failed registration gives 0, which no message carries.
#pragma once

#include "win32/kernel/Types.h"

#include <cstddef>

// Dialog data exchange and dialog structure.
inline constexpr char AFMSG_UPDATE_DATA[] = "AFWmUpdateData";
inline constexpr char AFMSG_SAVE_OR_LOAD[] = "AFWmSaveOrLoad";
inline constexpr char AFMSG_UPDATE_DISPLAY[] = "AFWmUpdateDisplay";
inline constexpr char AFMSG_DLG_OK_TO_CLOSE[] = "AFWmDlgOkToClose";
inline constexpr char AFMSG_PARENT_IS_DLG_CONT[] = "AFWmParentIsDlgCont";
inline constexpr char AFMSG_SET_TIMEOUT[] = "AFWmSetTimeout";
inline constexpr char AFMSG_ISDIALOGIMPL[] = "AF_WM_ISDIALOGIMPL";
inline constexpr char AFMSG_DRAW_CHILD_BACKGROUND[] = "AF_WM_DRAW_CHILD_BACKGROUND";
inline constexpr char AFMSG_DIALOGSPECIALKEY[] = "AF_WM_DIALOGSPECIALKEY";
inline constexpr char AFMSG_NO_DIALOGSPECIALKEY[] = "AF_WM_NO_DIALOGSPECIALKEY";
inline constexpr char AFMSG_WAS_SUBCLASSED[] = "AF_WM_WAS_SUBCLASSED";
inline constexpr char AFMSG_SCREENPOS_CHANGED[] = "AF_WM_SCREENPOS_CHANGED";
inline constexpr char AFMSG_FBG_REALIGN[] = "AF_WM_FBG_REALIGN";
inline constexpr char AFMSG_FORMAT_FLOAT[] = "AF_WM_FORMAT_FLOAT";
inline constexpr char AFMSG_TB_CREATE_CONNECTOR[] = "AF_WM_TB_CREATE_CONNECTOR";
inline constexpr char AFMSG_I_AM_AN_IMAGE_BUTTON[] = "AF_WM_IAmAnImageButton";
inline constexpr char AFMSG_NO_AMBIENT_MATERIAL[] = "AF_WM_NO_AMBIENT_MATERIAL";
inline constexpr char AFMSG_I_AM_A_COLOR_PICK_BUTTON[] = "AF_WM_IAmAColorPickButton";
inline constexpr char AFMSG_I_AM_A_MATERIAL_PICK_BUTTON[] = "AF_WM_IAmAMaterialPickButton";
inline constexpr char AFMSG_I_AM_A_CUSTOM_MATERIAL_DLG[] = "AF_WM_IAmACustomMaterialDlg";
inline constexpr char AFMSG_MATERIAL_PICK_BUTTON_LOADED[] = "AF_WM_MaterialPickButtonLoaded";
inline constexpr char AFMSG_IS_AF_SLIDER[] = "AF_WmIsAFSlider";
inline constexpr char AFMSG_GET_DIALOG_TYPE[] = "QXV::WM_GET_DIALOG_TYPE";
inline constexpr char AFMSG_UPDATE_WIZARD[] = "QXV::WM_UPDATE_WIZARD";
inline constexpr char AFMSG_MOVE_WITH_BUDDY[] = "QXV::WM_MOVE_WITH_BUDDY";
inline constexpr char AFMSG_IGNORE_ACCELS[] = "QXV::WM_IGNORE_ACCELS";
inline constexpr char AFMSG_LABELEDIT_ABORT[] = "QXV::WM_LABELEDIT_ABORT";
inline constexpr char AFMSG_EDITLABEL_FINALIZE[] = "QXV::WM_EDITLABEL_FINALIZE";
inline constexpr char AFMSG_EFB_GET_OWNER[] = "EFBGetOwner";

// Control notifications, sent by a control to its dialog.
inline constexpr char AFMSG_EDIT_FOCUS_CHANGED[] = "AFEditFocusChanged";
inline constexpr char AFMSG_CHECK_BOX_STATUS_CHANGED[] = "AFCheckBoxStatusChanged";
inline constexpr char AFMSG_COMBO_BOX_CHANGED[] = "AFComboBoxChanged";
inline constexpr char AFMSG_COMBO_BOX_FOCUS_CHANGED[] = "AFComboBoxFocusChanged";
inline constexpr char AFMSG_RADIO_STATUS_CHANGED[] = "AFRadioStatusChanged";
inline constexpr char AFMSG_CMD_UI[] = "AFCmdUI";
inline constexpr char AFMSG_SPIN_BUTTON_CTRL_UP_DOWN[] = "AFSpinButtonCtrlUpDown";
inline constexpr char AFMSG_FLOATER_DOUBLE_CLK[] = "AFFloaterDoubleClk";

// Dialog container.
inline constexpr char AFMSG_DC_IS_DIALOG_CONTAINER[] = "wmAFDC_IsDialogContainer";
inline constexpr char AFMSG_DC_CAST_TO_DIALOG_CONTAINER[] = "wmAFDC_CastToDialogContainer";
inline constexpr char AFMSG_DC_BAND_IS_STANDARD[] = "wmAFDC_BandIsStandard";
inline constexpr char AFMSG_DC_BANDMSG_GET_BANDID[] = "wmAFDC_WM_BANDMSG_GET_BANDID";
inline constexpr char AFMSG_DC_BANDMSG_HIDDEN_IN_CUR_MODE[] = "wmAFDC_WM_BANDMSG_HIDDEN_IN_CUR_MODE";
inline constexpr char AFMSG_DC_BAND_DROPPED[] = "wmAFDC_BandDropped";
inline constexpr char AFMSG_DC_BAND_FLAGS_CHANGED[] = "wmAFDC_BandFlagsChanged";
inline constexpr char AFMSG_DC_BAR_STATE_CHANGED[] = "wmAFDC_BarStateChanged";
inline constexpr char AFMSG_DC_LAYOUT_ENABLED[] = "wmAFDC_LaoutEnabled";
inline constexpr char AFMSG_DC_LAST_BAND_REMOVED[] = "wmAFDC_LastBandRemoved";
inline constexpr char AFMSG_DC_POST_PROPS[] = "wmAFDC_PostProps";
inline constexpr char AFMSG_DC_RECV_PROPS_CHANGED[] = "wmAFDC_RecvPropsChanged";
inline constexpr char AFMSG_DC_SIZE_CHANGED[] = "wmAFDC_SizeChanged";
inline constexpr char AFMSG_DLG_FLOAT_DROP_TARGET[] = "afDlgFloatDropTarget";
inline constexpr char AFMSG_DLG_FLOAT_DROP_MARK[] = "afDlgFloatDropMark";
inline constexpr char AFMSG_DLG_FLOAT_DROP_UNMARK[] = "afDlgFloatDropUnmark";
inline constexpr char AFMSG_DC_GET_EXPLORER_DROP_IF[] = "wmAFDC_GetExplorerDropIf";
inline constexpr char AFMSG_DC_BANDMSG_CONTAINER_SHOW_WINDOW[] = "wmAFDC_WM_BANDMSG_CONTAINER_SHOW_WINDOW";
inline constexpr char AFMSG_DC_BANDMSG_JUST_TRIVIAL_CONTENT[] = "wmAFDC_WM_BANDMSG_JUST_TRIVIAL_CONTENT";
inline constexpr char AFMSG_CD_ADJUST_CONTAINER[] = "WMAFCD_ADJUST_CONTAINER";
inline constexpr char AFMSG_DLG_FLOATCONT_MAGNETIC[] = "afDlgFLOATCONT_MAGNETIC";
inline constexpr char AFMSG_SELECTOR_FRAME_ON_CLOSED[] = "CAFSelectorFrameOnClosed";

// In-process drag and drop.
inline constexpr char AFMSG_DRAG_N_DROP_TARGET_OK[] = "QXV::WM_DRAG_N_DROP_TARGET_OK";
inline constexpr char AFMSG_DRAG_N_DROP_GET_DRAGTARGETINTERFACE[] = "QXV::WM_DRAG_N_DROP_GET_DRAGTARGETINTERFACE";
inline constexpr char AFMSG_DRAG_N_DROP_VM_TARGET_OK[] = "QXV::WM_DRAG_N_DROP_VM_TARGET_OK";
inline constexpr char AFMSG_DRAG_N_DROP_ADD_GWSYMBOL[] = "QXV::WM_DRAG_N_DROP_ADD_GWSYMBOL";
inline constexpr char AFMSG_DRAG_N_DROP_ADD_GWSYMBOL_OK[] = "QXV::WM_DRAG_N_DROP_ADD_GWSYMBOL_OK";
inline constexpr char AFMSG_DRAG_N_DROP_ADD_GWSYMBOL_3D[] = "QXV::WM_DRAG_N_DROP_ADD_GWSYMBOL_3D";
inline constexpr char AFMSG_DRAG_N_DROP_ADD_GWSYMBOL_3D_OK[] = "QXV::WM_DRAG_N_DROP_ADD_GWSYMBOL_3D_OK";
inline constexpr char AFMSG_DRAG_N_DROP_DRAG[] = "QXV::WM_DRAG_N_DROP_DRAG";
inline constexpr char AFMSG_DRAG_N_DROP_DROP[] = "QXV::WM_DRAG_N_DROP_DROP";
inline constexpr char AFMSG_DRAG_N_DROP_MATERIAL_DRAG[] = "QXV::WM_DRAG_N_DROP_MATERIAL_DRAG";
inline constexpr char AFMSG_DRAG_N_DROP_MATERIAL_DROP[] = "QXV::WM_DRAG_N_DROP_MATERIAL_DROP";
inline constexpr char AFMSG_DRAG_N_DROP_MATERIAL_GET_DRAGTARGETINTERFACE[] =
    "QXV::WM_DRAG_N_DROP_MATERIAL_GET_DRAGTARGETINTERFACE";
inline constexpr char AFMSG_DRAG_N_DROP_MATERIAL_TARGET_OK[] = "QXV::WM_DRAG_N_DROP_MATERIAL_TARGET_OK";
inline constexpr char AFMSG_DRAG_N_DROP_VM_GET_VIEWMANAGER[] = "QXV::WM_DRAG_N_DROP_VM_GET_VIEWMANAGER";

// Application and engine.
inline constexpr char AFMSG_SPLASH_CLOSED[] = "QXV::WM_SPLASH_CLOSED";
inline constexpr char AFMSG_IS_AF_MAINFRAME[] = "brenwickEngine_wmIS_AF_MAINFRAME";
inline constexpr char AFMSG_SUSPEND_GRAPHICS_DEV[] = "wmTolmVisSuspendGraphicsDev";
inline constexpr char AFMSG_MASS_DB_CHANGED[] = "QXV::WM_MASS_DB_CHANGED";
inline constexpr char AFMSG_MOVE_WINDOW_OUTER_RECT[] = "QXV::WM_MOVE_WINDOW_OUTER_RECT";
inline constexpr char AFMSG_PROCESS_ITEM[] = "QXV::WM_PROCESS_ITEM";
inline constexpr char AFMSG_MAKE_FIRST_CURRENT[] = "QXV::WM_MAKE_FIRST_CURRENT";
inline constexpr char AFMSG_SET_LAYOUT_COOKIE[] = "QXV::WM_SET_LAYOUT_COOKIE";
inline constexpr char AFMSG_GET_LAYOUT_COOKIE[] = "QXV::WM_GET_LAYOUT_COOKIE";

// A framework message name with the identifier that the framework core registered for it.
struct AFRegisteredMessage {
    const char* name;
    UINT id;
};

// Every framework message, registered by the framework core during static initialisation, so that
// the names that only other programs use exist as well. `count` receives the number of entries.
const AFRegisteredMessage* AFGetFrameworkMessages(size_t& count);
