// A texture loader that serves one image from memory while it is armed. The project reader uses it
// for pictures that only the codec can decode: it arms the loader with the decoded picture and asks
// the engine for the texture by name. While armed it answers every texture request, whatever the
// name, so nothing else may load textures on that thread meanwhile.
#pragma once

#include <cstdint>
#include <string>

class Loader_;
class LoadedPart_;
struct LoadRequest;

class IP3DBlobContainer {
public:
    virtual long AddRef() = 0;
    virtual long Release() = 0;

protected:
    ~IP3DBlobContainer() = default;
};

class CTempBlobLoader final : public IP3DBlobContainer {
public:
    // The loader in the holder with a reference added, or a new one registered in front of the
    // other texture loaders (stored in the holder, when one is given, with a second reference).
    static CTempBlobLoader* GetOrCreate(CTempBlobLoader** holder);

    // The data stays the caller's and must outlive the armed time.
    void Arm(const char* name, const void* data, uint32_t size);
    void Disarm();
    bool IsArmed() const { return m_armed != 0; }
    bool IsRegistered() const { return m_loader != nullptr; }

    long AddRef() override;
    // Unregisters and destroys at 0.
    long Release() override;

private:
    CTempBlobLoader();
    ~CTempBlobLoader();

    static int Load(const LoadRequest* request, void** data, uint32_t* size, char** location, void** word);
    static void Free(void* context, void* data, char* location, void* word, LoadedPart_* part);

    uint32_t m_refCount = 1;
    const void* m_data = nullptr;
    uint32_t m_size = 0;
    std::string m_name;
    Loader_* m_loader = nullptr;
    uint8_t m_armed = 0;
};
