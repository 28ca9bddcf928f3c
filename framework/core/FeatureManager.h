// The framework's switchboard of numbered features: one 32-bit value per feature index says
// which commands and toolbar items a build offers (0 switches a feature off; other values switch
// it on and may carry bits per item). The values come from a compressed table among the
// application's resources ("JPEG" 331, 332 in easy mode); the optional configuration-manager
// module "tCfgMgr.DLL" can lay masks over them that only clear bits.
#pragma once

#include "mfc/StringT.h"

#include <cstdint>
#include <vector>

class CFeatureManagerImpl;

// Feature kinds.
constexpr uint32_t AF_FEATURE_UNDEFINED = 0;
constexpr uint32_t AF_FEATURE_SWITCH = 1;
constexpr uint32_t AF_FEATURE_VALUE = 2;
constexpr uint32_t AF_FEATURE_CHOICE = 3;

struct CABFeatureManagerInterface {
    virtual void RegisterFeature(uint32_t index, LPCSTR name, int parent) = 0;
    virtual void RegisterValueFeature(uint32_t index, LPCSTR name, int parent) = 0;
    virtual void RegisterChoiceFeature(uint32_t index, LPCSTR name, LPCSTR choices, int parent) = 0;
    virtual bool IsFeatureOn(uint32_t index) = 0;
    virtual uint32_t GetFeatureValue(uint32_t index) = 0;
    virtual bool HasConfigManager() = 0;
    virtual INT_PTR CallConfigManager(INT_PTR argument) = 0;
    virtual INT_PTR CallConfigManager2(INT_PTR argument, INT_PTR argument2) = 0;
    // Starts over with zeros for the defined features and loads the table again.
    virtual bool Reinitialize(LPCSTR toolbarFile, LPCSTR menuFile) = 0;
    virtual void LoadTable(LPCSTR toolbarFile, LPCSTR menuFile) = 0;
    virtual bool ApplyOverlay(const void* data, uint32_t size, CString& toolbarFile, CString& menuFile) = 0;
    virtual bool ApplyOverlayFile(LPCSTR path, CString& toolbarFile, CString& menuFile) = 0;
    virtual void SetEasyMode(bool easyMode) = 0;

protected:
    ~CABFeatureManagerInterface() = default;
};

// The base of the feature manager's singleton.
class CFeatureManager {
public:
    virtual ~CFeatureManager() = default;
};

// The feature definitions and the table loading. The configuration-manager module is handed a
// pointer to this object and calls back through these operations.
class CFeatureManagerImpl {
public:
    CFeatureManagerImpl() = default;
    virtual ~CFeatureManagerImpl() = default;

    virtual uint32_t GetFeatureCount();
    virtual uint32_t GetFeatureKind(uint32_t index);
    virtual bool GetFeatureName(uint32_t index, CString& name);
    virtual int GetFeatureParent(uint32_t index);
    // For a choice feature: the text after `character` in its choices, up to the next control
    // character.
    virtual bool GetChoiceText(uint32_t index, char character, CString& text);
    virtual bool CopyValues(uint32_t* values, uint32_t capacity);
    // ANDs the masks of an overlay table into the values the resource table gave; the embedded
    // files go to new temporary files whose names are returned.
    virtual bool ApplyOverlay(const void* data, uint32_t size, CString& toolbarFile, CString& menuFile);
    virtual bool ApplyOverlayFile(LPCSTR path, CString& toolbarFile, CString& menuFile);
    virtual void SetEasyMode(uint32_t easyMode);
    virtual void LoadTable(LPCSTR toolbarFile, LPCSTR menuFile);

    void Define(uint32_t index, uint32_t kind, LPCSTR name, LPCSTR choices, int parent);

private:
    struct Definition {
        uint32_t kind = AF_FEATURE_UNDEFINED;
        CString name;
        CString choices;
        int parent = -1;
    };
    std::vector<Definition> m_definitions;
    uint32_t m_easyMode = 0;
};

class CFeatureManagerStub : public CABFeatureManagerInterface, public CFeatureManager {
public:
    CFeatureManagerStub() = default;
    ~CFeatureManagerStub() override;

    void RegisterFeature(uint32_t index, LPCSTR name, int parent) override;
    void RegisterValueFeature(uint32_t index, LPCSTR name, int parent) override;
    void RegisterChoiceFeature(uint32_t index, LPCSTR name, LPCSTR choices, int parent) override;
    bool IsFeatureOn(uint32_t index) override;
    uint32_t GetFeatureValue(uint32_t index) override;
    bool HasConfigManager() override;
    INT_PTR CallConfigManager(INT_PTR argument) override;
    INT_PTR CallConfigManager2(INT_PTR argument, INT_PTR argument2) override;
    bool Reinitialize(LPCSTR toolbarFile, LPCSTR menuFile) override;
    void LoadTable(LPCSTR toolbarFile, LPCSTR menuFile) override;
    bool ApplyOverlay(const void* data, uint32_t size, CString& toolbarFile, CString& menuFile) override;
    bool ApplyOverlayFile(LPCSTR path, CString& toolbarFile, CString& menuFile) override;
    void SetEasyMode(bool easyMode) override;
};

// The feature manager of the process.
CABFeatureManagerInterface* GetFeatureManager();
