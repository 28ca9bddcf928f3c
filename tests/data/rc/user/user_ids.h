/* Plain numeric ids for resources, one dialog control and two commands. */
#define IDI_TWO 128
#define IDC_POINTER 130
#define IDR_MENU 200
#define IDR_KEYS 201
#define IDD_NAMED 300
#define IDC_NAME 301
#define ID_OPEN 1001
#define ID_QUIT 1002
