/*
 * Reduces a device's fixed-function state to a ShaderKey and writes the GLSL vertex and fragment
 * shaders for such a key. MakeShaderKey records the choices that shape the program text, while
 * matrices, colours and other values reach the shaders as uniforms. GenerateShaders reads nothing
 * but the key, so equal keys give equal text and can share one program. The two shaders are joined
 * by vDiffuse, vSpecular, vTex and vFog, so a change to the conditions or qualifiers of one side's
 * declarations must be made on the other side too.
 */
#include "d3d8/ShaderGenerator.h"

#include <cstring>
#include <string_view>

namespace korvelin::d3d {

static_assert(sizeof(StageKey) == 16);
// Padding bytes or a float member would break this: equal keys could then differ in their bytes
// and miss each other in the cache.
static_assert(std::has_unique_object_representations_v<ShaderKey>, "the key is hashed and compared as bytes");

bool operator==(const ShaderKey& a, const ShaderKey& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

size_t ShaderKeyHash::operator()(const ShaderKey& key) const
{
    // Hashes the same bytes that operator== compares. The explicit length matters, as the key is
    // full of zero bytes.
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(&key), sizeof key));
}

namespace {

// The mask drops the complement and alpha-replicate bits, so a modified texture argument still
// counts as one.
bool SelectsTexture(DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; }

// Which of arg0, arg1, arg2 an operation reads.
void UsedArgs(DWORD op, bool used[3])
{
    // Bump operations read none of the three: they take their input straight from the stage's
    // texture. D3DTOP_DISABLE would be reported as reading arguments 1 and 2, so callers rule it
    // out beforehand.
    used[0] = op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP;
    used[1] = op != D3DTOP_SELECTARG2 && op != D3DTOP_BUMPENVMAP && op != D3DTOP_BUMPENVMAPLUMINANCE;
    used[2] = op != D3DTOP_SELECTARG1 && op != D3DTOP_BUMPENVMAP && op != D3DTOP_BUMPENVMAPLUMINANCE;
}

bool IsBumpOp(DWORD op) { return op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE; }

// These operations use tex.a even when no argument names the texture.
bool OpReadsTextureAlpha(DWORD op) { return op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM; }

// Falls back to the material when vertex colours are off or the vertex lacks the colour asked for:
// D3DMCS_COLOR2 on vertices without specular gives D3DMCS_MATERIAL. The shader therefore never
// takes a lit colour from an absent attribute.
uint8_t MaterialSource(DWORD source, bool colorVertex, bool hasDiffuse, bool hasSpecular)
{
    if (colorVertex && source == D3DMCS_COLOR1 && hasDiffuse)
        return D3DMCS_COLOR1;
    if (colorVertex && source == D3DMCS_COLOR2 && hasSpecular)
        return D3DMCS_COLOR2;
    return D3DMCS_MATERIAL;
}

// With this fourth column the projected w is exactly 1 for every point, so w says nothing about
// distance.
bool ProjectionIsAffine(const D3DMATRIX& m) { return m._14 == 0.0f && m._24 == 0.0f && m._34 == 0.0f && m._44 == 1.0f; }

}  // namespace

