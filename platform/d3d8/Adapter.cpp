/*
 * Turns what the OpenGL implementation reports into the answers a Direct3D 8 program gets about
 * its display adapters. EnumerateAdapters builds the objects, and the constructor works out mode,
 * identifier, capabilities and sample counts once. The Check methods change nothing: they compare
 * their arguments with those stored values and with the format table behind FindFormat, and the
 * first condition that fails ends the check with D3DERR_NOTAVAILABLE. What FillCaps promises and
 * what the checks accept have to stay in step, since programs consult both before creating a
 * device.
 */
#include "d3d8/Adapter.h"

#include "d3d8/FormatConversion.h"
#include "d3d8/WindowSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace korvelin::d3d {

namespace {

// PCI vendor ids of the makers whose OpenGL drivers name themselves in GL_VENDOR.
DWORD VendorIdFromName(const std::string& vendor)
{
    struct Entry {
        const char* name;
        DWORD id;
    };
    static const Entry entries[] = {
        {"NVIDIA", 0x10DE}, {"AMD", 0x1002}, {"ATI", 0x1002}, {"Intel", 0x8086},
    };
    // The first name found anywhere in the string wins, with case respected. Order matters: an
    // upper-case "CORPORATION" contains "ATI", so a maker whose string may hold that word has to
    // stand earlier in the table.
    for (const Entry& e : entries)
        if (vendor.find(e.name) != std::string::npos)
            return e.id;
    return 0;
}

// A stable identifier for one driver and renderer: FNV-1a over the strings.
GUID DeviceGuid(const GlImplementationInfo& info)
{
    // The bars keep the field borders in the hash: vendor "AB" with renderer "C" gives other text
    // than "A" with "BC".
    const std::string text = info.vendor + "|" + info.renderer + "|" + info.version;
    uint64_t h1 = 1469598103934665603ull;
    uint64_t h2 = 1099511628211ull;
    // Taken as unsigned char so that a byte above 0x7F is not sign-extended into the upper bits of
    // the sums.
    for (unsigned char c : text) {
        h1 = (h1 ^ c) * 1099511628211ull;
        h2 = (h2 + c) * 6364136223846793005ull + 1442695040888963407ull;
    }
    GUID g{};
    // Each 64-bit sum fills half of the GUID: h1 gives Data1 from bits 0-31, Data2 from 32-47 and
    // Data3 from 48-63, and h2 gives Data4, lowest byte first.
    g.Data1 = static_cast<DWORD>(h1);
    g.Data2 = static_cast<WORD>(h1 >> 32);
    g.Data3 = static_cast<WORD>(h1 >> 48);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = static_cast<BYTE>(h2 >> (8 * i));
    return g;
}

void FillCaps(UINT ordinal, const GlImplementationInfo& gl, D3DCAPS8* caps)
{
    // A capability that nothing below sets reads as absent.
    std::memset(caps, 0, sizeof *caps);
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->AdapterOrdinal = ordinal;
    caps->Caps2 = D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_CANMANAGERESOURCE;
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    caps->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                    D3DDEVCAPS_TLVERTEXVIDEOMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                    D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                    D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION;
    caps->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                              D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_TSSARGTEMP | D3DPMISCCAPS_BLENDOP;
    caps->RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                       D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ZBIAS | D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG;
    const DWORD allCompares = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_LESSEQUAL |
                              D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL | D3DPCMPCAPS_GREATEREQUAL | D3DPCMPCAPS_ALWAYS;
    caps->ZCmpCaps = allCompares;
    caps->AlphaCmpCaps = allCompares;
    const DWORD blends = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR | D3DPBLENDCAPS_INVSRCCOLOR |
                         D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_DESTALPHA |
                         D3DPBLENDCAPS_INVDESTALPHA | D3DPBLENDCAPS_DESTCOLOR | D3DPBLENDCAPS_INVDESTCOLOR |
                         D3DPBLENDCAPS_SRCALPHASAT;
    // The two BOTH modes set source and destination factors together and are valid only as a
    // source blend, so the destination caps go without them.
    caps->SrcBlendCaps = blends | D3DPBLENDCAPS_BOTHSRCALPHA | D3DPBLENDCAPS_BOTHINVSRCALPHA;
    caps->DestBlendCaps = blends;
    caps->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                      D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    // Neither the POW2 nor the SQUAREONLY flag is set, which tells programs that a size such as
    // 640 by 480 is allowed. Cube and volume maps are not claimed either, in line with
    // CheckDeviceFormat, which refuses those resource types.
    caps->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                        D3DPTEXTURECAPS_MIPMAP;
    caps->TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                              D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    caps->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                               D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV;
    if (gl.mirrorClampToEdge)
        caps->TextureAddressCaps |= D3DPTADDRESSCAPS_MIRRORONCE;
    caps->LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP | D3DLINECAPS_FOG;
    caps->MaxTextureWidth = static_cast<DWORD>(gl.maxTextureSize);
    caps->MaxTextureHeight = static_cast<DWORD>(gl.maxTextureSize);
    caps->MaxTextureRepeat = static_cast<DWORD>(gl.maxTextureSize);
    caps->MaxTextureAspectRatio = static_cast<DWORD>(gl.maxTextureSize);
    // One means no anisotropic filtering, matching the filter caps above, which list point and
    // linear only.
    caps->MaxAnisotropy = 1;
    caps->MaxVertexW = 1e10f;
    caps->StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE | D3DSTENCILCAPS_INCRSAT |
                        D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT | D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR;
    caps->FVFCaps = D3DDP_MAXTEXCOORD;
    // Every operation except PREMODULATE.
    caps->TextureOpCaps = ((1u << 26) - 1) & ~D3DTEXOPCAPS_PREMODULATE;
    caps->MaxTextureBlendStages = 8;
    // Capped at the eight stages Direct3D 8 has: 32 OpenGL units are reported as 8, but 4 units as
    // 4. The clip planes below are capped at six in the same way.
    caps->MaxSimultaneousTextures = static_cast<DWORD>(std::min(8, gl.maxTextureUnits));
    caps->VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                 D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    caps->MaxActiveLights = 8;
    caps->MaxUserClipPlanes = static_cast<DWORD>(std::min(6, gl.maxClipDistances));
    caps->MaxVertexBlendMatrices = 0;
    // A maximum of 1.0 tells programs that point sizes cannot be controlled.
    caps->MaxPointSize = 1.0f;
    caps->MaxPrimitiveCount = 0xffffff;
    // A value above 0xffff also announces that 32-bit indices are supported.
    caps->MaxVertexIndex = 0xffffff;
    caps->MaxStreams = 1;
    caps->MaxStreamStride = 255;
}

bool IsTargetFormat(D3DFORMAT format)
{
    // FindFormat gives null for a format it does not know, which counts here as not renderable.
    const FormatInfo* info = FindFormat(format);
    return info && info->renderTarget;
}

}  // namespace

