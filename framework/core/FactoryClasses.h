// The framework windows and interfaces that the application's factories make: their classes live
// in the libraries above the core (framework_dialogs, framework_views).
#pragma once

class CAFTextureFileDialog;
class CListFrameWithTBs;
class CTreeFrame;
class CDashStyleCB;
class CCLVIWithEditLabel;
class CAFDialogContainer;
struct INodeDatabase;
struct INodeConstructor;
class CAFDlgHierarchyViewer;
struct CAFHierarchyViewerSettings;