// Fills a field only where it affects the drawing and leaves the rest zero. States that differ
// only in something unused, such as an argument its operation ignores, thus end in the same key
// and share a program.
ShaderKey MakeShaderKey(const DeviceState& state, const VertexLayout& layout, const StageTexture textures[kMaxStages])
{
    ShaderKey key;
    // Zero also has a meaning to the generator: no light in the slot, no texture on the stage, no
    // alpha test.
    std::memset(&key, 0, sizeof key);
    key.pretransformed = layout.pretransformed;
    key.hasNormal = layout.normalOffset >= 0;
    key.hasDiffuse = layout.diffuseOffset >= 0;
    key.hasSpecular = layout.specularOffset >= 0;
    key.texCoordCount = static_cast<uint8_t>(layout.texCoordCount);
    for (UINT i = 0; i < layout.texCoordCount; ++i)
        key.texCoordSize[i] = static_cast<uint8_t>(layout.texCoordSize[i]);

    key.lighting = state.RenderState(D3DRS_LIGHTING) && !layout.pretransformed;
    if (key.lighting) {
        const bool colorVertex = state.RenderState(D3DRS_COLORVERTEX) != 0;
        key.normalizeNormals = state.RenderState(D3DRS_NORMALIZENORMALS) != 0;
        key.diffuseSource = MaterialSource(state.RenderState(D3DRS_DIFFUSEMATERIALSOURCE), colorVertex, key.hasDiffuse, key.hasSpecular);
        key.ambientSource = MaterialSource(state.RenderState(D3DRS_AMBIENTMATERIALSOURCE), colorVertex, key.hasDiffuse, key.hasSpecular);
        key.specularSource = MaterialSource(state.RenderState(D3DRS_SPECULARMATERIALSOURCE), colorVertex, key.hasDiffuse, key.hasSpecular);
        key.emissiveSource = MaterialSource(state.RenderState(D3DRS_EMISSIVEMATERIALSOURCE), colorVertex, key.hasDiffuse, key.hasSpecular);
        const EnabledLightList enabled = state.EnabledLights();
        // Slots follow the list of enabled lights, not the light numbers: lights 2 and 5 fill
        // slots 0 and 1. The generator counts slots up to the first zero type, so there must be no
        // gap.
        for (size_t i = 0; i < enabled.size(); ++i) {
            const D3DLIGHT8& light = state.Lights()[enabled[i]].light;
            key.lightType[i] = static_cast<uint8_t>(light.Type);
            // Coefficients of 1, 0, 0 make the attenuation 1 at every distance, so the shader can
            // skip the division and test the range alone. Slot 2 sets bit 0x04.
            if (light.Type != D3DLIGHT_DIRECTIONAL && light.Attenuation0 == 1.0f && light.Attenuation1 == 0.0f &&
                light.Attenuation2 == 0.0f)
                key.lightUnattenuated |= static_cast<uint8_t>(1u << i);
        }
        // Only a specular colour taken from the material can be known to be black here; a vertex
        // colour may differ at each vertex.
        key.specularBlack = key.specularSource == D3DMCS_MATERIAL && SpecularIsBlack(state.Material());
    }
    // Kept outside the lighting block, because the specular colour of unlit vertices is added as
    // well.
    key.specularEnable = state.RenderState(D3DRS_SPECULARENABLE) != 0;

    if (state.RenderState(D3DRS_FOGENABLE)) {
        const DWORD table = state.RenderState(D3DRS_FOGTABLEMODE);
        const DWORD vertex = state.RenderState(D3DRS_FOGVERTEXMODE);
        // Table fog wins over vertex fog. With neither mode usable, or with vertex fog on
        // pretransformed vertices, the factor comes from the specular alpha.
        if (table >= D3DFOG_EXP && table <= D3DFOG_LINEAR) {
            key.fogSource = static_cast<uint8_t>(FogSource::Table);
            key.fogMode = static_cast<uint8_t>(table);
            // A perspective projection with _34 = 1 and _44 = 0 is not affine, so its fog distance
            // is w; an affine one uses the fragment's depth.
            key.fogFromW = !ProjectionIsAffine(state.Projection());
        } else if (vertex >= D3DFOG_EXP && vertex <= D3DFOG_LINEAR && !layout.pretransformed) {
            key.fogSource = static_cast<uint8_t>(FogSource::Vertex);
            key.fogMode = static_cast<uint8_t>(vertex);
            key.fogRange = state.RenderState(D3DRS_RANGEFOGENABLE) != 0;
        } else {
            key.fogSource = static_cast<uint8_t>(FogSource::SpecularAlpha);
        }
    }
    key.flatShading = state.RenderState(D3DRS_SHADEMODE) == D3DSHADE_FLAT;
    if (state.RenderState(D3DRS_ALPHATESTENABLE)) {
        const DWORD func = state.RenderState(D3DRS_ALPHAFUNC);
        // D3DCMP_ALWAYS rejects nothing, so it is left at zero and shares the program of a
        // disabled test. D3DCMP_NEVER must be kept, as it discards every fragment.
        if (func >= D3DCMP_NEVER && func < D3DCMP_ALWAYS)
            key.alphaFunc = static_cast<uint8_t>(func);
    }
    // Only whether some plane is on matters here. The shader writes all six distances, so
    // switching from plane 0 to plane 3 needs no other program.
    key.clipPlanes = !layout.pretransformed && (state.RenderState(D3DRS_CLIPPLANEENABLE) & ((1u << kMaxClipPlanes) - 1)) != 0;

    bool reflection = false;
    DWORD stage = 0;
    for (; stage < kMaxStages; ++stage) {
        const DWORD colorOp = state.StageState(stage, D3DTSS_COLOROP);
        // The first stage whose colour operation is disabled or out of range ends the cascade. The
        // stages after it stay zero, whatever their state.
        if (colorOp < D3DTOP_SELECTARG1 || colorOp > D3DTOP_LERP)
            break;
        DWORD alphaOp = state.StageState(stage, D3DTSS_ALPHAOP);
        if (alphaOp < D3DTOP_DISABLE || alphaOp > D3DTOP_LERP)
            alphaOp = D3DTOP_DISABLE;
        StageKey& s = key.stages[stage];
        s.colorOp = static_cast<uint8_t>(colorOp);
        s.alphaOp = static_cast<uint8_t>(alphaOp);
        // Starts with the operations that read the texture by themselves; the loops below add
        // those that read it through an argument.
        bool samples = IsBumpOp(colorOp) || OpReadsTextureAlpha(colorOp) || OpReadsTextureAlpha(alphaOp);
        bool used[3];
        UsedArgs(colorOp, used);
        // The order matches used[], so index 0 is the extra argument of the three-argument
        // operations.
        const D3DTEXTURESTAGESTATETYPE colorArgs[3] = {D3DTSS_COLORARG0, D3DTSS_COLORARG1, D3DTSS_COLORARG2};
        const D3DTEXTURESTAGESTATETYPE alphaArgs[3] = {D3DTSS_ALPHAARG0, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2};
        for (int a = 0; a < 3; ++a) {
            if (used[a]) {
                // Keeps the selector and the two modifier bits, 0x10 for complement and 0x20 for
                // alpha replicate.
                const DWORD arg = state.StageState(stage, colorArgs[a]) & 0x3f;
                s.colorArg[a] = static_cast<uint8_t>(arg);
                samples = samples || SelectsTexture(arg);
            }
        }
        // A bump stage writes no colour or alpha, so its alpha arguments would only split keys
        // that draw alike.
        if (alphaOp != D3DTOP_DISABLE && !IsBumpOp(colorOp)) {
            UsedArgs(alphaOp, used);
            for (int a = 0; a < 3; ++a) {
                if (used[a]) {
                    const DWORD arg = state.StageState(stage, alphaArgs[a]) & 0x3f;
                    s.alphaArg[a] = static_cast<uint8_t>(arg);
                    samples = samples || SelectsTexture(arg);
                }
            }
        }
        s.resultTemp = (state.StageState(stage, D3DTSS_RESULTARG) & D3DTA_SELECTMASK) == D3DTA_TEMP;
        // A stage that does not read its texture is keyed as having none, even with one bound.
        // None must be zero, because the generator tests this field for zero.
        s.texture = static_cast<uint8_t>(samples ? textures[stage] : StageTexture::None);
        if (s.texture != static_cast<uint8_t>(StageTexture::None)) {
            const DWORD index = state.StageState(stage, D3DTSS_TEXCOORDINDEX);
            s.coordIndex = static_cast<uint8_t>(index & 7);
            // The upper half chooses generated coordinates: 1 is the normal, 2 the position, 3 the
            // reflection, and anything else falls back to the vertex's own. An index of 0x20001
            // gives coordGen 2 and coordIndex 1.
            const DWORD gen = index >> 16;
            s.coordGen = static_cast<uint8_t>(gen <= 3 ? gen : 0);
            reflection = reflection || s.coordGen == 3;
            const DWORD flags = state.StageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS);
            const DWORD count = flags & 0xff;
            // The low byte is the number of coordinates and 0x100 is the projected flag: 0x103
            // gives transform 3 with projected set. A count of 0 or above 4 leaves the coordinates
            // untransformed.
            if (count >= 1 && count <= 4) {
                s.transform = static_cast<uint8_t>(count);
                s.projected = (flags & D3DTTFF_PROJECTED) != 0;
            }
        }
    }
    key.stageCount = static_cast<uint8_t>(stage);
    // The viewer's position matters only to highlights and reflections, so otherwise the state is
    // kept out of the key.
    if (key.lighting || reflection)
        key.localViewer = state.RenderState(D3DRS_LOCALVIEWER) != 0;
    return key;
}

