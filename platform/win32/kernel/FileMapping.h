// File mappings over mmap: CreateFileMappingA, MapViewOfFile, UnmapViewOfFile.
//
// Only mappings of files are supported (no paging-file sections, no names). A view stays valid
// after both the mapping and the file handle are closed, until it is unmapped. Views start at
// multiples of the allocation granularity (64 KiB), as on Windows.
#pragma once

#include "win32/kernel/KernelObject.h"
#include "win32/kernel/Types.h"

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_WRITECOPY = 0x08;

constexpr DWORD FILE_MAP_COPY = 0x0001;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

constexpr DWORD ERROR_FILE_INVALID = 1006;
constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;

// A zero maximum size maps the whole file; an empty file cannot be mapped (ERROR_FILE_INVALID). A
// larger maximum grows a file mapped for writing and fails for one mapped read-only.
HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name);
// Zero bytes maps from the offset to the end of the mapping.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID baseAddress);
