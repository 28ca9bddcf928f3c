// Resource ids of the framework layer's tests.
#pragma once

#define IDS_GREETING 101
#define IDS_UMLAUTS 102
#define IDS_FIELDS 103
#define IDS_PERCENT 104

#define IDD_VALUE 200
#define IDC_VALUE 201
#define IDC_ENABLED 202
#define IDC_APPLY 203
#define IDC_LEVEL_LOW 204
#define IDC_LEVEL_HIGH 205

#define IDR_CONTEXT 300
#define ID_FIRST_CMD 301
#define ID_SECOND_CMD 302