namespace {

// Collects shader text. Small integers such as a uint8_t are promoted to int and come out as
// digits. A null const char* must not be passed, as it would be turned into a string_view.
class Writer {
public:
    Writer& operator<<(std::string_view s)
    {
        text.append(s);
        return *this;
    }
    Writer& operator<<(int v)
    {
        text.append(std::to_string(v));
        return *this;
    }
    std::string text;
};

// The names returned are those VertexShader declares at the top of main. Both exist even when the
// vertex lacks the colour.
const char* SourceVariable(uint8_t source, const char* material)
{
    switch (source) {
    case D3DMCS_COLOR1: return "diffuseIn";
    case D3DMCS_COLOR2: return "specularIn";
    default: return material;
    }
}

// Gives a GLSL expression over the variables FragmentShader has in scope within a stage.
std::string ArgValue(uint8_t arg)
{
    std::string v;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: v = "diffuse"; break;
    case D3DTA_CURRENT: v = "current"; break;
    case D3DTA_TEXTURE: v = "tex"; break;
    case D3DTA_TFACTOR: v = "uTextureFactor"; break;
    case D3DTA_SPECULAR: v = "specular"; break;
    case D3DTA_TEMP: v = "temp"; break;
    default: v = "vec4(0.0)"; break;
    }
    // The complement is applied first and the alpha replicated from its result, so a texture
    // argument with both bits becomes vec4((vec4(1.0) - tex).a).
    if (arg & D3DTA_COMPLEMENT)
        v = "(vec4(1.0) - " + v + ")";
    if (arg & D3DTA_ALPHAREPLICATE)
        v = "vec4(" + v + ".a)";
    return v;
}

