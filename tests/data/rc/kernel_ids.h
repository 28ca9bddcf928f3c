// Ids of the resources of the kernel layer's tests.
#ifndef KERNEL_IDS_H
#define KERNEL_IDS_H

// The context menu, accelerators, shadow-progress dialog and clip-plane dialog have the same
// numbers here as in resources/resource.h.
#define IDR_CONTEXT     2001
#define IDR_ACCEL       2341
#define IDD_PROGRESS    2342
#define IDD_CLIPPLANE   2400
#define IDC_PROGRESS    2343
#define IDC_HEIGHT      2401
#define IDC_REVERSE     2402
#define IDS_START       513
#define IDS_FLOORS      3001
#define IDS_LONG        3002
#define ID_ROTATE       510
#define ID_PAN          511
#define ID_WALK         512
#define ID_SHADOWS      515
#define IDB_MANUAL      4000
#define IDT_RING0       200

#if 0
// Plain words, not a directive, so a reader that fails to skip the false branch stumbles here.
this text is never read
#endif

#endif
