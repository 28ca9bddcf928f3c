// The settings a hierarchy viewer is made with and shares between its tree and its list.
#pragma once

#include "framework/views/INodeConstructor.h"
#include "framework/views/NodeRef.h"
#include "win32/kernel/Types.h"

struct CAFHierarchyViewerSettings {
    HierarchyRef root;
    ConstructorRef constructor;
    // Window ids; their low words are also the low words of the band ids. 0: no tree, no list.
    UINT treeId = 0;
    UINT listId = 0;
    // The high word of both band ids.
    UINT bandGroup = 0;
    UINT treeCaptionId = 0;
    UINT listCaptionId = 0;
    UINT unused1 = 0;
    bool listToolbar = false;
    // The list starts in report view.
    bool listDetails = false;
    // The modes in which the bands show.
    UINT modeMask = 0;
    // The list's picture size with a toolbar (20 without).
    UINT listIconSize = 0;
    bool acceptSymbols2D = false;
    bool acceptSymbols3D = false;
    // Hierarchy levels above the tree's top entries (0: the root is the top entry).
    UINT treeDepth = 0;
    UINT unused2 = 0;
    // The list frame shows no per-node toolbars.
    bool noToolbarCollection = false;
    BYTE unused3 = 0;
    BYTE unused4 = 0;
};

using HierarchyViewerSettings = CAFHierarchyViewerSettings;