// The operation on component c (".rgb" or ".a") of arguments a0, a1, a2.
std::string OpExpression(uint8_t op, const std::string& c)
{
    // The expressions name the a0, a1 and a2 that FragmentShader declares just before using them.
    // Results may leave 0..1, as with the subtraction or the 4x product; the caller clamps the
    // finished colour.
    const std::string a0 = "a0" + c, a1 = "a1" + c, a2 = "a2" + c;
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE:
    case D3DTOP_PREMODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return a1 + " * " + a2 + " * 2.0";
    case D3DTOP_MODULATE4X: return a1 + " * " + a2 + " * 4.0";
    case D3DTOP_ADD: return a1 + " + " + a2;
    // The second argument acts as a signed offset around 0.5: 0.75 and 0.5 give 0.75.
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    // Adds and takes off the product, so the sum of two values in 0..1 stays there: 0.5 and 0.5
    // give 0.75.
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " * (1.0 - " + a1 + ")";
    // mix returns its second operand at weight 1, hence the swapped order: full alpha gives
    // argument 1, zero alpha argument 2.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", tex.a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uTextureFactor.a)";
    // Argument 1 is taken as already multiplied by the texture's alpha, so only argument 2 is
    // weighted.
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - tex.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    // This and the next three combine colour with a1.a, which has no counterpart for the alpha
    // component; there they pass argument 1 through.
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return c == ".a" ? a1 : a1 + " + a1.a * " + a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return c == ".a" ? a1 : a1 + " * " + a2 + " + a1.a";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return c == ".a" ? a1 : "(1.0 - a1.a) * " + a2 + " + " + a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return c == ".a" ? a1 : "(vec3(1.0) - " + a1 + ") * " + a2 + " + a1.a";
    case D3DTOP_DOTPRODUCT3: {
        // Moves both colours from 0..1 to -0.5..0.5, and the factor 4 makes up for the two
        // halvings: (0.5, 0.5, 1.0) with itself gives 4 * 0.25 = 1.
        const std::string d = "clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0)";
        return c == ".a" ? d : "vec3(" + d + ")";
    }
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    // An operation without a case leaves the running colour as it was.
    default: return c == ".a" ? "current.a" : "current.rgb";
    }
}

const char* CompareOperator(uint8_t func)
{
    switch (func) {
    // Null has no operator to write; the caller then emits an unconditional discard.
    case D3DCMP_NEVER: return nullptr;
    case D3DCMP_LESS: return "<";
    case D3DCMP_EQUAL: return "==";
    case D3DCMP_LESSEQUAL: return "<=";
    case D3DCMP_GREATER: return ">";
    case D3DCMP_NOTEQUAL: return "!=";
    case D3DCMP_GREATEREQUAL: return ">=";
    default: return nullptr;
    }
}

// Goes into the vertex shader for vertex fog and into the fragment shader for table fog. A factor
// of 1 leaves the colour alone and 0 replaces it with the fog colour.
void WriteFogFunction(Writer& w, uint8_t mode)
{
    w << "float fogFactor(float d) {\n";
    switch (mode) {
    case D3DFOG_EXP: w << "    return clamp(exp(-d * uFogParams.z), 0.0, 1.0);\n"; break;
    case D3DFOG_EXP2: w << "    float e = d * uFogParams.z;\n    return clamp(exp(-e * e), 0.0, 1.0);\n"; break;
    // Linear fog: with y at 100 and w at 0.0125, a distance of 60 gives 40 * 0.0125 = 0.5.
    default: w << "    return clamp((uFogParams.y - d) * uFogParams.w, 0.0, 1.0);\n"; break;
    }
    w << "}\n";
}

