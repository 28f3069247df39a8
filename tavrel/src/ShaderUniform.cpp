/*
 * Stores one named shader value together with its type, either set directly or tied to an
 * auto-link source that the renderer feeds. Bools and ints share the integer field, while floats,
 * vectors and matrices share one float array filled from its start. The getters check the type
 * before reading that storage. A table links each auto-link source to its name and value type, and
 * serves both the lookups and the auto-link constructor.
 */
#include "tavrel/ShaderUniform.h"

#include <cstring>

namespace qel {

namespace {

// One table row; a source without a row counts as unknown in the lookups and in the auto-link
// constructor.
struct AutoLinkSource {
    CShaderUniform::EnAutoLinkSourceType source;
    const char* name;
    CShaderUniform::EnUniformType type;
};

// Every auto-link source with the name shader part files give it and the type of value
// the renderer feeds it.
const AutoLinkSource kAutoLinkSources[] = {
    {CShaderUniform::AUTO_LINK_MODEL_MATRIX, "model_matrix", CShaderUniform::UNIFORM_MATRIX4},
    {CShaderUniform::AUTO_LINK_VIEW_MATRIX, "view_matrix", CShaderUniform::UNIFORM_MATRIX4},
    {CShaderUniform::AUTO_LINK_PROJECTION_MATRIX, "projection_matrix", CShaderUniform::UNIFORM_MATRIX4},
    {CShaderUniform::AUTO_LINK_MODELVIEW_MATRIX, "modelview_matrix", CShaderUniform::UNIFORM_MATRIX4},
    {CShaderUniform::AUTO_LINK_VIEWPROJECTION_MATRIX, "viewprojection_matrix", CShaderUniform::UNIFORM_MATRIX4},
    {CShaderUniform::AUTO_LINK_MODELVIEWPROJECTION_MATRIX, "modelviewprojection_matrix",
     CShaderUniform::UNIFORM_MATRIX4},
    {CShaderUniform::AUTO_LINK_INVERSE_MODEL_MATRIX, "inverse_model_matrix", CShaderUniform::UNIFORM_MATRIX4},
    {CShaderUniform::AUTO_LINK_INVERSE_VIEW_MATRIX, "inverse_view_matrix", CShaderUniform::UNIFORM_MATRIX4},
    {CShaderUniform::AUTO_LINK_INVERSE_MODELVIEW_MATRIX, "inverse_modelview_matrix",
     CShaderUniform::UNIFORM_MATRIX4},
    {CShaderUniform::AUTO_LINK_INVERSE_TRANSPOSE_MODEL_MATRIX, "inverse_transpose_model_matrix",
     CShaderUniform::UNIFORM_MATRIX4},
    {CShaderUniform::AUTO_LINK_NORMAL_MATRIX, "normal_matrix", CShaderUniform::UNIFORM_MATRIX3},
    {CShaderUniform::AUTO_LINK_TEXTURE_MATRIX, "texture_matrix", CShaderUniform::UNIFORM_MATRIX4},
    {CShaderUniform::AUTO_LINK_SHADOW_MATRIX, "shadow_matrix", CShaderUniform::UNIFORM_MATRIX4},
    {CShaderUniform::AUTO_LINK_CAMERA_POSITION, "camera_position", CShaderUniform::UNIFORM_VEC3},
    {CShaderUniform::AUTO_LINK_LIGHT_POSITION, "light_position", CShaderUniform::UNIFORM_VEC4},
    {CShaderUniform::AUTO_LINK_LIGHT_DIRECTION, "light_direction", CShaderUniform::UNIFORM_VEC3},
    {CShaderUniform::AUTO_LINK_LIGHT_AMBIENT_COLOR, "light_ambient_color", CShaderUniform::UNIFORM_VEC4},
    {CShaderUniform::AUTO_LINK_LIGHT_DIFFUSE_COLOR, "light_diffuse_color", CShaderUniform::UNIFORM_VEC4},
    {CShaderUniform::AUTO_LINK_LIGHT_SPECULAR_COLOR, "light_specular_color", CShaderUniform::UNIFORM_VEC4},
    {CShaderUniform::AUTO_LINK_SCENE_AMBIENT_COLOR, "scene_ambient_color", CShaderUniform::UNIFORM_VEC4},
    {CShaderUniform::AUTO_LINK_TIME, "time", CShaderUniform::UNIFORM_FLOAT},
    {CShaderUniform::AUTO_LINK_VIEWPORT_SIZE, "viewport_size", CShaderUniform::UNIFORM_VEC2},
};

// Returns the row of the source, or null for AUTO_LINK_NONE and other values the table does not
// list.
const AutoLinkSource* FindSource(CShaderUniform::EnAutoLinkSourceType source) {
    for (const AutoLinkSource& entry : kAutoLinkSources)
        if (entry.source == source) return &entry;
    return nullptr;
}

// The array length is deduced from the argument, so a 3x3 matrix copies 9 floats and a 4x4 matrix
// 16. The target must have room for that many.
template <class T, std::size_t N>
void CopyFloats(float* out, const T (&values)[N]) {
    for (std::size_t i = 0; i < N; ++i) out[i] = values[i];
}

}  // namespace

// The other constructors delegate here first and then fill in the value that belongs to the type.
CShaderUniform::CShaderUniform(const std::string& name, EnUniformType type) : m_name(name), m_type(type) {}

// A bool is kept as 0 or 1 in the integer field, but under its own type, so GetInt does not return
// it.
CShaderUniform::CShaderUniform(const std::string& name, bool value) : CShaderUniform(name, UNIFORM_BOOL) {
    m_int = value ? 1 : 0;
}

CShaderUniform::CShaderUniform(const std::string& name, int value) : CShaderUniform(name, UNIFORM_INT) {
    m_int = value;
}

CShaderUniform::CShaderUniform(const std::string& name, float value) : CShaderUniform(name, UNIFORM_FLOAT) {
    m_floats[0] = value;
}

CShaderUniform::CShaderUniform(const std::string& name, const CVec2<float>& value)
    : CShaderUniform(name, UNIFORM_VEC2) {
    m_floats[0] = value.x;
    m_floats[1] = value.y;
}

CShaderUniform::CShaderUniform(const std::string& name, const CVec3<float>& value)
    : CShaderUniform(name, UNIFORM_VEC3) {
    m_floats[0] = value.x;
    m_floats[1] = value.y;
    m_floats[2] = value.z;
}

CShaderUniform::CShaderUniform(const std::string& name, const CVec4<float>& value)
    : CShaderUniform(name, UNIFORM_VEC4) {
    m_floats[0] = value.x;
    m_floats[1] = value.y;
    m_floats[2] = value.z;
    m_floats[3] = value.w;
}

CShaderUniform::CShaderUniform(const std::string& name, const CMatrix3<float>& value)
    : CShaderUniform(name, UNIFORM_MATRIX3) {
    CopyFloats(m_floats, value.m);
}

CShaderUniform::CShaderUniform(const std::string& name, const CMatrix4<float>& value)
    : CShaderUniform(name, UNIFORM_MATRIX4) {
    CopyFloats(m_floats, value.m);
}

// Takes the value type from the table, not from the caller: "time" becomes a float and
// "camera_position" a three-part vector. The 4x4 matrix type passed on here is only provisional.
CShaderUniform::CShaderUniform(const std::string& name, EnAutoLinkSourceType source, int index)
    : CShaderUniform(name, UNIFORM_MATRIX4) {
    // An unlisted source leaves a plain 4x4 matrix uniform holding the identity, with neither
    // source nor index recorded. CShader::AddAutoLinkUniform refuses such sources before it gets
    // here.
    const AutoLinkSource* entry = FindSource(source);
    if (entry) {
        m_type = entry->type;
        m_autoLinkSource = source;
        m_autoLinkIndex = index;
    }
    // Until the renderer feeds it, a matrix source reads as the identity.
    if (m_type == UNIFORM_MATRIX4) CopyFloats(m_floats, CMatrix4<float>().m);
    // Both checks must come after the type has been taken from the table; "normal_matrix" ends up
    // here and gets the 3x3 identity.
    if (m_type == UNIFORM_MATRIX3) CopyFloats(m_floats, CMatrix3<float>().m);
}

CShaderUniform::~CShaderUniform() = default;

// The match is exact and case-sensitive: "time" finds its source, while "Time" gives
// AUTO_LINK_NONE.
CShaderUniform::EnAutoLinkSourceType CShaderUniform::GetAutoLinkSourceTypeByName(const std::string& name) {
    for (const AutoLinkSource& entry : kAutoLinkSources)
        if (name == entry.name) return entry.source;
    return AUTO_LINK_NONE;
}

// The empty string marks an unlisted source, and CShader::AddAutoLinkUniform relies on that to
// reject it.
std::string CShaderUniform::GetAutoLinkSourceTypeName(EnAutoLinkSourceType source) {
    const AutoLinkSource* entry = FindSource(source);
    return entry ? std::string(entry->name) : std::string();
}

bool CShaderUniform::GetBool() const { return m_type == UNIFORM_BOOL && m_int != 0; }

// No getter converts between types: an int uniform holding 3 gives 3 here, but 0 from GetFloat and
// false from GetBool.
int CShaderUniform::GetInt() const { return m_type == UNIFORM_INT ? m_int : 0; }

// Also reads auto-link uniforms whose source has the float type, such as "time".
float CShaderUniform::GetFloat() const { return m_type == UNIFORM_FLOAT ? m_floats[0] : 0.0f; }

// On a type mismatch the vector getters return a default-constructed vector, not the leading parts
// of a longer one.
CVec2<float> CShaderUniform::GetVec2() const {
    return m_type == UNIFORM_VEC2 ? CVec2<float>(m_floats[0], m_floats[1]) : CVec2<float>();
}

CVec3<float> CShaderUniform::GetVec3() const {
    return m_type == UNIFORM_VEC3 ? CVec3<float>(m_floats[0], m_floats[1], m_floats[2]) : CVec3<float>();
}

CVec4<float> CShaderUniform::GetVec4() const {
    return m_type == UNIFORM_VEC4 ? CVec4<float>(m_floats[0], m_floats[1], m_floats[2], m_floats[3])
                                  : CVec4<float>();
}

// A uniform of another type gives the identity, since the result starts as a default-constructed
// matrix.
CMatrix3<float> CShaderUniform::GetMatrix3() const {
    CMatrix3<float> result;
    if (m_type == UNIFORM_MATRIX3) std::memcpy(result.m, m_floats, sizeof(result.m));
    return result;
}

CMatrix4<float> CShaderUniform::GetMatrix4() const {
    CMatrix4<float> result;
    // The size comes from the result's own array, so exactly the 16 floats written by the
    // constructor are copied back in the same order.
    if (m_type == UNIFORM_MATRIX4) std::memcpy(result.m, m_floats, sizeof(result.m));
    return result;
}

}  // namespace qel