Adapter::Adapter(UINT ordinal, HMONITOR monitor, const RECT& rect, const EglDisplay& display)
    : ordinal_(ordinal), monitor_(monitor), rect_(rect)
{
    // An empty or inverted rectangle still gives a mode of at least 1 by 1. A monitor spanning
    // 1920 to 3840 gets a width of 1920, whatever its place on the desktop.
    mode_.Width = static_cast<UINT>(std::max<LONG>(1, rect.right - rect.left));
    mode_.Height = static_cast<UINT>(std::max<LONG>(1, rect.bottom - rect.top));
    mode_.RefreshRate = 60;
    // The one display format of every adapter, whatever the monitor uses; the checks below compare
    // the caller's adapter format with it.
    mode_.Format = D3DFMT_X8R8G8B8;

    const GlImplementationInfo& gl = display.Info();
    // snprintf cuts strings that are too long for the fixed arrays and still ends them with a
    // zero.
    std::snprintf(identifier_.Driver, sizeof identifier_.Driver, "OpenGL %s", gl.version.c_str());
    std::snprintf(identifier_.Description, sizeof identifier_.Description, "%s", gl.renderer.c_str());
    identifier_.VendorId = VendorIdFromName(gl.vendor);
    identifier_.DeviceIdentifier = DeviceGuid(gl);
    FillCaps(ordinal, gl, &caps_);
    // Copied, as the adapter keeps no reference to the display; the multisample check reads this
    // list later.
    sampleCounts_ = gl.sampleCounts;
}