// First works out which inputs the enabled features read, then writes the declarations, then main
// from the same flags. A declaration and its uses must hang on the same condition, or the shader
// does not compile. Uniforms left out get location -1, which OpenGL ignores on upload.
std::string VertexShader(const ShaderKey& key)
{
    Writer w;
    const bool flat = key.flatShading;
    const FogSource fog = static_cast<FogSource>(key.fogSource);
    int lightCount = 0;
    while (lightCount < static_cast<int>(kMaxLights) && key.lightType[lightCount])
        ++lightCount;
    // Only what the enabled features read: directional lights without specular need no position.
    bool positionalLight = false;
    for (int i = 0; i < lightCount; ++i)
        positionalLight = positionalLight || key.lightType[i] != D3DLIGHT_DIRECTIONAL;
    // A black material reflects nothing: its specular term is left out.
    const bool specular = key.specularEnable && !key.specularBlack;
    // The direction to the viewer serves only highlights and, in the loop below, reflections.
    bool needViewer = key.lighting && specular && lightCount > 0;
    bool needPosition = (key.lighting && positionalLight) || needViewer || fog == FogSource::Vertex;
    bool needNormal = key.lighting;
    for (int s = 0; s < key.stageCount; ++s) {
        const StageKey& st = key.stages[s];
        if (!st.texture)
            continue;
        needPosition = needPosition || st.coordGen == 2 || st.coordGen == 3;
        needNormal = needNormal || st.coordGen == 1 || st.coordGen == 3;
        needViewer = needViewer || st.coordGen == 3;
    }
    // Comes after the loop, since a reflecting stage may have just asked for the viewer, and a
    // local viewer is computed from the position.
    needPosition = needPosition || (needViewer && key.localViewer);
    // Pretransformed vertices have no matrices or eye space to compute these from.
    if (key.pretransformed)
        needPosition = needNormal = needViewer = false;

    w << "#version 330 core\n";
    w << "layout(location = 0) in vec4 aPosition;\n";
    if (key.hasNormal)
        w << "layout(location = 1) in vec3 aNormal;\n";
    if (key.hasDiffuse)
        w << "layout(location = 2) in vec4 aDiffuse;\n";
    if (key.hasSpecular)
        w << "layout(location = 3) in vec4 aSpecular;\n";
    for (int i = 0; i < key.texCoordCount; ++i)
        w << "layout(location = " << kAttribTexCoord0 + i << ") in vec4 aTex" << i << ";\n";
    w << "uniform vec4 uViewport;\n";
    if (!key.pretransformed) {
        w << "uniform mat4 uWorldViewProj;\n";
        if (needPosition)
            w << "uniform mat4 uWorldView;\n";
        if (needNormal)
            w << "uniform mat3 uNormalMatrix;\n";
        if (key.clipPlanes)
            w << "uniform mat4 uWorld;\nuniform mat4 uViewProj;\nuniform vec4 uClipPlane[6];\nout float gl_ClipDistance[6];\n";
    }
    w << "uniform mat4 uTexMatrix[8];\n";
    if (key.lighting) {
        w << "uniform vec4 uMaterial[4];\nuniform float uPower;\nuniform vec4 uAmbient;\n";
        if (lightCount > 0) {
            w << "uniform vec4 uLightDiffuse[8];\nuniform vec4 uLightSpecular[8];\nuniform vec4 uLightAmbient[8];\n";
            w << "uniform vec3 uLightPosition[8];\nuniform vec3 uLightDirection[8];\n";
            w << "uniform vec4 uLightAttenuation[8];\nuniform vec4 uLightSpot[8];\n";
        }
    }
    if (fog == FogSource::Vertex)
        w << "uniform vec4 uFogParams;\n";
    // The fragment shader must declare the same interpolation, or the program may fail to link.
    w << (flat ? "flat " : "") << "out vec4 vDiffuse;\n";
    w << (flat ? "flat " : "") << "out vec4 vSpecular;\n";
    for (int s = 0; s < key.stageCount; ++s)
        if (key.stages[s].texture)
            w << "out vec4 vTex" << s << ";\n";
    if (fog != FogSource::None)
        w << "out float vFog;\n";
    if (fog == FogSource::Vertex)
        WriteFogFunction(w, key.fogMode);

    w << "void main() {\n";
    // A missing diffuse colour reads as opaque white, a missing specular colour as zero.
    w << "    vec4 diffuseIn = " << (key.hasDiffuse ? "aDiffuse" : "vec4(1.0)") << ";\n";
    w << "    vec4 specularIn = " << (key.hasSpecular ? "aSpecular" : "vec4(0.0)") << ";\n";
    if (key.pretransformed) {
        // The fourth component holds 1/w. Zero would divide by zero, so w becomes 1 there.
        w << "    float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n";
        // Turns pixels into -1..1 with the half-pixel shift: with uViewport.x at 0 and uViewport.z
        // at 2/640, x = 319.5 gives 0. Y is not flipped, so the top row is stored first, as the
        // presenter reads it.
        w << "    vec2 ndc = (aPosition.xy + 0.5 - uViewport.xy) * uViewport.zw - 1.0;\n";
        // Multiplying by w cancels OpenGL's later division and keeps perspective-correct
        // interpolation. Depth goes from 0..1 to -1..1.
        w << "    gl_Position = vec4(ndc * w, (2.0 * aPosition.z - 1.0) * w, w);\n";
    } else {
        w << "    vec4 position = vec4(aPosition.xyz, 1.0);\n";
        if (key.clipPlanes) {
            // The planes are tested in world space, so the transform is split to have that
            // position at hand.
            w << "    vec4 worldPosition = uWorld * position;\n";
            w << "    vec4 clip = uViewProj * worldPosition;\n";
            w << "    for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(uClipPlane[i], worldPosition);\n";
        } else {
            w << "    vec4 clip = uWorldViewProj * position;\n";
        }
        // Direct3D's clip space: y up, depth 0..w, pixel centres on integer coordinates.
        w << "    gl_Position = vec4(clip.x + uViewport.x * clip.w, uViewport.y * clip.w - clip.y, "
             "2.0 * clip.z - clip.w, clip.w);\n";
    }
    if (needPosition)
        w << "    vec3 P = (uWorldView * position).xyz;\n";
    if (needNormal) {
        // Without a normal the zero vector makes every NdotL zero, leaving only ambient and
        // emissive light. It must not be normalised, as its length is zero.
        w << "    vec3 N = " << (key.hasNormal ? "uNormalMatrix * aNormal" : "vec3(0.0)") << ";\n";
        if (key.normalizeNormals && key.hasNormal)
            w << "    N = normalize(N);\n";
    }
    // Eye space looks along +z, so a distant viewer lies in direction -z from every vertex.
    if (needViewer)
        w << "    vec3 V = " << (key.localViewer ? "normalize(-P)" : "vec3(0.0, 0.0, -1.0)") << ";\n";

    if (key.lighting) {
        w << "    vec4 mDiffuse = " << SourceVariable(key.diffuseSource, "uMaterial[0]") << ";\n";
        w << "    vec4 mAmbient = " << SourceVariable(key.ambientSource, "uMaterial[1]") << ";\n";
        w << "    vec4 mSpecular = " << SourceVariable(key.specularSource, "uMaterial[2]") << ";\n";
        w << "    vec4 mEmissive = " << SourceVariable(key.emissiveSource, "uMaterial[3]") << ";\n";
        w << "    vec3 ambient = uAmbient.rgb;\n    vec3 diffuseSum = vec3(0.0);\n    vec3 specularSum = vec3(0.0);\n";
        // The loop is unrolled into the text, so each light gets only the code of its type. The
        // braces let every light declare its own L and scale.
        for (int i = 0; i < lightCount; ++i) {
            const uint8_t type = key.lightType[i];
            w << "    {\n";
            if (type == D3DLIGHT_DIRECTIONAL) {
                w << "        vec3 L = -uLightDirection[" << i << "];\n        float scale = 1.0;\n";
            } else {
                w << "        vec3 toLight = uLightPosition[" << i << "] - P;\n";
                w << "        float dist = length(toLight);\n";
                // A vertex exactly at the light has no direction to it; the zero vector keeps the
                // division out and gives no diffuse light.
                w << "        vec3 L = dist > 0.0 ? toLight / dist : vec3(0.0);\n";
                w << "        vec4 att = uLightAttenuation[" << i << "];\n";
                // att.w is the range, beyond which the light adds nothing. The general form keeps
                // its divisor above zero in case all coefficients are zero.
                if (key.lightUnattenuated & (1u << i))
                    w << "        float scale = dist <= att.w ? 1.0 : 0.0;\n";
                else
                    w << "        float scale = dist <= att.w ? 1.0 / max(att.x + att.y * dist + att.z * dist * dist, 1e-20) "
                         ": 0.0;\n";
                if (type == D3DLIGHT_SPOT) {
                    w << "        vec4 spot = uLightSpot[" << i << "];\n";
                    // rho is the cosine between the light's axis and the ray to the vertex. Above
                    // spot.x the light is full, at or below spot.y it is off: with 0.9, 0.7 and
                    // exponent 1, a rho of 0.8 gives half.
                    w << "        float rho = dot(-L, uLightDirection[" << i << "]);\n";
                    w << "        if (rho <= spot.y) scale = 0.0;\n";
                    w << "        else if (rho <= spot.x) scale *= pow((rho - spot.y) / (spot.x - spot.y), spot.z);\n";
                }
            }
            // Ambient light is added before the facing test, so it also reaches surfaces turned
            // away from the light.
            w << "        ambient += uLightAmbient[" << i << "].rgb * scale;\n";
            w << "        float NdotL = dot(N, L);\n";
            w << "        if (NdotL > 0.0) {\n";
            w << "            diffuseSum += uLightDiffuse[" << i << "].rgb * (NdotL * scale);\n";
            if (specular) {
                w << "            float NdotH = dot(N, normalize(V + L));\n";
                w << "            if (NdotH > 0.0) specularSum += uLightSpecular[" << i
                  << "].rgb * ((uPower > 0.0 ? pow(NdotH, uPower) : 1.0) * scale);\n";
            }
            w << "        }\n    }\n";
        }
        // Alpha comes from the diffuse source alone; the lights do not change it.
        w << "    vDiffuse = vec4(clamp(mEmissive.rgb + mAmbient.rgb * ambient + mDiffuse.rgb * diffuseSum, 0.0, 1.0), "
             "clamp(mDiffuse.a, 0.0, 1.0));\n";
        // Alpha keeps the vertex's own specular alpha instead of a lit value.
        w << "    vSpecular = vec4(clamp(mSpecular.rgb * specularSum, 0.0, 1.0), specularIn.a);\n";
    } else {
        w << "    vDiffuse = diffuseIn;\n    vSpecular = specularIn;\n";
    }

    for (int s = 0; s < key.stageCount; ++s) {
        const StageKey& st = key.stages[s];
        if (!st.texture)
            continue;
        w << "    {\n        vec4 c = ";
        // N, P and V are not declared for pretransformed vertices, so generated coordinates become
        // zero.
        if (key.pretransformed && st.coordGen != 0) {
            w << "vec4(0.0)";
        } else if (st.coordGen == 1) {
            w << "vec4(N, 1.0)";
        } else if (st.coordGen == 2) {
            w << "vec4(P, 1.0)";
        } else if (st.coordGen == 3) {
            // Mirrors V, the direction to the viewer, about the normal.
            w << "vec4(2.0 * dot(V, N) * N - V, 1.0)";
        } else if (st.coordIndex < key.texCoordCount) {
            // Missing components: the first is 1, the others 0.
            const std::string a = "aTex" + std::to_string(st.coordIndex);
            // Two coordinates (0.25, 0.5) become (0.25, 0.5, 1, 0), so a texture matrix can shift
            // them through its third element.
            switch (key.texCoordSize[st.coordIndex]) {
            case 1: w << "vec4(" << a << ".x, 1.0, 0.0, 0.0)"; break;
            case 2: w << "vec4(" << a << ".xy, 1.0, 0.0)"; break;
            case 3: w << "vec4(" << a << ".xyz, 1.0)"; break;
            default: w << a; break;
            }
        } else {
            // The stage asks for a coordinate set that the vertices do not have.
            w << "vec4(0.0)";
        }
        w << ";\n";
        if (st.transform)
            w << "        c = uTexMatrix[" << s << "] * c;\n";
        w << "        vTex" << s << " = c;\n    }\n";
    }

    if (fog == FogSource::Table) {
        // When depth is used instead, the fragment shader reads gl_FragCoord.z, but it still
        // declares vFog, so a value is written.
        if (key.fogFromW)
            w << "    vFog = " << (key.pretransformed ? "w" : "clip.w") << ";\n";
        else
            w << "    vFog = 0.0;\n";
    } else if (fog == FogSource::Vertex) {
        // Range fog measures the true distance, plain vertex fog only the depth along the view
        // axis.
        w << "    vFog = fogFactor(" << (key.fogRange ? "length(P)" : "abs(P.z)") << ");\n";
    } else if (fog == FogSource::SpecularAlpha) {
        w << "    vFog = " << (key.hasSpecular ? "aSpecular.a" : "1.0") << ";\n";
    }
    w << "}\n";
    return w.text;
}

// Writes the texture stages as consecutive blocks that pass on current and temp, then adds
// specular, fog and the alpha test in that order. Its inputs repeat the conditions VertexShader
// uses for its outputs.
std::string FragmentShader(const ShaderKey& key)
{
    Writer w;
    const bool flat = key.flatShading;
    const FogSource fog = static_cast<FogSource>(key.fogSource);
    w << "#version 330 core\n";
    w << (flat ? "flat " : "") << "in vec4 vDiffuse;\n";
    w << (flat ? "flat " : "") << "in vec4 vSpecular;\n";
    bool anyBump = false;
    for (int s = 0; s < key.stageCount; ++s) {
        if (key.stages[s].texture) {
            w << "in vec4 vTex" << s << ";\n";
            w << "uniform sampler2D uTexture" << s << ";\n";
        }
        anyBump = anyBump || IsBumpOp(key.stages[s].colorOp);
    }
    if (fog != FogSource::None)
        w << "in float vFog;\nuniform vec4 uFogColor;\nuniform vec4 uFogParams;\n";
    w << "uniform vec4 uTextureFactor;\n";
    if (anyBump)
        w << "uniform vec4 uBumpMatrix[8];\nuniform vec4 uBumpLuminance[8];\n";
    if (key.alphaFunc)
        w << "uniform float uAlphaRef;\n";
    w << "out vec4 fragColor;\n";
    if (fog == FogSource::Table)
        WriteFogFunction(w, key.fogMode);

    w << "void main() {\n";
    w << "    vec4 diffuse = vDiffuse;\n    vec4 specular = vSpecular;\n";
    w << "    vec4 current = diffuse;\n    vec4 temp = vec4(0.0);\n";
    // Declared outside the stage blocks, because a bump stage sets them for the stage that
    // follows.
    if (anyBump)
        w << "    vec2 bump = vec2(0.0);\n    float luminance = 1.0;\n";
    for (int s = 0; s < key.stageCount; ++s) {
        const StageKey& st = key.stages[s];
        // A perturbation reaches only the very next stage.
        const bool afterBump = s > 0 && IsBumpOp(key.stages[s - 1].colorOp);
        w << "    {\n";
        if (st.texture) {
            w << "        vec2 uv = vTex" << s << ".xy";
            if (st.transform && st.projected) {
                // Projection divides by the last coordinate of the count: with a count of 3, (2,
                // 4, 2) gives uv (1, 2).
                static const char* divisor[5] = {"", ".x", ".y", ".z", ".w"};
                w << " / vTex" << s << divisor[st.transform];
            }
            w << ";\n";
            if (afterBump)
                w << "        uv += bump;\n";
            w << "        vec4 tex = texture(uTexture" << s << ", uv);\n";
            if (afterBump && key.stages[s - 1].colorOp == D3DTOP_BUMPENVMAPLUMINANCE)
                w << "        tex.rgb *= luminance;\n";
        } else {
            // A stage without texture reads opaque white.
            w << "        vec4 tex = vec4(1.0);\n";
        }
        if (IsBumpOp(st.colorOp)) {
            w << "        vec4 m = uBumpMatrix[" << s << "];\n";
            // A 2x2 matrix turns the texel into an offset: tex.xy of (0.5, 0) with m.x at 0.1 and
            // m.y at 0 shifts u by 0.05. The luminance is written for both bump operations but
            // read only after the luminance one.
            w << "        bump = vec2(tex.x * m.x + tex.y * m.z, tex.x * m.y + tex.y * m.w);\n";
            w << "        luminance = clamp(tex.z * uBumpLuminance[" << s << "].x + uBumpLuminance[" << s
              << "].y, 0.0, 1.0);\n";
            w << "    }\n";
            // A bump stage leaves current and temp as they were.
            continue;
        }
        // An argument the operation does not read is zero in the key and comes out as diffuse,
        // which the expression then ignores.
        w << "        vec4 a0 = " << ArgValue(st.colorArg[0]) << ";\n";
        w << "        vec4 a1 = " << ArgValue(st.colorArg[1]) << ";\n";
        w << "        vec4 a2 = " << ArgValue(st.colorArg[2]) << ";\n";
        w << "        vec3 rgb = " << OpExpression(st.colorOp, ".rgb") << ";\n";
        // The dot product fills alpha as well, whatever the alpha operation says.
        if (st.colorOp == D3DTOP_DOTPRODUCT3) {
            w << "        float alpha = rgb.r;\n";
        } else if (st.alphaOp == D3DTOP_DISABLE) {
            w << "        float alpha = current.a;\n";
        } else {
            // The variables are reused for the alpha arguments, so rgb must have been computed
            // before this.
            w << "        a0 = " << ArgValue(st.alphaArg[0]) << ";\n";
            w << "        a1 = " << ArgValue(st.alphaArg[1]) << ";\n";
            w << "        a2 = " << ArgValue(st.alphaArg[2]) << ";\n";
            w << "        float alpha = " << OpExpression(st.alphaOp, ".a") << ";\n";
        }
        // Colour and alpha are both finished before the write, so each reads current and temp as
        // the previous stage left them.
        w << "        " << (st.resultTemp ? "temp" : "current") << " = clamp(vec4(rgb, alpha), 0.0, 1.0);\n";
        w << "    }\n";
    }
    // Comes before fog, so that highlights fade into the fog too.
    if (key.specularEnable)
        w << "    current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    if (fog == FogSource::Table)
        w << "    float f = fogFactor(" << (key.fogFromW ? "vFog" : "gl_FragCoord.z") << ");\n";
    else if (fog != FogSource::None)
        w << "    float f = clamp(vFog, 0.0, 1.0);\n";
    // Only the colour is fogged; alpha reaches the test below unchanged.
    if (fog != FogSource::None)
        w << "    current.rgb = mix(uFogColor.rgb, current.rgb, f);\n";
    if (key.alphaFunc) {
        // Alpha is rounded to a whole number from 0 to 255 for comparison with uAlphaRef: 0.5
        // gives floor(128.0) = 128. The condition is the one for keeping a fragment, hence the
        // negation.
        const char* op = CompareOperator(key.alphaFunc);
        if (op)
            w << "    if (!(floor(current.a * 255.0 + 0.5) " << op << " uAlphaRef)) discard;\n";
        else
            w << "    discard;\n";
    }
    w << "    fragColor = current;\n}\n";
    return w.text;
}

}  // namespace

// Running out of memory while building the text throws std::bad_alloc, which ProgramCache::Find
// catches and reports as a shortage.
ShaderSources GenerateShaders(const ShaderKey& key) { return {VertexShader(key), FragmentShader(key)}; }

}  // namespace korvelin::d3d