HRESULT Adapter::CheckDeviceType(D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat, BOOL windowed) const
{
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    // Windowed rendering follows the desktop's format; full screen is not offered.
    if (!windowed || displayFormat != mode_.Format)
        return D3DERR_NOTAVAILABLE;
    // The back buffer may add an alpha channel to the display format but not change the colour
    // layout: A8R8G8B8 on an X8R8G8B8 desktop passes, R5G6B5 does not.
    if (backBufferFormat != displayFormat && backBufferFormat != D3DFMT_A8R8G8B8)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Adapter::CheckDeviceFormat(D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                   D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) const
{
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    if (adapterFormat != mode_.Format)
        return D3DERR_NOTAVAILABLE;
    const FormatInfo* info = FindFormat(checkFormat);
    if (!info)
        return D3DERR_NOTAVAILABLE;
    const DWORD known = D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY |
                        D3DUSAGE_SOFTWAREPROCESSING;
    // One unknown usage bit refuses the whole query. Of the known bits only RENDERTARGET and
    // DEPTHSTENCIL affect the answer below; the other three are accepted and ignored.
    if (usage & ~known)
        return D3DERR_NOTAVAILABLE;
    switch (resourceType) {
    case D3DRTYPE_SURFACE:
        // Depth is tested first, and asking for a render target at the same time is refused even
        // if the format has both flags. Without either usage, the texture flag decides for
        // surfaces too.
        if (usage & D3DUSAGE_DEPTHSTENCIL)
            return info->depthStencil && !(usage & D3DUSAGE_RENDERTARGET) ? D3D_OK : D3DERR_NOTAVAILABLE;
        if (usage & D3DUSAGE_RENDERTARGET)
            return info->renderTarget ? D3D_OK : D3DERR_NOTAVAILABLE;
        return info->texture ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_TEXTURE:
        // Depth formats are offered as surfaces only, never as textures.
        if (usage & D3DUSAGE_DEPTHSTENCIL)
            return D3DERR_NOTAVAILABLE;
        if (usage & D3DUSAGE_RENDERTARGET)
            return info->renderTarget ? D3D_OK : D3DERR_NOTAVAILABLE;
        return info->texture ? D3D_OK : D3DERR_NOTAVAILABLE;
    default:
        return D3DERR_NOTAVAILABLE;
    }
}

HRESULT Adapter::CheckDeviceMultiSampleType(D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL /*windowed*/,
                                            D3DMULTISAMPLE_TYPE multiSampleType) const
{
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    const FormatInfo* info = FindFormat(surfaceFormat);
    if (!info || !(info->renderTarget || info->depthStencil))
        return D3DERR_NOTAVAILABLE;
    // Answered before the search, so the list need not contain an entry for no multisampling.
    if (multiSampleType == D3DMULTISAMPLE_NONE)
        return D3D_OK;
    // The sample counts the OpenGL implementation gives for targets and depth buffers alike.
    const int samples = static_cast<int>(multiSampleType);
    // The enumeration values equal their sample counts, D3DMULTISAMPLE_4_SAMPLES being 4. With
    // counts 2, 4 and 8 on offer, a request for 4 succeeds and one for 3 fails.
    return std::find(sampleCounts_.begin(), sampleCounts_.end(), samples) != sampleCounts_.end() ? D3D_OK
                                                                                                 : D3DERR_NOTAVAILABLE;
}

// Each format is tested by itself and no pair is ruled out, so a 16-bit target goes with a 24-bit
// depth buffer as long as both have their flag.
HRESULT Adapter::CheckDepthStencilMatch(D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                        D3DFORMAT depthStencilFormat) const
{
    if (type != D3DDEVTYPE_HAL || adapterFormat != mode_.Format)
        return D3DERR_NOTAVAILABLE;
    const FormatInfo* depth = FindFormat(depthStencilFormat);
    if (!depth || !depth->depthStencil || !IsTargetFormat(renderTargetFormat))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

std::vector<Adapter> EnumerateAdapters(IWindowSystem* windowSystem, const EglDisplay& display)
{
    std::vector<Adapter> adapters;
    if (windowSystem) {
        // The size before insertion serves as the ordinal, so an adapter's ordinal equals its
        // index in the result.
        for (const MonitorDesc& m : windowSystem->Monitors())
            adapters.emplace_back(static_cast<UINT>(adapters.size()), m.monitor, m.rect, display);
    }
    // Reached without a window system and also when one reports no monitors, so the result is
    // never empty and ordinal 0 exists.
    if (adapters.empty()) {
        const RECT rect = {0, 0, static_cast<LONG>(Adapter::kHeadlessWidth), static_cast<LONG>(Adapter::kHeadlessHeight)};
        adapters.emplace_back(0u, nullptr, rect, display);
    }
    return adapters;
}

}  // namespace korvelin::d3d
